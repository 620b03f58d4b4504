// kvSync: the synchronisation program. kvHelp starts it as the copy kvSync_
// in the installation folder (its current directory); it sends every field
// changed since it was last sent, then brings the launcher back.
#include "sync/ui/TfmSync.h"

#include "common/Application.h"
#include "common/CommandLine.h"

#include <QDir>
#include <QScreen>
#include <QTimer>

int main(int argc, char** argv)
{
    if (const auto answered = kv::answerVersionOrHelp(argc, argv, "kvSync",
            kv::programHelp("kvSync",
        "The synchronisation: sends every field changed since it was last sent, then\n"
        "starts the launcher.\n")))
        return *answered;
    kv::Application app(argc, argv);
    kv::Application::setApplicationName(QStringLiteral("kvSync"));
    kv::Application::setApplicationDisplayName(QStringLiteral("СИНХРОНИЗАЦИЯ"));
    kv::sync::TfmSync window(QDir::currentPath());
    window.setGeometry(QGuiApplication::primaryScreen()->geometry()); // no window manager in the kiosk
    window.show();
    QTimer::singleShot(0, &window, [&window] { window.run(); });
    return app.exec();
}
