#pragma once
// The uploaded files on disk, under the data folder: files/ab/<sha-256>,
// named by their content so that a file sent again is stored once. A file
// is written to tmp/ first, flushed to the disk and renamed into place; the
// database refers to it only after that, so a stop at any moment leaves at
// worst a file nobody refers to, which the next start removes.
#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QString>

#include <cstdint>
#include <memory>
#include <set>

namespace kv::office {

class FileStore {
public:
    explicit FileStore(QString dataDir); // creates files/ and tmp/; throws std::runtime_error

    // One file on its way in.
    class Incoming {
    public:
        ~Incoming(); // removes the bytes unless they were committed
        bool append(const char* data, std::size_t size); // false on a write error
        // Puts the bytes on the disk and closes the file; false when it cannot.
        bool flush();
        std::uint64_t size() const { return size_; }
        QString tempPath() const { return file_.fileName(); }

    private:
        friend class FileStore;
        explicit Incoming(const QString& path);
        QFile file_;
        QCryptographicHash hash_{QCryptographicHash::Sha256};
        std::uint64_t size_ = 0;
        bool ok_ = true;
        bool committed_ = false;
    };

    std::unique_ptr<Incoming> begin();
    // Flushes the bytes to the disk and moves them into place; returns the
    // blob name. Throws std::runtime_error.
    QString commit(Incoming& in);
    // Drops an unfinished file.
    void discard(std::unique_ptr<Incoming> in);

    QString path(const QString& blob) const;

    // Removes files in tmp/ and blobs that are not in keep. Returns how many.
    int removeUnreferenced(const std::set<QString>& keep);

private:
    QString dir_;
};

} // namespace kv::office
