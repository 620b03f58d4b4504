/*
 * Builds one log line from the date, the time and the raw message bytes, then appends it to a file
 * with a single write, flush and close, so each call stands alone and lines from several processes
 * stay whole. When the write or flush fails after some bytes went in, the file is cut back to the
 * size it had when it was opened.
 */
#include "LogLine.h"

#include "DateForm.h"
#include "InstallPath.h"
#include "Platform.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

QByteArray logLine(const QDateTime& dateAt, const QDateTime& timeAt, QByteArrayView message)
{
    QByteArray line = formatDate(dateAt.date()).toLatin1();
    line += ',';
    line += formatTime(timeAt.time()).toLatin1();
    line += ",\"";
    line += message;
    line += "\";\r\n";
    return line;
}

int appendLogLine(const QString& path, QByteArrayView message)
{
    const QDateTime dateAt = platform().now();
    const QDateTime timeAt = platform().now();
    const QByteArray line = logLine(dateAt, timeAt, message);

    const QByteArray name = QFile::encodeName(path);
    // O_APPEND puts each write at the file's current end even while other programs append too; the
    // 0666 mode is narrowed by the process umask.
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno ? errno : EIO;
    struct stat before {};
    ::fstat(fd, &before);
    int err = 0;
    // One write: the line is never split between two programs' lines.
    const ssize_t n = ::write(fd, line.constData(), std::size_t(line.size()));
    if (n != line.size())
        err = n < 0 ? errno : ENOSPC;
    else if (::fsync(fd) != 0)
        err = errno;
    if (err && n > 0) // never leave half a line behind
        if (::ftruncate(fd, before.st_size) != 0) { /* the line is lost either way */ }
    if (::close(fd) != 0 && !err)
        err = errno;
    return err;
}

QString logFilePath()
{
    return installPath(u"\\logFile.txt");
}

} // namespace kv
