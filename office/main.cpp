// kvOffice: the server the units report to.
#include "office/http/OfficeMain.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString error;
    const auto options = kv::office::parseOptions(app.arguments(), error);
    if (!options) {
        const QByteArray text = (error.isEmpty() ? QString() : error + QLatin1Char('\n')) .toUtf8() + kv::office::usage().toUtf8();
        std::fputs(text.constData(), error.isEmpty() ? stdout : stderr);
        return error.isEmpty() ? 0 : 2;
    }
    if (!options->addUser.isEmpty())
        return kv::office::addUser(*options);
    return kv::office::runOffice(*options);
}
