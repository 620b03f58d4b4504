// panTiltBench: the turret bench, behind its access-code screen.
#include "turret/ui/TfrmPass.h"

#include "common/Application.h"
#include "common/CommandLine.h"
#include "common/SignalExit.h"

#include <QDir>
#include <QScreen>

int main(int argc, char** argv)
{
    if (const auto answered = kv::answerVersionOrHelp(argc, argv, "panTiltBench",
            kv::programHelp("panTiltBench",
        "The service bench of a pan-tilt turret with a camera, behind an access code.\n")))
        return *answered;
    kv::Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ТУРЕЛЬ"));
    QApplication::setApplicationDisplayName(QStringLiteral("ТУРЕЛЬ"));
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    kv::turret::TfrmPass pass(QDir::currentPath(), screen);
    // A termination signal closes the screens as their close button does:
    // the camera stops and the turret's line is closed and released.
    kv::installSignalExit([] {
        kv::closeModalWidgets();
        QApplication::closeAllWindows();
        QCoreApplication::quit();
    });
    pass.show();
    return app.exec();
}
