#pragma once
// Coordinates in the database: lon, lat pairs as little-endian doubles, and
// a track's speeds, times, boom states and widths likewise, so a field of a million points is one value.
#include "office/protocol/Documents.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace kv::office {

QByteArray packLonLat(const std::vector<LonLat>& points);
std::vector<LonLat> unpackLonLat(const QByteArray& bytes);
QByteArray packDoubles(const std::vector<double>& values);
std::vector<double> unpackDoubles(const QByteArray& bytes);
QByteArray packTimes(const std::vector<std::int64_t>& ms);
std::vector<std::int64_t> unpackTimes(const QByteArray& bytes);
QByteArray packFlags(const std::vector<std::uint8_t>& flags);
std::vector<std::uint8_t> unpackFlags(const QByteArray& bytes);

} // namespace kv::office
