#pragma once
// A long field track written the way the field-work program writes it, for
// the export benchmark: a sprayer working a field in passes 18 m apart at
// 12 km/h and 5 fixes a second, spraying switched off at every headland, and
// a number of boundary measurements driven around the field before the work.
#include <QString>

namespace kv::bench {

struct BenchTrack {
    qint64 points = 0;    // records written
    int measurements = 0; // boundary measurements in it
    qint64 bytes = 0;     // size of the file
};

// Writes the track file at path: `points` records, the first
// `measurements` x `pointsPerMeasurement` of them boundary laps numbered
// 1, 2, ... (spraying off), the rest field work.
BenchTrack writeBenchTrack(const QString& path, qint64 points, int measurements, int pointsPerMeasurement);

} // namespace kv::bench
