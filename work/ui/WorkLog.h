#pragma once
// The field-work program's own log writer: the same line in the same
// logFile.txt as the shared library writes, without loading the library.
#include <QString>

namespace kv::work {

// Appends `text` (stored in Windows-1251) as one line of the current
// directory's logFile.txt. Returns false when the line could not be written;
// the program goes on either way.
bool WriteWorkLog(const QString& text);

} // namespace kv::work
