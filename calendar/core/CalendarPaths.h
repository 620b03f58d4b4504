#pragma once
// Where the calendar finds its files: always below the current directory,
// which the launcher sets to the installation folder.
#include <QString>

namespace kv::calendar {

QString baseDir();               // _base
QString registryPath();          // _base\base.ini
QString fieldDir(int number);    // _base\<n>
QString trackPath(int number);  // _base\<n>\GBASE.txt
QString settingsPath();          // Settings.ini

// Creates a folder (and its parents) when missing; false when that failed.
bool ensureDir(const QString& path);

} // namespace kv::calendar
