#pragma once
// A zip archive made in memory (GDAL's own zip writer on its in-memory file
// system), for the exports that are several files.
#include <QByteArray>
#include <QString>

namespace kv::office {

class ZipArchive {
public:
    ZipArchive(); // throws std::runtime_error
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // name: the path inside the archive, "/" between folders. Throws
    // std::runtime_error.
    void add(const QString& name, const QByteArray& bytes);
    // The archive's bytes; nothing can be added after.
    QByteArray finish();

private:
    QString path_;
    void* zip_ = nullptr;
};

// A unique name under GDAL's in-memory file system, for one export's files.
QString memoryPath(const QString& name);

} // namespace kv::office
