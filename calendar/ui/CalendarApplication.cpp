#include "CalendarApplication.h"

#include "calendar/core/DiskErrors.h"

namespace kv::calendar {

QString CalendarApplication::errorText(const std::exception* e) const
{
    return e ? calendar::errorText(*e) : QStringLiteral("Непредвиденная ошибка");
}

} // namespace kv::calendar
