#include "TrackFile.h"

#include "DecimalParse.h"

#include "common/FileSync.h"
#include "common/MeasurementNumber.h"
#include "common/NumberForm.h"
#include "common/Platform.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <numbers>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::work {

const char kTrackHeader[] = "VERSION;C_SPEED;C_PATH;C_AREA;C_LAT;C_LONG;C_HEIGHT;C_UTM_X;C_UTM_Y;"
                            "C_AZIMUT;C_FREQ;C_DATE;C_TIME;C_QUALITY;C_WIDTH;C_FILL;C_VCC;C_SQUARE;C_PDOP;";

// ------------------------------------------------------------------ writing

namespace {

constexpr int kTextMax = 1000; // characters of a text value; only a broken receiver sends more

char* putText(char* out, const QString& text)
{
    const qsizetype n = std::min<qsizetype>(text.size(), kTextMax);
    const QChar* s = text.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i].unicode();
        // 7-bit printable only, and never a separator of the record.
        *out++ = (c < 0x20 || c > 0x7E || c == ';' || c == '*') ? '?' : char(c);
    }
    return out;
}

char* putNumber(char* out, double v)
{
    return out + formatGeneralTo(out, v, ',');
}

// Where the file's last line begins: after its last LF, 0 when it has none;
// -1 when the file cannot be read.
off_t lastLineStart(int fd, off_t size)
{
    char chunk[4096];
    off_t pos = size;
    while (pos > 0) {
        const off_t from = std::max<off_t>(0, pos - off_t(sizeof chunk));
        const ssize_t n = ::pread(fd, chunk, std::size_t(pos - from), from);
        if (n != pos - from)
            return -1;
        for (ssize_t i = n; i > 0; --i)
            if (chunk[i - 1] == '\n')
                return from + off_t(i);
        pos = from;
    }
    return 0;
}

} // namespace

int formatTrackRecord(const ViewTable& v, char* buf)
{
    char* out = buf;
    std::memcpy(out, "$GBASE;V4;", 10);
    out += 10;
    for (int i = 0; i < view::kCount; ++i) {
        const TView& e = v[i];
        if (!e.Text.isEmpty()) {
            out = putText(out, e.Text);
        } else {
            switch (i) {
            case view::SPEED:
            case view::PATH:
            case view::AREA:
                out = putNumber(out, truncateTo(e.Value, 1));
                break;
            case view::AZIMUT:
            case view::FREQ:
            case view::QUALITY:
                out = putNumber(out, std::trunc(e.Value));
                break;
            default:
                out = putNumber(out, e.Value);
                break;
            }
        }
        *out++ = ';';
    }
    std::memcpy(out, "*00\r\n", 5);
    out += 5;
    return int(out - buf);
}

void TrackWriter::setPath(const QString& path)
{
    path_ = path;
    encodedPath_ = QFile::encodeName(path);
    unsynced_ = 0;
    syncError_ = 0;
}

bool TrackWriter::syncFd(int fd)
{
    if (::fdatasync(fd) != 0) {
        syncError_ = errno != 0 ? errno : EIO;
        return false;
    }
    ++syncs_;
    syncError_ = 0;
    unsynced_ = 0;
    return true;
}

bool TrackWriter::Sync()
{
    if (encodedPath_.isEmpty())
        return true;
    // fdatasync reaches every page of the file, whichever descriptor wrote it.
    const int fd = ::open(encodedPath_.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT && unsynced_ == 0)
            return true; // nothing recorded yet
        syncError_ = errno != 0 ? errno : EIO;
        return false;
    }
    const bool ok = syncFd(fd);
    ::close(fd);
    return ok;
}

TrackWriter::SyncOutcome TrackWriter::SyncIfDue()
{
    if (unsynced_ == 0 || policy_.intervalMs <= 0)
        return SyncOutcome::NotDue;
    // While records keep coming, the next one syncs them (its own write
    // then goes along); the tick steps in only when they stop or come
    // slower than the interval, so standing costs no extra registry write.
    const qint64 now = platform().tickCount();
    if (now - newestUnsyncedAt_ < policy_.quietMs && now - oldestUnsyncedAt_ < policy_.intervalMs + policy_.quietMs)
        return SyncOutcome::NotDue;
    // A disk that refuses syncs is asked again once per interval, not per tick.
    if (syncError_ != 0 && now - lastSyncTry_ < policy_.intervalMs)
        return SyncOutcome::NotDue;
    lastSyncTry_ = now;
    return Sync() ? SyncOutcome::Synced : SyncOutcome::Failed;
}

