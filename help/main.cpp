// kvHelp: the operator's manual, the about text and the start of kvSync.
#include "help/ui/TfmHelp.h"

#include "common/Application.h"
#include "common/CommandLine.h"

#include <QDir>
#include <QScreen>

int main(int argc, char** argv)
{
    // Answers a version or help request from the command line and exits with the returned code
    // before any Qt application exists.
    if (const auto answered = kv::answerVersionOrHelp(argc, argv, "kvHelp",
            kv::programHelp("kvHelp",
        "The operator's manual and the start of the synchronisation (key 6).\n")))
        return *answered;
    kv::Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("СПРАВКА"));
    QApplication::setApplicationDisplayName(QStringLiteral("СПРАВКА"));
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    // The current directory serves as the installation folder, and the window is sized from the
    // primary screen.
    kv::help::TfmHelp window(QDir::currentPath(), screen);
    window.show();
    return app.exec();
}
