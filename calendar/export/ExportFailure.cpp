#include "ExportFailure.h"

#include "calendar/core/CalendarLog.h"

#include "common/Platform.h"

namespace kv::calendar {

void reportFailure(const QString& outcome, const QString& text)
{
    platform().reportError(text);
    // One line of the log, whose message stands between double quotes.
    QString line = outcome + QStringLiteral(": ") + text;
    line.replace(QLatin1Char('"'), QLatin1Char('\''));
    for (QChar& c : line)
        if (c.unicode() < 0x20)
            c = QLatin1Char(' ');
    writeLogQuietly(line);
}

} // namespace kv::calendar
