#include "CalendarLog.h"

#include "common/Cp1251.h"
#include "kvLib.h"

#include <QtGlobal>

namespace kv::calendar {

int writeLog(const QString& text)
{
    // The log file is 8-bit Windows-1251, like every text file on the panel.
    const QByteArray bytes = toCp1251(text);
    const int result = WriteLog(bytes.constData());
    // The operation it records is done either way; a lost line is no reason
    // to stop the operator with a message box.
    if (result != 0)
        qWarning("kvCalendar: log line lost (error %d): %s", result, text.toLocal8Bit().constData());
    return result;
}

} // namespace kv::calendar
