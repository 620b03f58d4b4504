/*
 * Writes each log line to standard error as UTC time with milliseconds, a space, the text and a
 * newline; the line is built before one static mutex serialises only the write and flush.
 */
#include "office/http/OfficeLog.h"

#include <QDateTime>

#include <cstdio>
#include <mutex>

namespace kv::office {

void officeLog(const QString& line)
{
    static std::mutex lock;
    const QByteArray text = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8() + ' ' + line.toUtf8() + '\n';
    std::lock_guard guard(lock);
    std::fwrite(text.constData(), 1, std::size_t(text.size()), stderr);
    std::fflush(stderr);
}

} // namespace kv::office
