#include "CalendarLog.h"

#include "common/Cp1251.h"
#include "common/Platform.h"
#include "kvLib.h"

#include <cstring>

namespace kv::calendar {

int writeLogQuietly(const QString& text)
{
    // The log file is 8-bit Windows-1251, like every text file on the panel.
    const QByteArray bytes = toCp1251(text);
    return WriteLog(bytes.constData());
}

int writeLog(const QString& text)
{
    const int result = writeLogQuietly(text);
    // The write error reaches the operator in the platform's error box, as
    // an error the calendar does not catch would; the operation it records
    // is done either way and stays done.
    if (result != 0)
        platform().reportError(QStringLiteral("Не удалось записать в журнал logFile.txt: %1 (ошибка %2)")
                                   .arg(QString::fromLocal8Bit(std::strerror(result)))
                                   .arg(result));
    return result;
}

} // namespace kv::calendar
