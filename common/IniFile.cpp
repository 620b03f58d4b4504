#include "IniFile.h"

#include "Cp1251.h"
#include "FileSync.h"
#include "MountInfo.h"
#include "NumberForm.h"

#include <QFile>

#include <chrono>

#include <map>
#include <QFileInfo>

#include <array>
#include <utility>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

IniWriteError::IniWriteError(const QString& path)
    : std::runtime_error(QStringLiteral("Unable to write to %1").arg(path).toStdString())
    , path_(path)
{
}

// ---------------------------------------------------------------- parsing

namespace {

// The characters QString::trimmed() drops, as Windows-1251 bytes (0xA0 is
// the no-break space).
bool isBlank(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return (b >= 9 && b <= 13) || b == ' ' || b == 0xA0;
}

// [from, to) narrowed to its trimmed part.
void trimRange(const char* p, qsizetype& from, qsizetype& to)
{
    while (from < to && isBlank(p[from]))
        ++from;
    while (to > from && isBlank(p[to - 1]))
        --to;
}

// The character of each byte.
const char16_t* byteChars()
{
    static const auto table = [] {
        std::array<char16_t, 256> t{};
        char all[256];
        for (int i = 0; i < 256; ++i)
            all[i] = char(i);
        const QString s = fromCp1251(QByteArrayView(all, 256));
        for (int i = 0; i < 256; ++i)
            t[std::size_t(i)] = s[i].unicode();
        return t;
    }();
    return table.data();
}

// FNV-1a over the case-folded characters: equal for names that compare equal
// without regard to case.
std::uint64_t nameKey(QStringView name)
{
    std::uint64_t h = 1469598103934665603ull;
    for (const QChar c : name) {
        h ^= c.toCaseFolded().unicode();
        h *= 1099511628211ull;
    }
    return h;
}

} // namespace

IniDocument IniDocument::parse(QByteArrayView bytes)
{
    IniDocument doc;
    doc.bytes_ = bytes.toByteArray();
    // sections_[0], there from construction, takes the lines before the first header.
    const char* p = doc.bytes_.constData();
    const qsizetype n = doc.bytes_.size();
    qsizetype start = 0;
    while (start < n) {
        const void* nl = std::memchr(p + start, '\n', std::size_t(n - start));
        const qsizetype end = nl ? static_cast<const char*>(nl) - p : n;
        qsizetype stop = end;
        if (stop > start && p[stop - 1] == '\r')
            --stop;
        Line line;
        line.from = start;
        line.length = stop - start;
        start = end + 1;

        qsizetype tf = line.from, tt = stop;
        trimRange(p, tf, tt);
        if (tf < tt && p[tf] == '[') {
            const void* close = std::memchr(p + tf, ']', std::size_t(tt - tf));
            if (close && static_cast<const char*>(close) - p > tf) {
                qsizetype nf = tf + 1, nt = static_cast<const char*>(close) - p;
                trimRange(p, nf, nt);
                Section s;
                s.name = fromCp1251(QByteArrayView(p + nf, nt - nf));
                s.key = nameKey(s.name);
                s.lines.push_back(line);
                doc.sections_.push_back(std::move(s));
                continue;
            }
        }
        const void* eq = std::memchr(p + line.from, '=', std::size_t(line.length));
        if (eq && static_cast<const char*>(eq) - p > line.from) {
            qsizetype kf = line.from, kt = static_cast<const char*>(eq) - p;
            trimRange(p, kf, kt);
            if (kf < kt && p[kf] != ';') {
                line.keyFrom = kf - line.from;
                line.keyLength = kt - kf;
                line.valueFrom = static_cast<const char*>(eq) - p + 1 - line.from;
            }
        }
        doc.sections_.back().lines.push_back(line);
    }
    return doc;
}

QByteArrayView IniDocument::bytesOf(const Line& l) const
{
    return l.own >= 0 ? QByteArrayView(owned_[std::size_t(l.own)])
                      : QByteArrayView(bytes_.constData() + l.from, l.length);
}

void IniDocument::setLine(Line& l, QByteArray bytes)
{
    l.length = bytes.size();
    if (l.own < 0) {
        l.own = int(owned_.size());
        owned_.push_back(std::move(bytes));
    } else {
        owned_[std::size_t(l.own)] = std::move(bytes);
    }
}

