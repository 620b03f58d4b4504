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

// The rings of a document in one value, so that a document of many
// placemarks is one row: their points one after the other, and beside them
// each ring's number of points (little-endian 32-bit).
struct PackedRings {
    QByteArray coords;
    QByteArray sizes;
    std::int64_t points = 0;
};
PackedRings packRings(const std::vector<Placemark>& placemarks);
// The rings again; empty when the sizes do not fit the coordinates.
std::vector<std::vector<LonLat>> unpackRings(const QByteArray& coords, const QByteArray& sizes);

} // namespace kv::office
