// kvGPS: the receiver setup program.
#include "TfmGPS.h"

#include "common/Application.h"
#include "common/SignalExit.h"

int main(int argc, char** argv)
{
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
