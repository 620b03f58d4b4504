/*
 * Turns a backslash-written relative name into a forward-slash path below a base folder.
 */
#include "InstallPath.h"

#include <QDir>

namespace kv {

QString installPath(const QString& base, QStringView relative)
{
    QString rel = relative.toString();
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!rel.startsWith(QLatin1Char('/')))
        rel.prepend(QLatin1Char('/'));
    QString b = base;
    // Trailing slashes go, but a lone "/" stays: base "/" and "\\a.ini" give "/a.ini", not
    // "//a.ini".
    while (b.endsWith(QLatin1Char('/')) && b.size() > 1)
        b.chop(1);
    return b == QLatin1String("/") ? rel : b + rel;
}

QString installPath(QStringView relative)
{
    return installPath(QDir::currentPath(), relative);
}

} // namespace kv
