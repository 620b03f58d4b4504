/*
 * Joins a base address and a script path through exactly one slash, and hides credentials in
 * addresses meant for display.
 */
#include "ServerUrl.h"

#include <QUrl>

namespace kv {

QString serverScriptUrl(const QString& base, QStringView script)
{
    QString url = base.trimmed();
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    while (script.startsWith(QLatin1Char('/')))
        script = script.mid(1);
    return url + QLatin1Char('/') + script.toString();
}

QString serverUrlForDisplay(const QString& url)
{
    const QUrl parsed(url);
    // An invalid address, or one without credentials, is shown exactly as given.
    if (!parsed.isValid() || parsed.userInfo().isEmpty())
        return url;
    return parsed.toString(QUrl::RemoveUserInfo);
}

} // namespace kv
