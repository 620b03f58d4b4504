// kvGPS: the receiver setup program.
#include "TfmGPS.h"

#include "common/Application.h"
#include "common/CommandLine.h"
#include "common/SignalExit.h"

int main(int argc, char** argv)
{
    if (const auto answered = kv::answerVersionOrHelp(argc, argv, "kvGPS",
            kv::programHelp("kvGPS",
        "Receiver setup: port, speed, receiver type, output rate and mode; the\n"
        "satellite monitor; position reports to the server in the RTK mode.\n")))
        return *answered;
    kv::Application app(argc, argv);
    kv::Application::setApplicationName(QStringLiteral("kvGPS"));
    kv::Application::setApplicationDisplayName(QStringLiteral("НАСТРОЙКА GNSS"));
    kv::gps::TfmGPS form;
    // A termination signal closes the screen as Esc does: the port is
    // closed and released before the program ends.
    kv::installSignalExit([&form] {
        kv::closeModalWidgets();
        form.close();
    });
    form.show();
    return app.exec();
}
