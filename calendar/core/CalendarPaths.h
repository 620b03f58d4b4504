#pragma once
// Where the calendar finds its files: always below the current directory,
// which the launcher sets to the installation folder.
#include <QString>

namespace kv::calendar {

QString baseDir();               // _base
QString registryPath();          // _base\base.ini
QString fieldDir(int number);    // _base\<n>
// _base\<text>\GBASE.txt, with the field named as the registry spells it.
QString trackPath(const QString& fieldText);
QString settingsPath();          // Settings.ini

// Creates a folder (and its parents) when missing; false when that failed.
bool ensureDir(const QString& path);

} // namespace kv::calendar
