#pragma once
// Every program finds its files relative to its current directory: the
// launcher starts it in the installation folder.
#include <QString>

namespace kv {

// The current directory followed by a relative name written the system's way,
// with backslashes ("\\_base\\base.ini"); returns a path for this platform.
QString installPath(QStringView relative);

// The same, below a given base folder instead of the current directory.
QString installPath(const QString& base, QStringView relative);

} // namespace kv
