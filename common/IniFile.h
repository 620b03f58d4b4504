#pragma once
// The INI files of the installation: Settings.ini, gps.ini, the field
// registry and the points files. Windows-1251 on disk, QString in memory.
//
// Rules: section and key names compare without regard to case; blanks around
// values are dropped; values are read up to 2047 characters; integers are
// decimal or "0x" hexadecimal; booleans are integers ("1"/"0"); reals use ","
// and 15 significant digits; anything missing or unconvertible yields the
// caller's default. No file is held open between operations, and every write
// replaces the whole file atomically (temporary file in the same folder,
// flushed, renamed), so a power cut leaves the old or the new file, never a
// torn one. Lines the writer does not touch stay exactly as they were.
#include <QByteArray>
#include <cstdint>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>
#include <vector>

namespace kv {

// Raised when the file system refuses a write: "Unable to write to <path>".
class IniWriteError : public std::runtime_error {
public:
    explicit IniWriteError(const QString& path);
    QString path() const { return path_; }

private:
    QString path_;
};

// One INI text in memory. Cheap to parse and save (lines stay bytes until
// written), so a registry of thousands of fields is read and rewritten whole.
class IniDocument {
public:
    static constexpr int kMaxValueLength = 2047;

    IniDocument() = default;
    static IniDocument parse(QByteArrayView cp1251Bytes);
    QByteArray serialize() const; // Windows-1251, CR LF line ends

    // The trimmed value, cut to 2047 characters; nullopt when absent.
    std::optional<QString> value(QStringView section, QStringView key) const;
    // True when the key's trimmed value is longer than value() gives.
    bool isCut(QStringView section, QStringView key) const;

    QString readString(QStringView section, QStringView key, const QString& def) const;
    int readInteger(QStringView section, QStringView key, int def) const;
    bool readBool(QStringView section, QStringView key, bool def) const;
    double readFloat(QStringView section, QStringView key, double def) const;

    void writeString(QStringView section, QStringView key, const QString& value);
    void writeInteger(QStringView section, QStringView key, int value);
    void writeBool(QStringView section, QStringView key, bool value);
    void writeFloat(QStringView section, QStringView key, double value);

    bool hasSection(QStringView section) const;
    bool hasKey(QStringView section, QStringView key) const;
    QStringList sectionNames() const;
    QStringList keyNames(QStringView section) const;
    void eraseSection(QStringView section);
    void deleteKey(QStringView section, QStringView key);

private:
    // Lines stay as the bytes of the file until written to, so reading and
    // saving a large registry costs no text conversion per line.
    struct Line {
        qsizetype from = 0;        // start in bytes_, unless the line is owned
        qsizetype length = 0;
        int own = -1;              // index in owned_ of a line written since parsing
        qsizetype keyFrom = 0;     // the trimmed key; keyLength 0 when the line holds none
        qsizetype keyLength = 0;
        qsizetype valueFrom = 0;   // just after the "="
    };
    struct Section {
        QString name;           // as written; empty for lines before the first header
        std::uint64_t key = 0;  // hash of the name without case, for finding it
        std::vector<Line> lines;
    };

    QByteArrayView bytesOf(const Line& l) const;
    void setLine(Line& l, QByteArray bytes);
    bool keyIs(const Line& l, QStringView key) const;
    const Section* find(QStringView section) const;
    Section* find(QStringView section);
    const Line* findLine(const Section& s, QStringView key) const;

    QByteArray bytes_;             // the parsed file
    std::vector<QByteArray> owned_; // Windows-1251 bytes of the lines written since parsing
    // Entry 0 holds the lines before the first header, in a parsed document
    // and in a fresh one alike (lookups start after it).
    std::vector<Section> sections_ = std::vector<Section>(1);
};

// A file on disk, reopened for every operation.
// How a save reaches the disk. Every save replaces the file atomically;
// Immediate also flushes the new copy to the disk before it takes the old
// one's place. Relaxed does that flush at most every two seconds per file:
// for the totals written with every fix (ten a second), where a flush per
// save would cost more than everything else the fix does. A power cut may
// then cost the last two seconds of totals, which the next fixes write
// again; the replace itself stays atomic. Only where the file system writes
// a file's data before the rename that replaces another with it (ext4 by
// default, memory); elsewhere Relaxed flushes every save like Immediate.
enum class Durability { Immediate, Relaxed };

class IniFile {
public:
    explicit IniFile(QString path);
    const QString& path() const { return path_; }

    // The whole file for a group of reads; a missing or unreadable file reads empty.
    IniDocument load() const;
    // Replaces the file atomically; throws IniWriteError when refused.
    void save(const IniDocument& doc, Durability durability = Durability::Immediate) const;

    // One read, one change, one write.
    template <typename Edit>
    void update(Edit&& edit, Durability durability = Durability::Immediate) const
    {
        IniDocument doc = load();
        edit(doc);
        save(doc, durability);
    }

    QString readString(QStringView section, QStringView key, const QString& def) const;
    int readInteger(QStringView section, QStringView key, int def) const;
    bool readBool(QStringView section, QStringView key, bool def) const;
    double readFloat(QStringView section, QStringView key, double def) const;

    void writeString(QStringView section, QStringView key, const QString& value) const;
    void writeInteger(QStringView section, QStringView key, int value) const;
    void writeBool(QStringView section, QStringView key, bool value) const;
    void writeFloat(QStringView section, QStringView key, double value) const;

private:
    QString path_;
};

// Writes bytes to path through a temporary file in the same folder that is
// flushed to disk and renamed over the old file, then flushes the folder
// (the rename is the folder's data). Returns false when refused, with errno
// set and no temporary file left. Before its first write of a path, a
// process removes the temporary copies "<file>.<pid>.tmp" that a writer
// which is no longer running left there.
bool writeFileAtomically(const QString& path, QByteArrayView bytes, Durability durability = Durability::Immediate);

// Removes the copies "<file>.<pid>.tmp" of path whose writer is gone: its
// process has ended, or the pid now names a process that started after the
// copy was last written (after a power cut the pids are handed out again);
// returns how many went. Programs call it at start for the files they save.
int removeStaleTemporaries(const QString& path);

} // namespace kv
