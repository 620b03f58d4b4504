/*
 * Builds a zip archive as a file on GDAL's in-memory file system through the CPL zip functions.
 * The constructor creates the archive at a unique path, and add writes one entry at a time. finish
 * closes the archive and copies the memory file's bytes out, and the destructor closes an
 * unfinished archive and unlinks the memory file.
 */
#include "office/exports/ZipArchive.h"

#include <cpl_conv.h>
#include <cpl_vsi.h>

#include <atomic>
#include <stdexcept>

namespace kv::office {

QString memoryPath(const QString& name)
{
    // An atomic counter gives concurrent exports distinct folders.
    static std::atomic<unsigned long long> next{0};
    return QStringLiteral("/vsimem/kvoffice-%1/%2").arg(++next).arg(name);
}

ZipArchive::ZipArchive()
    : path_(memoryPath(QStringLiteral("export.zip")))
{
    zip_ = CPLCreateZip(path_.toUtf8().constData(), nullptr);
    if (!zip_)
        throw std::runtime_error("cannot make a zip archive");
}

ZipArchive::~ZipArchive()
{
    if (zip_)
        CPLCloseZip(zip_);
    VSIUnlink(path_.toUtf8().constData());
}

void ZipArchive::add(const QString& name, const QByteArray& bytes)
{
    if (!zip_)
        throw std::runtime_error("the zip archive is finished");
    // An empty entry is created and closed without a write call.
    if (CPLCreateFileInZip(zip_, name.toUtf8().constData(), nullptr) != CE_None
        || (!bytes.isEmpty() && CPLWriteFileInZip(zip_, bytes.constData(), int(bytes.size())) != CE_None)
        || CPLCloseFileInZip(zip_) != CE_None)
        throw std::runtime_error("cannot write " + name.toStdString() + " into the zip archive");
}

QByteArray ZipArchive::finish()
{
    // zip_ is cleared even when closing fails, so neither add nor the destructor touches the
    // closed handle.
    if (zip_ && CPLCloseZip(zip_) != CE_None) {
        zip_ = nullptr;
        throw std::runtime_error("cannot finish the zip archive");
    }
    zip_ = nullptr;
    vsi_l_offset length = 0;
    // FALSE leaves the buffer owned by the memory file. The bytes are copied into the returned
    // QByteArray before the destructor unlinks the file.
    const GByte* data = VSIGetMemFileBuffer(path_.toUtf8().constData(), &length, FALSE);
    if (!data)
        throw std::runtime_error("the zip archive is lost");
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(length));
}

} // namespace kv::office