bool IniDocument::keyIs(const Line& l, QStringView key) const
{
    if (l.keyLength == 0 || l.keyLength != key.size())
        return false;
    const char* k = bytesOf(l).data() + l.keyFrom;
    const char16_t* chars = byteChars();
    for (qsizetype i = 0; i < key.size(); ++i) {
        const QChar a(chars[static_cast<unsigned char>(k[i])]);
        const QChar b = key[i];
        if (a != b && a.toCaseFolded() != b.toCaseFolded())
            return false;
    }
    return true;
}

QByteArray IniDocument::serialize() const
{
    qsizetype total = 0;
    for (const Section& s : sections_)
        for (const Line& l : s.lines)
            total += l.length + 2;
    QByteArray out(total, Qt::Uninitialized);
    char* w = out.data();
    for (const Section& s : sections_)
        for (const Line& l : s.lines) {
            const QByteArrayView b = bytesOf(l);
            std::memcpy(w, b.data(), std::size_t(b.size()));
            w += b.size();
            *w++ = '\r';
            *w++ = '\n';
        }
    return out;
}

const IniDocument::Section* IniDocument::find(QStringView section) const
{
    // The first section of that name. A scan over one number per section
    // beats building a table that a single load and save would not repay.
    const std::uint64_t key = nameKey(section);
    for (std::size_t i = 1; i < sections_.size(); ++i)
        if (sections_[i].key == key && QStringView(sections_[i].name).compare(section, Qt::CaseInsensitive) == 0)
            return &sections_[i];
    return nullptr;
}

IniDocument::Section* IniDocument::find(QStringView section)
{
    return const_cast<Section*>(std::as_const(*this).find(section));
}

const IniDocument::Line* IniDocument::findLine(const Section& s, QStringView key) const
{
    for (const Line& l : s.lines)
        if (keyIs(l, key))
            return &l;
    return nullptr;
}

// ---------------------------------------------------------------- reading

std::optional<QString> IniDocument::value(QStringView section, QStringView key) const
{
    const Section* s = find(section);
    if (!s)
        return std::nullopt;
    const Line* l = findLine(*s, key);
    if (!l)
        return std::nullopt;
    QString v = fromCp1251(bytesOf(*l).sliced(l->valueFrom)).trimmed();
    if (v.size() > kMaxValueLength)
        v.truncate(kMaxValueLength);
    return v;
}

bool IniDocument::isCut(QStringView section, QStringView key) const
{
    const Section* s = find(section);
    const Line* l = s ? findLine(*s, key) : nullptr;
    return l && fromCp1251(bytesOf(*l).sliced(l->valueFrom)).trimmed().size() > kMaxValueLength;
}

QString IniDocument::readString(QStringView section, QStringView key, const QString& def) const
{
    return value(section, key).value_or(def);
}

int IniDocument::readInteger(QStringView section, QStringView key, int def) const
{
    const auto v = value(section, key);
    if (!v)
        return def;
    return parseInteger(*v).value_or(def);
}

bool IniDocument::readBool(QStringView section, QStringView key, bool def) const
{
    return readInteger(section, key, def ? 1 : 0) != 0;
}

double IniDocument::readFloat(QStringView section, QStringView key, double def) const
{
    const auto v = value(section, key);
    if (!v)
        return def;
    return parseReal(QStringView(*v)).value_or(def);
}

bool IniDocument::hasSection(QStringView section) const
{
    return find(section) != nullptr;
}

bool IniDocument::hasKey(QStringView section, QStringView key) const
{
    const Section* s = find(section);
    return s && findLine(*s, key);
}

QStringList IniDocument::sectionNames() const
{
    QStringList out;
    for (std::size_t i = 1; i < sections_.size(); ++i)
        out << sections_[i].name;
    return out;
}

QStringList IniDocument::keyNames(QStringView section) const
{
    QStringList out;
    if (const Section* s = find(section))
        for (const Line& l : s->lines)
            if (l.keyLength > 0)
                out << fromCp1251(bytesOf(l).sliced(l.keyFrom, l.keyLength)).trimmed();
    return out;
}

// ---------------------------------------------------------------- writing

