#pragma once
// Data for the calendar's benchmarks: field boundaries as the field-work
// program records them, their track files, and large field registries.
#include "calendar/core/PolygonArea.h"

#include <QByteArray>
#include <vector>

namespace kv::bench {

// An irregular closed field boundary of n corners whose bounding box is
// exactly side x side metres, south-west corner at (x0, y0); corners at
// whole centimetres, as the receiver's easting and northing are written.
std::vector<calendar::MetrePoint> fieldBoundary(double side, int corners, double x0 = 499500, double y0 = 6153000,
                                                unsigned seed = 7);

// A track file whose records for measurement 1 are the given corners, with
// work records around them (measurement 0).
QByteArray trackFile(const std::vector<calendar::MetrePoint>& corners);

// A registry of n fields as the field-work program and the calendar leave it:
// every seventh hidden, most exported, the current one near the end.
QByteArray registry(int fields);

// Peak resident memory since the last reset, and the resident memory now (bytes).
void resetPeakMemory();
long long peakMemory();
long long residentMemory();

} // namespace kv::bench
