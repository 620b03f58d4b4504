#include "CalendarApplication.h"

#include "calendar/core/DiskErrors.h"

#include "common/Platform.h"

namespace kv::calendar {

bool CalendarApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        platform().reportError(errorText(e));
    } catch (...) {
        platform().reportError(QStringLiteral("Непредвиденная ошибка"));
    }
    return false;
}

} // namespace kv::calendar