void IniDocument::writeString(QStringView section, QStringView key, const QString& value)
{
    Section* s = find(section);
    if (!s) {
        Section fresh;
        fresh.name = section.toString();
        fresh.key = nameKey(fresh.name);
        Line header;
        setLine(header, toCp1251(QLatin1Char('[') + fresh.name + QLatin1Char(']')));
        fresh.lines.push_back(header);
        sections_.push_back(std::move(fresh));
        s = &sections_.back();
    }
    for (Line& l : s->lines) {
        if (keyIs(l, key)) {
            // The key as written, then "=" and the new value.
            QByteArray line = bytesOf(l).sliced(l.keyFrom, l.keyLength).toByteArray();
            l.keyFrom = 0;
            l.keyLength = line.size();
            l.valueFrom = line.size() + 1;
            line += '=';
            line += toCp1251(value);
            setLine(l, std::move(line));
            return;
        }
    }
    // A new key goes after the section's last non-blank line.
    std::size_t at = s->lines.size();
    auto blank = [this](const Line& l) {
        const QByteArrayView b = bytesOf(l);
        qsizetype f = 0, t = b.size();
        trimRange(b.data(), f, t);
        return f == t;
    };
    while (at > 1 && blank(s->lines[at - 1]))
        --at;
    Line fresh;
    setLine(fresh, toCp1251(key) + '=' + toCp1251(value));
    fresh.keyFrom = 0;
    fresh.keyLength = key.size();
    fresh.valueFrom = key.size() + 1;
    s->lines.insert(s->lines.begin() + std::ptrdiff_t(at), fresh);
}

