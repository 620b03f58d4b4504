/*
 * Implements the short point text, the track's second-count time and the block storage behind
 * aGBASE. PointText always keeps a NUL after its text, so view and toQString end at the first zero
 * byte. Times are plain second counts from calendar parts, with no time zone applied. TrackStore
 * allocates a block only when at writes into it, and reads of untouched blocks return the shared
 * empty point.
 */
#include "TrackStore.h"

#include <algorithm>
#include <cstring>

namespace kv::work {

const TGBASE TrackStore::empty_{};

void PointText::assign(std::string_view text)
{
    const std::size_t n = std::min<std::size_t>(text.size(), kMax);
    if (n > 0) // an empty token's view may hold no pointer at all
        std::memcpy(chars, text.data(), n);
    // Zeroing the whole rest, terminator included, keeps the string ended and makes equal texts
    // byte-equal.
    std::memset(chars + n, 0, sizeof chars - n);
}

void PointText::assign(const QString& text)
{
    char buf[kMax];
    const int n = int(std::min<qsizetype>(text.size(), kMax));
    for (int i = 0; i < n; ++i) {
        const char16_t ch = text[i].unicode();
        // Anything outside 7-bit ASCII becomes "?", so toQString's Latin-1 read gives back the
        // same characters.
        buf[i] = ch < 0x80 ? char(ch) : '?';
    }
    assign(std::string_view(buf, std::size_t(n)));
}

std::string_view PointText::view() const
{
    return std::string_view(chars, std::strlen(chars));
}

QString PointText::toQString() const
{
    return QString::fromLatin1(chars, qsizetype(std::strlen(chars)));
}

namespace {

// Days from 1970-01-01 to y-m-d of the proleptic Gregorian calendar.
std::int64_t daysFromCivil(int y, int m, int d)
{
    // Counts years from March, putting the leap day last; 1970-01-01 gives era 4, yoe 369, doy
    // 306, doe 135080, and 584388 + 135080 - 719468 = 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = int(y - era * 400);
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

bool leap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

} // namespace

bool makeTrackTime(int year, int month, int day, int hour, int minute, int second, TrackTime* out)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1)
        return false;
    const int dim = kDays[month - 1] + (month == 2 && leap(year) ? 1 : 0);
    // Second 60 is refused; 2000-02-29 passes because 2000 is divisible by 400.
    if (day > dim || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return false;
    *out = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    return true;
}

QDateTime trackTimeToDateTime(TrackTime t)
{
    return QDateTime::fromSecsSinceEpoch(t, Qt::UTC);
}

TrackTime trackTimeFromDateTime(const QDateTime& dt)
{
    const QDate d = dt.date();
    const QTime tm = dt.time();
    TrackTime out = 0;
    // The parts are taken as they stand, without converting the zone; an invalid date leaves 0,
    // the "not set" value.
    makeTrackTime(d.year(), d.month(), d.day(), tm.hour(), tm.minute(), tm.second(), &out);
    return out;
}

void TrackStore::reset(std::size_t capacity)
{
    blocks_.clear();
    blocks_.shrink_to_fit();
    length_ = 0;
    setLength(capacity);
}

void TrackStore::setLength(std::size_t capacity)
{
    // Rounds up to whole blocks: 90000 points need 6 blocks of 16384.
    const std::size_t nblocks = (capacity + kBlockSize - 1) >> kBlockBits;
    blocks_.resize(nblocks);
    // Entries at and beyond the new length must read empty if the length grows again.
    if (capacity < length_ && nblocks > 0 && blocks_[nblocks - 1]) {
        const std::size_t from = capacity & (kBlockSize - 1);
        if (from != 0)
            std::fill(&blocks_[nblocks - 1][from], &blocks_[nblocks - 1][0] + kBlockSize, TGBASE{});
    }
    length_ = capacity;
}

TGBASE& TrackStore::at(std::size_t i)
{
    auto& b = blocks_[i >> kBlockBits];
    if (!b)
        b.reset(new TGBASE[kBlockSize]);
    return b[i & (kBlockSize - 1)];
}

std::size_t TrackStore::bytesAllocated() const
{
    std::size_t n = 0;
    for (const auto& b : blocks_)
        if (b)
            n += kBlockSize * sizeof(TGBASE);
    return n;
}

std::size_t trackCapacity(int mapSize)
{
    switch (mapSize) {
    case 1:
        return 900000;
    case 2:
        return 9000000;
    default:
        return 90000;
    }
}

} // namespace kv::work
