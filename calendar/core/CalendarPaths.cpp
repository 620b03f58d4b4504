/*
 * Builds the calendar's file paths by passing fixed backslash-separated relative parts to
 * installPath, and creates folders with QDir::mkpath.
 */
#include "CalendarPaths.h"

#include "common/InstallPath.h"

#include <QDir>

namespace kv::calendar {

QString baseDir() { return installPath(u"\\_base"); }
QString registryPath() { return installPath(u"\\_base\\base.ini"); }
// The number is inserted unpadded: field 7 gives \_base\7.
QString fieldDir(int number) { return installPath(QStringLiteral("\\_base\\%1").arg(number)); }
QString trackPath(int number) { return installPath(QStringLiteral("\\_base\\%1\\GBASE.txt").arg(number)); }
QString settingsPath() { return installPath(u"\\Settings.ini"); }

bool ensureDir(const QString& path)
{
    return QDir().mkpath(path);
}

} // namespace kv::calendar
