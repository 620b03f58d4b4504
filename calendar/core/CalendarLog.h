#pragma once
// The calendar's log lines go through kvLib's WriteLog, like every program
// that links the library, so they interleave with the others' in logFile.txt.
#include <QString>

namespace kv::calendar {

// Appends one line; returns WriteLog's result (0 when the line is on disk).
// A failed write is shown in the platform's error box; it never stops or
// undoes the operation, so callers may ignore the result.
int writeLog(const QString& text);

// The same without the box, for a line that records an error the operator
// is shown anyway (a full disk refuses the log too: one box is enough).
int writeLogQuietly(const QString& text);

} // namespace kv::calendar
