#pragma once
// Coordinates in the database: lon, lat pairs as little-endian doubles, and
// a track's speeds likewise, so a field of a million points is one value.
#include "office/protocol/Documents.h"

#include <QByteArray>

#include <vector>

namespace kv::office {

QByteArray packLonLat(const std::vector<LonLat>& points);
std::vector<LonLat> unpackLonLat(const QByteArray& bytes);
QByteArray packDoubles(const std::vector<double>& values);
std::vector<double> unpackDoubles(const QByteArray& bytes);

} // namespace kv::office
