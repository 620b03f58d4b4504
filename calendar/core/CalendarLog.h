#pragma once
// The calendar's log lines go through kvLib's WriteLog, like every program
// that links the library, so they interleave with the others' in logFile.txt.
#include <QString>

namespace kv::calendar {

// Appends one line; returns WriteLog's result (0 when the line is on disk).
// A lost log line never stops an operation: callers may ignore the result.
int writeLog(const QString& text);

} // namespace kv::calendar
