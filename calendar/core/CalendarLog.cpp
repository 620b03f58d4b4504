#include "CalendarLog.h"

#include "common/Cp1251.h"
#include "kvLib.h"

namespace kv::calendar {

int writeLog(const QString& text)
{
    // The log file is 8-bit Windows-1251, like every text file on the panel.
    const QByteArray bytes = toCp1251(text);
    return WriteLog(bytes.constData());
}

} // namespace kv::calendar
