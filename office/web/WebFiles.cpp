/*
 * Reads the pages, scripts and styles compiled into Qt's resource system under :/web, lists their
 * names in name order, and picks a Content-Type from a name's extension.
 */
#include "office/web/WebFiles.h"

#include <QDir>
#include <QFile>

namespace kv::office {

QByteArray webFile(const QString& name)
{
    QFile f(QStringLiteral(":/web/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList webFileNames() { return QDir(QStringLiteral(":/web")).entryList(QDir::Files, QDir::Name); }

const char* mimeOf(const QString& name)
{
    if (name.endsWith(u".js"))
        return "text/javascript; charset=utf-8";
    if (name.endsWith(u".css"))
        return "text/css; charset=utf-8";
    if (name.endsWith(u".png"))
        return "image/png";
    if (name.endsWith(u".svg"))
        return "image/svg+xml";
    // Any extension not listed above, including none, is served as HTML.
    return "text/html; charset=utf-8";
}

} // namespace kv::office
