#pragma once
// Realistic track files for the benchmarks: a sprayer driving a serpentine
// over a field at 10 fixes a second, with headland turns (spraying off),
// speed changes, measurements now and then, the receiver's HDOP, written by
// the program's own record writer.
#include <QString>
#include <cstddef>

namespace kv::work::bench {

struct TrackSpec {
    std::size_t records = 900000;
    double latDeg = 55.5;     // field corner, degrees north
    double lonDeg = 37.6;     // degrees east
    double passM = 600;       // pass length, metres
    double spacingM = 18;     // distance between passes, metres
    double kmh = 12;          // working speed
    unsigned seed = 1;
};

// Writes the header and spec.records records to path. False on a write error.
bool writeTrackFile(const QString& path, const TrackSpec& spec);

// The file for `records` records in dir, generated when missing.
QString ensureTrackFile(const QString& dir, std::size_t records);

} // namespace kv::work::bench
