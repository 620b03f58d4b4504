/*
 * Writes an export file through "<path>.<pid>.tmp". write gathers bytes in a 1 MiB buffer that
 * flushBuffer drains, and commit flushes, fsyncs, closes, renames over the path and syncs the
 * folder. Write errors are only remembered in error_ and raised by commit. The destructor removes
 * any uncommitted temporary, and removeStaleExportFiles sweeps leftovers from _mail and the field
 * folders.
 */
#include "DurableFile.h"

#include "ExportError.h"
#include "calendar/core/DiskErrors.h"

#include "common/FileSync.h"
#include "common/IniFile.h"
#include "common/InstallPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kv::calendar {
namespace {
constexpr std::size_t kBuffer = std::size_t(1) << 20; // bytes gathered per write
} // namespace

DurableFile::DurableFile(const QString& path)
    : path_(path)
    , temp_(QFile::encodeName(path) + '.' + QByteArray::number(qint64(::getpid())) + ".tmp")
{
    fd_ = ::open(temp_.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0)
        throw ExportError(cannotWriteText(path_, errno));
    buf_.resize(kBuffer);
}

DurableFile::~DurableFile()
{
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(temp_.constData());
    }
}

void DurableFile::flushBuffer()
{
    const char* p = buf_.data();
    std::size_t left = used_;
    // Emptied before writing: after a refused write the rest is dropped, and commit throws on
    // error_ anyway.
    used_ = 0;
    while (left > 0 && error_ == 0) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Only the first refusal is kept; later flushes write nothing, since the loop needs
            // error_ at 0.
            error_ = n < 0 ? errno : ENOSPC; // a write that takes nothing: no room
            break;
        }
        p += n;
        left -= std::size_t(n);
    }
}

void DurableFile::write(std::string_view bytes)
{
    size_ += qint64(bytes.size());
    while (!bytes.empty()) {
        // A full buffer drains before more is copied: a 3 MiB write flushes twice and leaves its
        // last MiB for the next write or commit.
        if (used_ == buf_.size())
            flushBuffer();
        const std::size_t n = std::min(bytes.size(), buf_.size() - used_);
        std::memcpy(buf_.data() + used_, bytes.data(), n);
        used_ += n;
        bytes.remove_prefix(n);
    }
}

void DurableFile::fail(int errnum)
{
    ::close(fd_);
    fd_ = -1;
    ::unlink(temp_.constData());
    throw ExportError(cannotWriteText(path_, errnum));
}

void DurableFile::commit()
{
    flushBuffer();
    if (error_ != 0)
        fail(error_);
    // The data first, then the name: a cut in between leaves the old file.
    if (::fsync(fd_) != 0)
        fail(errno);
    const int fd = fd_;
    // Cleared before close so neither a failed close nor the destructor closes the descriptor
    // again.
    fd_ = -1;
    if (::close(fd) != 0) {
        const int e = errno;
        ::unlink(temp_.constData());
        throw ExportError(cannotWriteText(path_, e));
    }
    if (::rename(temp_.constData(), QFile::encodeName(path_).constData()) != 0) {
        const int e = errno;
        ::unlink(temp_.constData());
        throw ExportError(cannotWriteText(path_, e));
    }
    // Reached after the rename, so on this throw the new file is already in place.
    if (!syncFolderOf(QFile::encodeName(path_)))
        throw ExportError(cannotWriteText(path_, errno));
}

int removeStaleExportFiles()
{
    static const QRegularExpression temporary(QStringLiteral("^(.+\\.(kml|txt))\\.[0-9]{1,9}\\.tmp$"));
    QStringList folders{installPath(u"\\_mail")};
    const QDir base(installPath(u"\\_base"));
    for (const QString& n : base.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        folders << base.filePath(n);
    int removed = 0;
    for (const QString& folder : folders) {
        const QDir dir(folder);
        QSet<QString> targets;
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
            const QRegularExpressionMatch m = temporary.match(name);
            if (m.hasMatch())
                targets.insert(m.captured(1));
        }
        // A copy whose writer still runs is its business; one whose writer
        // is gone (killed, or cut off before its rename) goes.
        for (const QString& target : targets)
            removed += removeStaleTemporaries(dir.filePath(target));
    }
    return removed;
}

} // namespace kv::calendar
