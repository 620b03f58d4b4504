/*
 * POSIX helpers that fsync folders, so new or renamed entries survive a power cut.
 * makeFoldersDurably creates the missing chain from the top down and syncs each new folder's
 * parent.
 */
#include "FileSync.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace kv {

bool syncFolder(const QByteArray& encodedFolder)
{
    // An empty name means the current folder; O_DIRECTORY makes the open fail on anything that is
    // not a folder.
    const int fd = ::open(encodedFolder.isEmpty() ? "." : encodedFolder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    // fsync's errno is restored after close, so the caller sees fsync's reason.
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return ok;
}

bool syncFolderOf(const QByteArray& encodedPath)
{
    const qsizetype slash = encodedPath.lastIndexOf('/');
    // A bare file name lives in the current folder, and "/x" lives in the root.
    if (slash < 0)
        return syncFolder(QByteArray("."));
    return syncFolder(slash == 0 ? QByteArray("/") : encodedPath.left(slash));
}

bool makeFoldersDurably(const QString& path)
{
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (QFileInfo(clean).isDir())
        return true;
    // The missing folders from the top down: each is made, then named
    // durably in its parent.
    QStringList missing;
    // Walks up until an ancestor exists; the root is its own parent, which ends the walk. For
    // "/a/b/c" with /a present, missing becomes ["/a/b", "/a/b/c"].
    for (QString p = clean; !p.isEmpty() && !QFileInfo::exists(p);) {
        missing.prepend(p);
        const QString parent = QFileInfo(p).path();
        if (parent == p)
            break;
        p = parent;
    }
    for (const QString& p : missing) {
        // A failed mkdir still counts when the folder exists, for example when another process
        // made it meanwhile.
        if (!QDir().mkdir(p) && !QFileInfo(p).isDir())
            return false;
        // A failed sync is ignored; the result depends only on the folder existing.
        syncFolderOf(QFile::encodeName(p));
    }
    return QFileInfo(clean).isDir();
}

} // namespace kv
