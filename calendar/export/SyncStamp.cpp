/*
 * Reads the registry's current field number and stamps a sent field's Sync date, time and track
 * mark into the registry's base.ini, reopening that file on each call.
 */
#include "SyncStamp.h"

#include "common/DateForm.h"
#include "common/FieldFiles.h"
#include "common/IniFile.h"
#include "common/InstallPath.h"
#include "common/Platform.h"

namespace kv::calendar {

QString currentFieldText()
{
    // Each call loads base.ini afresh, so a change made to it since the last call is seen.
    const auto n = currentFieldNumber(IniFile(installPath(u"\\_base\\base.ini")).load());
    return n ? QString::number(*n) : QString();
}

void stampSync(const QString& n, const QString& trackMark)
{
    const QDateTime now = platform().now();
    IniFile(installPath(u"\\_base\\base.ini")).update([&](IniDocument& doc) {
        doc.writeString(n, u"Sync", formatDate(now.date()) + QLatin1Char(' ') + formatTime(now.time()));
        if (!trackMark.isEmpty())
            doc.writeString(n, u"SyncTrack", trackMark);
    });
}

} // namespace kv::calendar
