#include "TrackMark.h"

#include "TrackText.h"

#include <QCryptographicHash>
#include <QFile>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::calendar {
namespace {

constexpr qint64 kDigested = 64 * 1024;      // bytes at the end of the whole records
constexpr qint64 kFirstWindow = 256 * 1024;  // read at the end first; doubled while too short

bool blank(char c) { return static_cast<unsigned char>(c) <= ' '; }

bool readAt(int fd, char* into, qint64 from, qint64 length)
{
    while (length > 0) {
        const ssize_t n = ::pread(fd, into, std::size_t(length), off_t(from));
        if (n <= 0)
            return false;
        into += n;
        from += n;
        length -= n;
    }
    return true;
}

} // namespace

std::optional<QString> trackMark(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    const qint64 size = st.st_size;

    // The end of the whole records, found from the file's end: blanks and
    // zeros go, then a torn last record (as every reader of the calendar
    // leaves it out), then the blanks before it. The window grows while
    // what it holds does not decide.
    qint64 wholeEnd = -1;
    QByteArray tail;
    for (qint64 window = std::min(size, kFirstWindow); wholeEnd < 0; window = std::min(size, window * 2)) {
        const qint64 from = size - window;
        tail.resize(qsizetype(window));
        if (!readAt(fd, tail.data(), from, window))
            return std::nullopt;
        const char* b = tail.constData();
        qint64 e = window;
        bool terminated = false;
        while (e > 0 && blank(b[e - 1]))
            terminated = b[--e] == '\n' || terminated;
        qint64 lineStart = e;
        while (lineStart > 0 && b[lineStart - 1] != '\n')
            --lineStart;
        if (e > 0 && lineStart > 0) {
            const std::string_view last(b + lineStart, std::size_t(e - lineStart));
            if (isTornTail(trimmed(last), terminated)) {
                e = lineStart;
                while (e > 0 && blank(b[e - 1]))
                    --e;
            }
        }
        if (from == 0 || (e > 0 && lineStart > 0))
            wholeEnd = from + e;
    }

    const qint64 digestFrom = std::max<qint64>(0, wholeEnd - kDigested);
    QByteArray digested(qsizetype(wholeEnd - digestFrom), Qt::Uninitialized);
    if (!readAt(fd, digested.data(), digestFrom, digested.size()))
        return std::nullopt;
    const QByteArray digest = QCryptographicHash::hash(digested, QCryptographicHash::Sha256).toHex().left(32);
    return QStringLiteral("%1:%2").arg(wholeEnd).arg(QString::fromLatin1(digest));
}

} // namespace kv::calendar
