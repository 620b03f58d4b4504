#pragma once
// A file of an export as it must reach the disk before the field can be
// stamped as sent: written to "<file>.<pid>.tmp" beside it, then flushed to
// the disk, renamed over the file and the folder flushed too, so that after
// a power cut the folder holds the old file or the new one, whole, and never
// a name pointing at data the card did not get. A refusal anywhere throws
// ExportError naming the file and the reason; the temporary file goes.
#include <QByteArray>
#include <QString>

#include <string_view>
#include <vector>

namespace kv::calendar {

class DurableFile {
public:
    // Opens the temporary file; throws ExportError when it cannot.
    explicit DurableFile(const QString& path);
    ~DurableFile(); // an uncommitted file is discarded
    DurableFile(const DurableFile&) = delete;
    DurableFile& operator=(const DurableFile&) = delete;

    void write(std::string_view bytes);
    // Everything written so far, on the disk under the file's name; throws
    // ExportError when any step was refused.
    void commit();
    // Bytes written so far.
    qint64 size() const { return size_; }

private:
    void flushBuffer();
    [[noreturn]] void fail(int errnum);

    QString path_;
    QByteArray temp_;
    int fd_ = -1;
    std::vector<char> buf_;
    std::size_t used_ = 0;
    qint64 size_ = 0;
    int error_ = 0; // errno of the first refused write
};

// Removes the temporary files "<name>.<pid>.tmp" that an export killed
// before its rename left in the field folders and in _mail (their writer is
// gone); returns how many went.
int removeStaleExportFiles();

} // namespace kv::calendar
