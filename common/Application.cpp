#include "Application.h"

#include "GroupAccess.h"
#include "Platform.h"

#include <exception>

namespace kv {

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
{
    shareNewFilesWithGroup();
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        platform().reportError(QString::fromUtf8(e.what()));
    } catch (...) {
        platform().reportError(QStringLiteral("Unexpected error"));
    }
    return false;
}

} // namespace kv
