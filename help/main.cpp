// kvHelp: the operator's manual, the about text and the start of kvSync.
#include "help/ui/TfmHelp.h"

#include "common/Application.h"

#include <QDir>
#include <QScreen>

int main(int argc, char** argv)
{
    kv::Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("СПРАВКА"));
    QApplication::setApplicationDisplayName(QStringLiteral("СПРАВКА"));
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    kv::help::TfmHelp window(QDir::currentPath(), screen);
    window.show();
    return app.exec();
}