long long TrackWriter::cutTornTail(int fd, long long size)
{
    // A torn line that still holds a whole record (cut inside its "*00") is
    // kept and ended; anything else is what a power cut left of a record.
    const off_t start = lastLineStart(fd, size);
    if (start < 0)
        return -1;
    char tail[2 * kTrackRecordMax];
    const off_t length = off_t(size) - start;
    const std::size_t have = std::size_t(std::min<off_t>(length, off_t(sizeof tail)));
    if (::pread(fd, tail, have, start) != ssize_t(have))
        return -1;
    if (off_t(have) == length && isReadableTrackRecord(tail, tail + have))
        return -1;
    if (::ftruncate(fd, start) != 0)
        return -1;
    cutTail_ = QByteArray(tail, qsizetype(std::min<std::size_t>(have, kCutShown)));
    cutTailSize_ = length;
    return start;
}

bool TrackWriter::WriteTrackLine(const ViewTable& aView)
{
    static constexpr int kHeaderLen = int(sizeof kTrackHeader) - 1;
    char buf[2 + kHeaderLen + 2 + kTrackRecordMax];
    lastError_ = 0;
    if (encodedPath_.isEmpty()) {
        lastError_ = ENOENT;
        return false;
    }
    int fd = ::open(encodedPath_.constData(), O_RDWR | O_APPEND | O_CLOEXEC);
    bool fresh = false;
    bool created = false;
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(encodedPath_.constData(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        fresh = created = fd >= 0;
        if (fd < 0 && errno == EEXIST)
            fd = ::open(encodedPath_.constData(), O_RDWR | O_APPEND | O_CLOEXEC);
    }
    if (fd < 0) {
        lastError_ = errno;
        return false;
    }
    int n = 0;
    off_t sizeBefore = fresh ? 0 : -1; // -1: unknown
    cutTail_.clear();
    cutTailSize_ = 0;
    if (!fresh) {
        // A full disk or a power cut may have left the file empty or cut
        // inside its last line: the header is written again, and a torn
        // line is cut away (or ended, when it holds a whole record), so the
        // new record stands on a line of its own and no damage stays behind.
        struct stat st {};
        if (::fstat(fd, &st) == 0) {
            sizeBefore = st.st_size;
            char last = '\n';
            if (st.st_size == 0) {
                fresh = true;
            } else if (::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n') {
                const off_t kept = off_t(cutTornTail(fd, st.st_size));
                if (kept >= 0) {
                    sizeBefore = kept;
                    fresh = kept == 0; // the header itself was torn
                } else {
                    buf[0] = '\r';
                    buf[1] = '\n';
                    n = 2;
                }
            }
        }
    }
    if (fresh) {
        std::memcpy(buf + n, kTrackHeader, kHeaderLen);
        buf[n + kHeaderLen] = '\r';
        buf[n + kHeaderLen + 1] = '\n';
        n += kHeaderLen + 2;
    }
    n += formatTrackRecord(aView, buf + n);
    // One write per record: the header and the first record arrive together.
    const char* p = buf;
    bool ok = true;
    while (n > 0) {
        const ssize_t w = ::write(fd, p, std::size_t(n));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            lastError_ = w < 0 ? errno : ENOSPC;
            ok = false;
            break;
        }
        p += w;
        n -= int(w);
    }
    // A full disk may take part of the record: cut the file back to where
    // it was, so no half record stays for the next one to be glued to or to
    // be read as a record (a cut after its "*" would be). When even that is
    // refused, the next append ends the torn line.
    if (!ok && p != buf && sizeBefore >= 0) {
        [[maybe_unused]] const int cut = ::ftruncate(fd, sizeBefore);
    }
    if (ok && policy_.intervalMs > 0) {
        const qint64 now = platform().tickCount();
        if (unsynced_++ == 0)
            oldestUnsyncedAt_ = now;
        newestUnsyncedAt_ = now;
        // A new file is made durable at once, its name in the folder too:
        // otherwise a cut could leave the field without its track however
        // many later syncs the records had.
        if (created || unsynced_ >= policy_.records || now - oldestUnsyncedAt_ >= policy_.intervalMs) {
            if (syncFd(fd) && created)
                syncFolderOf(encodedPath_);
        }
    }
    // Once the whole record is in the file, readers see it: it counts as
    // written whatever close or the sync say, so the stored points never
    // fall behind the records in the file (what may be lost at a cut is
    // told by unsyncedRecords, and SIZE waits for it).
    ::close(fd);
    return ok;
}

// ------------------------------------------------------------------ reading

namespace {

// Token positions of a record (token 0 "$GBASE", token 1 "V4"); value i of
// aView is token i + 2.
constexpr int kFirstValueToken = 2;
constexpr int kValues = view::kCount;

struct Tokens {
    const char* begin[kValues];
    const char* end[kValues];
    int count = 0;      // value tokens seen
    int ended = 0;      // value tokens ended by ";" or "*"
    bool closed = false; // reached its "*"