void IniDocument::writeInteger(QStringView section, QStringView key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniDocument::writeBool(QStringView section, QStringView key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniDocument::writeFloat(QStringView section, QStringView key, double value)
{
    writeString(section, key, formatGeneral(value));
}

void IniDocument::eraseSection(QStringView section)
{
    const std::uint64_t key = nameKey(section);
    for (std::size_t i = sections_.size(); i-- > 1;)
        if (sections_[i].key == key && QStringView(sections_[i].name).compare(section, Qt::CaseInsensitive) == 0)
            sections_.erase(sections_.begin() + std::ptrdiff_t(i));
}

void IniDocument::deleteKey(QStringView section, QStringView key)
{
    if (Section* s = find(section))
        for (auto it = s->lines.begin(); it != s->lines.end(); ++it)
            if (keyIs(*it, key)) {
                s->lines.erase(it);
                return;
            }
}

// ---------------------------------------------------------------- files

namespace {

// The pid of a temporary name "<file>.<pid>.tmp" of file `base`; 0 when the
// name is not one.
pid_t temporaryOwner(std::string_view name, std::string_view base)
{
    constexpr std::string_view suffix = ".tmp";
    if (name.size() <= base.size() + 1 + suffix.size() || name.substr(0, base.size()) != base
        || name[base.size()] != '.' || name.substr(name.size() - suffix.size()) != suffix)
        return 0;
    const std::string_view digits = name.substr(base.size() + 1, name.size() - base.size() - 1 - suffix.size());
    if (digits.size() > 9)
        return 0;
    pid_t pid = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return 0;
        pid = pid * 10 + (c - '0');
    }
    return pid;
}

} // namespace

namespace {

// When the process pid started, in seconds since the epoch; nullopt when it
// is not running or cannot be asked.
std::optional<double> processStart(pid_t pid)
{
    static const std::optional<double> bootTime = []() -> std::optional<double> {
        QFile stat(QStringLiteral("/proc/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            return std::nullopt;
        for (const QByteArray& line : stat.readAll().split('\n'))
            if (line.startsWith("btime "))
                return line.mid(6).trimmed().toDouble();
        return std::nullopt;
    }();
    if (!bootTime)
        return std::nullopt;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = stat.readAll();
    // The name in parentheses may hold blanks; the fields after it start
    // with the state (field 3); the start time is field 22.
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    if (fields.size() < 20)
        return std::nullopt;
    bool ok = false;
    const double ticks = fields[19].toDouble(&ok);
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    if (!ok || perSecond <= 0)
        return std::nullopt;
    return *bootTime + ticks / double(perSecond);
}

// Whether the copy `name` in the folder d, named after pid, belongs to a
// writer that can no longer finish it: the process is gone, or the pid now
// belongs to a process that started after the copy was last written (a
// restart after a power cut hands the same pids out again).
bool copyIsStale(DIR* d, const char* name, pid_t pid)
{
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return true;
    struct stat st {};
    if (::fstatat(::dirfd(d), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    const std::optional<double> started = processStart(pid);
    // Two seconds for the rounding of the boot time.
    return started && double(st.st_mtime) + 2 < *started;
}

} // namespace

int removeStaleTemporaries(const QString& path)
{
    const QByteArray target = QFile::encodeName(path);
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray dir = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target.left(slash);
    const std::string_view base(target.constData() + slash + 1, std::size_t(target.size() - slash - 1));
    DIR* d = ::opendir(dir.constData());
    if (!d)
        return 0;
    int removed = 0;
    while (const dirent* e = ::readdir(d)) {
        const pid_t pid = temporaryOwner(e->d_name, base);
        // A copy whose writer still runs is its business; only one whose
        // writer is gone (a crash or a power cut before the rename) goes.
        if (pid <= 0 || !copyIsStale(d, e->d_name, pid))
            continue;
        if (::unlinkat(::dirfd(d), e->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(d);
    if (removed > 0)
        syncFolder(dir);
    return removed;
}

namespace {

// Whether a Relaxed save of path flushes now: the first one does, then at
// most one every two seconds; every one does on a file system that may put
// an unwritten copy in the old file's place.
bool relaxedFlushDue(const QString& path)
{
    struct Saves {
        bool dataFirst = false;                                // asked once per file
        std::optional<std::chrono::steady_clock::time_point> lastFlush;
    };
    static std::mutex mutex;
    static std::map<QString, Saves> files;
    const std::lock_guard<std::mutex> lock(mutex);
    auto it = files.find(path);
    if (it == files.end())
        it = files.emplace(path, Saves{renameWritesDataFirstFor(path), std::nullopt}).first;
    Saves& f = it->second;
    const auto now = std::chrono::steady_clock::now();
    if (f.dataFirst && f.lastFlush && now - *f.lastFlush < std::chrono::seconds(2))
        return false;
    f.lastFlush = now;
    return true;
}

} // namespace

bool writeFileAtomically(const QString& path, QByteArrayView bytes, Durability durability)
{
    // Copies left by a writer that died before its rename are cleared at
    // this process's first save of the file (once: saves come per fix).
    {
        static std::mutex mutex;
        static std::set<QString> cleaned;
        const std::lock_guard<std::mutex> lock(mutex);
        if (cleaned.insert(path).second)
            removeStaleTemporaries(path);
    }
    const QByteArray target = QFile::encodeName(path);
    // One temporary name per process, so two programs saving the same file
    // at the same instant never write into each other's copy.
    const QByteArray temp = target + '.' + QByteArray::number(qint64(::getpid())) + ".tmp";
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    bool ok = true;
    const char* p = bytes.data();
    qsizetype left = bytes.size();
    while (ok && left > 0) {
        const ssize_t n = ::write(fd, p, std::size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else {
            p += n;
            left -= n;
        }
    }
    const bool flush = ok && (durability == Durability::Immediate || relaxedFlushDue(path));
    if (flush)
        ok = ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.constData(), target.constData()) == 0;
    if (!ok) {
        const int saved = errno;
        ::unlink(temp.constData());
        errno = saved;
        return false;
    }
    // The rename is an entry of the folder: a flushed save is only durable
    // once the folder is. Its failure leaves the new file in place, readable,
    // so the save still counts as done.
    if (flush)
        syncFolderOf(target);
    return true;
}

IniFile::IniFile(QString path)
    : path_(std::move(path))
{
}

IniDocument IniFile::load() const
{
    QFile f(path_);
    if (!f.open(QIODevice::ReadOnly))
        return IniDocument::parse(QByteArrayView());
    return IniDocument::parse(f.readAll());
}

void IniFile::save(const IniDocument& doc, Durability durability) const
{
    if (!writeFileAtomically(path_, doc.serialize(), durability))
        throw IniWriteError(path_);
}

QString IniFile::readString(QStringView s, QStringView k, const QString& def) const { return load().readString(s, k, def); }
int IniFile::readInteger(QStringView s, QStringView k, int def) const { return load().readInteger(s, k, def); }
bool IniFile::readBool(QStringView s, QStringView k, bool def) const { return load().readBool(s, k, def); }
double IniFile::readFloat(QStringView s, QStringView k, double def) const { return load().readFloat(s, k, def); }

void IniFile::writeString(QStringView s, QStringView k, const QString& v) const
{
    update([&](IniDocument& d) { d.writeString(s, k, v); });
}
void IniFile::writeInteger(QStringView s, QStringView k, int v) const
{
    update([&](IniDocument& d) { d.writeInteger(s, k, v); });
}
void IniFile::writeBool(QStringView s, QStringView k, bool v) const
{
    update([&](IniDocument& d) { d.writeBool(s, k, v); });
}
void IniFile::writeFloat(QStringView s, QStringView k, double v) const
{
    update([&](IniDocument& d) { d.writeFloat(s, k, v); });
}

} // namespace kv
