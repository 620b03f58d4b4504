#include "SyncStamp.h"

#include "common/DateForm.h"
#include "common/IniFile.h"
#include "common/InstallPath.h"
#include "common/Platform.h"

namespace kv::calendar {

QString currentFieldText()
{
    return IniFile(installPath(u"\\_base\\base.ini")).readString(u"Fields", u"Current", QString());
}

void stampSync(const QString& n)
{
    const QDateTime now = platform().now();
    IniFile(installPath(u"\\_base\\base.ini")).writeString(n, u"Sync", formatDate(now.date()) + QLatin1Char(' ') + formatTime(now.time()));
}

} // namespace kv::calendar
