/*
 * Keeps uploaded files on disk under names taken from their content. An upload starts with
 * begin(), which gives an Incoming that writes into a uniquely named file in tmp/ and hashes the
 * bytes as they arrive. commit() flushes the file, renames it to files/<first two hex
 * digits>/<SHA-256 hex> and syncs that folder. An Incoming that is dropped before commit() deletes
 * its temporary file. removeUnreferenced() empties tmp/ and deletes every blob whose name is not
 * in the keep set.
 */
#include "office/store/FileStore.h"

#include <QDir>
#include <QDirIterator>
#include <QUuid>

#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace kv::office {
namespace {

// Opens a path read-only and fsyncs it. On a folder this makes a rename inside it durable; it
// returns false when the open or the sync fails.
bool syncPath(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

FileStore::FileStore(QString dataDir)
    : dir_(std::move(dataDir))
{
    if (!QDir().mkpath(dir_ + QStringLiteral("/files")) || !QDir().mkpath(dir_ + QStringLiteral("/tmp")))
        throw std::runtime_error("cannot create the folders of " + dir_.toStdString());
}

FileStore::Incoming::Incoming(const QString& path)
    : file_(path)
{
    // NewOnly refuses an existing file. If the open fails, ok_ stays false and every later append
    // is refused.
    ok_ = file_.open(QIODevice::WriteOnly | QIODevice::NewOnly);
}

FileStore::Incoming::~Incoming()
{
    if (!committed_) {
        file_.close();
        QFile::remove(file_.fileName());
    }
}

bool FileStore::Incoming::flush()
{
    // A second call finds the file already closed and returns the earlier result.
    if (!file_.isOpen())
        return ok_;
    ok_ = ok_ && file_.flush() && ::fsync(file_.handle()) == 0;
    file_.close();
    return ok_;
}

bool FileStore::Incoming::append(const char* data, std::size_t size)
{
    if (!ok_)
        return false;
    if (file_.write(data, qint64(size)) != qint64(size)) {
        ok_ = false;
        return false;
    }
    hash_.addData(QByteArrayView(data, qsizetype(size)));
    size_ += size;
    return true;
}

std::unique_ptr<FileStore::Incoming> FileStore::begin()
{
    // A UUID name keeps concurrent uploads from colliding in tmp/.
    const QString name = dir_ + QStringLiteral("/tmp/") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    return std::unique_ptr<Incoming>(new Incoming(name));
}

QString FileStore::commit(Incoming& in)
{
    if (!in.flush())
        throw std::runtime_error("cannot write the file to the disk");
    // The blob name is the 64-digit hex SHA-256 of all the appended bytes.
    const QString blob = QString::fromLatin1(in.hash_.result().toHex());
    const QString folder = dir_ + QStringLiteral("/files/") + blob.left(2);
    QDir().mkpath(folder);
    const QString target = path(blob);
    // The same content may be there already; rename replaces it with equal bytes.
    if (::rename(QFile::encodeName(in.file_.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
        throw std::runtime_error("cannot move the file into place");
    // Marked only after the rename, so the destructor does not try to remove a temporary path that
    // no longer exists.
    in.committed_ = true;
    if (!syncPath(folder))
        throw std::runtime_error("cannot write the folder to the disk");
    return blob;
}

void FileStore::discard(std::unique_ptr<Incoming> in)
{
    in.reset(); // the destructor removes what was not committed
}

QString FileStore::path(const QString& blob) const
{
    return dir_ + QStringLiteral("/files/") + blob.left(2) + QLatin1Char('/') + blob;
}

int FileStore::removeUnreferenced(const std::set<QString>& keep)
{
    int removed = 0;
    for (QDirIterator it(dir_ + QStringLiteral("/tmp"), QDir::Files); it.hasNext();)
        removed += QFile::remove(it.next());
    for (QDirIterator it(dir_ + QStringLiteral("/files"), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString p = it.next();
        // Blobs are matched by file name alone, whichever subfolder they sit in. Each successful
        // remove adds one to the count.
        if (!keep.count(it.fileName()))
            removed += QFile::remove(p);
    }
    return removed;
}

} // namespace kv::office
