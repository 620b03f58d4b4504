// kvOffice: the server the units report to.
#include "office/http/OfficeMain.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    // --version is checked before the application is built, so it answers without parsing any
    // other option.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("kvOffice %s\n", KV_VERSION);
            return 0;
        }
    }
    QCoreApplication app(argc, argv);
    QString error;
    const auto options = kv::office::parseOptions(app.arguments(), error);
    // No options and no error means usage was asked for, printed to stdout with status 0. An error
    // goes to stderr with the usage and status 2.
    if (!options) {
        const QByteArray text = (error.isEmpty() ? QString() : error + QLatin1Char('\n')) .toUtf8() + kv::office::usage().toUtf8();
        std::fputs(text.constData(), error.isEmpty() ? stdout : stderr);
        return error.isEmpty() ? 0 : 2;
    }
    // Adding a user is a run of its own and returns without starting the server.
    if (!options->addUser.isEmpty())
        return kv::office::addUser(*options);
    return kv::office::runOffice(*options);
}
