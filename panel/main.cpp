// kvPanel: the launcher of the cab unit. Starts the suite's programs one at
// a time in the installation folder (its current directory) and switches
// the unit off.
#include "panel/ui/TfmPanel.h"

#include "common/Application.h"
#include "common/CommandLine.h"

#include <QDir>
#include <QScreen>

int main(int argc, char** argv)
{
    if (const auto answered = kv::answerVersionOrHelp(argc, argv, "kvPanel",
            kv::programHelp("kvPanel",
        "The launcher of the cab unit: starts the suite's programs one at a time and\n"
        "switches the unit off.\n")))
        return *answered;
    kv::Application app(argc, argv);
    // The window class kvHelp looks for when it closes the launcher.
    kv::Application::setApplicationName(QStringLiteral("TfmPanel"));
    kv::Application::setApplicationDisplayName(QStringLiteral("ПАНЕЛЬ"));
    kv::panel::TfmPanel window(QDir::currentPath());
    // The whole screen by its geometry: the kiosk has no window manager
    // that would honour a full-screen request.
    window.setGeometry(QGuiApplication::primaryScreen()->geometry());
    window.show();
    return app.exec();
}