    std::string_view operator[](int i) const
    {
        return i < count ? std::string_view(begin[i], std::size_t(end[i] - begin[i])) : std::string_view();
    }
};

// Splits a trimmed record line: ";" moves to the next token, "*" ends it.
void splitRecord(const char* p, const char* e, Tokens& t)
{
    int token = 0;
    const char* start = p;
    t.count = 0;
    t.ended = 0;
    t.closed = false;
    for (; p < e; ++p) {
        const char c = *p;
        if (c != ';' && c != '*')
            continue;
        const int value = token - kFirstValueToken;
        if (value >= 0 && value < kValues) {
            t.begin[value] = start;
            t.end[value] = p;
            t.count = value + 1;
            t.ended = value + 1;
        }
        if (c == '*') {
            t.closed = true;
            return;
        }
        ++token;
        start = p + 1;
    }
    // A torn line: the text after the last ";" is an unfinished token.
    const int value = token - kFirstValueToken;
    if (value >= 0 && value < kValues) {
        t.begin[value] = start;
        t.end[value] = e;
        t.count = value + 1;
    }
}

// C_SQUARE as a whole number of any length; 0 for anything else (a
// measurement number is never negative; one too large for an int is no
// number this program wrote).
int measurementNumber(std::string_view s)
{
    if (s.empty() || s.size() > 9)
        return 0;
    int n = 0;
    for (const char c : s) {
        if (c < '0' || c > '9')
            return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

bool pairAt(std::string_view s, std::size_t at, int* out)
{
    const char a = s[at];
    const char b = s[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9')
        return false;
    *out = (a - '0') * 10 + (b - '0');
    return true;
}

double r2(double v)
{
    return std::nearbyint(v * 100) / 100;
}

// Builds the point of one record; false when it cannot be read. A line cut
// after the ";" of its last value (before "*00") holds the whole record.
bool readPoint(const Tokens& t, double widthK, TGBASE& p)
{
    if (!t.closed && t.ended < kValues)
        return false;
    double speed, x, y, azimut;
    if (!parseDecimalTrimmed(t[view::SPEED], &speed) || !parseDecimalTrimmed(t[view::UTM_X], &x)
        || !parseDecimalTrimmed(t[view::UTM_Y], &y) || !parseDecimalTrimmed(t[view::AZIMUT], &azimut))
        return false;
    const std::string_view date = t[view::DATE];
    const std::string_view time = t[view::TIME];
    if (date.size() < 6 || time.size() < 6)
        return false;
    int dd, mm, yy, hh, mi, ss;
    if (!pairAt(date, 0, &dd) || !pairAt(date, 2, &mm) || !pairAt(date, 4, &yy) || !pairAt(time, 0, &hh)
        || !pairAt(time, 2, &mi) || !pairAt(time, 4, &ss))
        return false;
    if (!makeTrackTime(2000 + yy, mm, dd, hh, mi, ss, &p.Time))
        return false;

    p.FillOn = t[view::FILL] == "1";
    double hw = 0;
    if (p.FillOn) {
        double width;
        if (!parseDecimalTrimmed(t[view::WIDTH], &width))
            return false;
        hw = width * widthK / 2;
    }
    const double a = (azimut + 100) * std::numbers::pi / 200;
    const double s = std::sin(a);
    const double c = std::cos(a);
    p.LeftX = r2(x - s * hw);
    p.LeftY = r2(y - c * hw);
    p.RightX = r2(x + s * hw);
    p.RightY = r2(y + c * hw);
    p.X = x;
    p.Y = y;
    p.Speed = speed;
    p.SquareNo = measurementNumber(t[view::SQUARE]);
    p.Pdop.assign(t[view::PDOP]);
    return true;
}

double valueOr(std::string_view token)
{
    double v;
    return parseDecimalTrimmed(token, &v) ? v : std::numeric_limits<double>::quiet_NaN();
}

TrackRecordValues recordValues(const Tokens& t)
{
    return {valueOr(t[view::PATH]), valueOr(t[view::AREA]), valueOr(t[view::AZIMUT]), valueOr(t[view::WIDTH])};
}

bool isLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

void trim(const char*& b, const char*& f)
{
    while (b < f && static_cast<unsigned char>(*b) <= ' ')
        ++b;
    while (f > b && static_cast<unsigned char>(f[-1]) <= ' ')
        --f;
}

class FileGuard {
public:
    explicit FileGuard(int fd)
        : fd_(fd)
    {
    }
    ~FileGuard()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

private:
    int fd_;
};

} // namespace

bool isReadableTrackRecord(const char* begin, const char* end)
{
    trim(begin, end);
    if (begin == end || *begin != '$')
        return false;
    Tokens tokens;
    splitRecord(begin, end, tokens);
    TGBASE point;
    return readPoint(tokens, 1.0, point);
}

TrackReadResult ReadTrack(const QString& path, double widthK, int mapSize, TrackStore& track,
                          const TrackProgressFn& progress, int progressIntervalMs,
                          std::vector<TrackRecordValues>* values)
{
    TrackReadResult r;
    if (values)
        values->clear();
    const std::size_t capacity = trackCapacity(mapSize);
    track.reset(capacity);

    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        r.readError = errno != ENOENT;
        r.fileFound = r.readError;
        if (progress) {
            progress(0, 0);
            progress(0, 0);
        }
        return r;
    }
    FileGuard guard(fd);
    r.fileFound = true;
    struct stat st {};
    const qint64 total = ::fstat(fd, &st) == 0 ? qint64(st.st_size) : 0;

    if (values)
        values->reserve(std::size_t(total / 100)); // records run to about 110 bytes

    Platform& pf = platform();
    qint64 lastReport = pf.tickCount();
    if (progress)
        progress(0, total);

    constexpr std::size_t kChunk = std::size_t(4) << 20;
    std::unique_ptr<char[]> buf(new char[kChunk]);
    std::size_t have = 0;     // bytes in buf
    qint64 consumed = 0;      // bytes of the file handled
    bool eof = false;
    bool firstLine = true;
    std::size_t index = 0;    // next point
    std::size_t lines = 0;
    Tokens tokens;

    while (!eof || have > 0) {
        if (!eof && have < kChunk) {
            const ssize_t n = ::read(fd, buf.get() + have, kChunk - have);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                r.readError = true; // what was read so far is kept
            if (n <= 0)
                eof = true;
            else
                have += std::size_t(n);
        }
        const char* p = buf.get();
        const char* const end = p + have;
        while (p < end) {
            // One line: up to CR or LF. Without one, wait for more bytes
            // unless the file has ended or the line fills the whole buffer.
            const char* e = p;
            while (e < end && !isLineEnd(*e))
                ++e;
            if (e == end && !eof && p != buf.get())
                break;
            if (e == end && !eof && have < kChunk)
                break;
            const char* next = e < end ? e + 1 : e;

            if (firstLine) {
                firstLine = false; // the header
                if (e == end && eof && p < e) {
                    // Not even the header ended: the next record starts the file again.
                    r.tornTail = true;
                    r.tornTailSize = e - p;
                    r.tornTailText = QByteArray(p, std::min<qsizetype>(e - p, TrackWriter::kCutShown));
                }
            } else {
                const char* b = p;
                const char* f = e;
                trim(b, f);
                // The last line, without its line end, is what a power cut
                // leaves when it is no record: half a record, or the zeros
                // of blocks the file system had not written yet.
                const bool lastUnended = e == end && eof && p < e;
                bool kept = false;
                if (b < f && *b == '$') {
                    splitRecord(b, f, tokens);
                    TGBASE point;
                    if (readPoint(tokens, widthK, point)) {
                        kept = true;
                        if (index >= track.length())
                            track.setLength(track.length() + TrackStore::kBlockSize);
                        track.at(index++) = point;
                        if (values)
                            values->push_back(recordValues(tokens));
                        if (point.SquareNo > r.maxSquare && isMeasurementNumber(point.SquareNo))
                            r.maxSquare = point.SquareNo;
                    } else if (!lastUnended) {
                        ++r.skipped;
                    }
                }
                if (lastUnended && !kept) {
                    r.tornTail = true;
                    r.tornTailSize = e - p;
                    r.tornTailText = QByteArray(p, std::min<qsizetype>(e - p, TrackWriter::kCutShown));
                }
            }
            consumed += next - p;
            p = next;
            if (progress && (++lines & 1023) == 0) {
                const qint64 now = pf.tickCount();
                if (now - lastReport >= progressIntervalMs) {
                    lastReport = now;
                    progress(consumed, total);
                }
            }
        }
        // Keep the unfinished line for the next read.
        const std::size_t used = std::size_t(p - buf.get());
        std::memmove(buf.get(), p, have - used);
        have -= used;
        if (eof && have > 0 && used == 0) {
            // Cannot happen: at the end every remaining line is handled.
            break;
        }
    }

    r.records = index;
    track.setLength(std::max(capacity, index));
    if (progress)
        progress(total, total);
    return r;
}

} // namespace kv::work
