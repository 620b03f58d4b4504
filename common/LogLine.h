#pragma once
// The common log logFile.txt: one line per event, appended, flushed and
// closed per line, so several programs interleave lines in one file:
//   11.12.2026,9:05:07,"message";<CR><LF>
// The message goes in byte for byte (Windows-1251), without escaping.
#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace kv {

// The bytes of one line; the date is read from dateAt, the time from timeAt
// (two separate readings of the clock).
QByteArray logLine(const QDateTime& dateAt, const QDateTime& timeAt, QByteArrayView message);

// Appends one line to the file at path (created when missing), stamped with
// the platform's clock. Returns 0 when the line is on disk, otherwise the
// errno of the failure; the file then keeps what it had.
int appendLogLine(const QString& path, QByteArrayView message);

// The log of the installation: the current directory's logFile.txt.
QString logFilePath();

} // namespace kv
