#pragma once
// The in-memory track aGBASE: compact TGBASE points, the ones read from the
// track file at start-up followed by the ones stored while working.
//
// Its length is its capacity (a limit chosen from MapSize); WorkState's
// TrackCount says how many entries are in use (indexes 0 .. TrackCount - 1).
// Storage grows in fixed blocks as points are stored, so the capacity costs
// nothing until used and growing never copies the points already held.
#include <QDateTime>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace kv::work {

// A short text kept inside the point (no heap): the HDOP as received.
// Longer texts are cut to kMax characters.
struct PointText {
    static constexpr int kMax = 10;
    char chars[kMax + 1] = {};

    void assign(std::string_view text);
    void assign(const QString& text);
    std::string_view view() const;
    QString toQString() const;
    bool empty() const { return chars[0] == 0; }
};

// Seconds since 1970-01-01 0:00:00 of the receiver's clock (no time zone).
// 0 means "not set".
using TrackTime = std::int64_t;

// The date-time of a TrackTime and back.
QDateTime trackTimeToDateTime(TrackTime t);
TrackTime trackTimeFromDateTime(const QDateTime& dt);
// Fast path for readers: false when the parts are not a valid date and time.
bool makeTrackTime(int year, int month, int day, int hour, int minute, int second, TrackTime* out);

// One stored point. Only what the map, guidance and measurement use is kept:
// the raw tokens of a record read from the file are parsed and dropped.
struct TGBASE {
    double LeftX = 0;   // left end of the boom, easting, metres (0.01)
    double LeftY = 0;   // left end of the boom, northing, metres (0.01)
    double RightX = 0;  // right end of the boom, easting, metres (0.01)
    double RightY = 0;  // right end of the boom, northing, metres (0.01)
    double X = 0;       // antenna easting, metres (UTM_X)
    double Y = 0;       // antenna northing, metres (UTM_Y)
    TrackTime Time = 0; // receiver date and time, seconds
    double Speed = 0;   // km/h
    std::int32_t SquareNo = 0; // area measurement number, 0 = none
    bool FillOn = false;       // spraying was on
    PointText Pdop;            // HDOP text
};

class TrackStore {
public:
    static constexpr int kBlockBits = 14; // 16384 points (1.3 MB) per block
    static constexpr std::size_t kBlockSize = std::size_t(1) << kBlockBits;

    TrackStore() = default;
    TrackStore(const TrackStore&) = delete;
    TrackStore& operator=(const TrackStore&) = delete;
    TrackStore(TrackStore&&) = default;
    TrackStore& operator=(TrackStore&&) = default;

    // The length of aGBASE: how many points may be stored.
    std::size_t length() const { return length_; }
    // Drops every point and sets a new length (the capacity).
    void reset(std::size_t capacity);
    // Changes the length, keeping the points below it.
    void setLength(std::size_t capacity);
    // Empties aGBASE (the work form's close).
    void clear() { reset(0); }

    // Entry i, i < length(). Entries never stored read as empty points.
    const TGBASE& operator[](std::size_t i) const
    {
        const auto& b = blocks_[i >> kBlockBits];
        return b ? b[i & (kBlockSize - 1)] : empty_;
    }
    // Entry i for writing, i < length(); allocates its block when needed.
    TGBASE& at(std::size_t i);

    // Bytes held by the points (blocks allocated).
    std::size_t bytesAllocated() const;

private:
    std::vector<std::unique_ptr<TGBASE[]>> blocks_;
    std::size_t length_ = 0;
    static const TGBASE empty_;
};

// Capacity by [Settings] MapSize: 0 -> 90000, 1 -> 900000, 2 -> 9000000;
// any other value is treated as 0.
std::size_t trackCapacity(int mapSize);

} // namespace kv::work
