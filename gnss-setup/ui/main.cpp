// kvGPS: the receiver setup program.
#include "TfmGPS.h"

#include "common/Application.h"

int main(int argc, char** argv)
{
    kv::Application app(argc, argv);
    kv::Application::setApplicationName(QStringLiteral("kvGPS"));
    kv::Application::setApplicationDisplayName(QStringLiteral("НАСТРОЙКА GNSS"));
    kv::gps::TfmGPS form;
    form.show();
    return app.exec();
}
