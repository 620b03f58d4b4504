#pragma once
// A long field track written the way the field-work program writes it, for
// the export benchmark: a sprayer working a field in passes 18 m apart at
// 12 km/h and 5 fixes a second, spraying switched off at every headland, and
// a number of boundary measurements driven around the field before the work.
// Also the installation folder around it and a platform that ends a
// benchmark on the first error.
#include "common/Platform.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstdlib>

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

// An installation folder at dir for unit KV 0042 with one field, 0, current,
// whose track is writeBenchTrack's; serverUrl becomes [Server] Url unless
// empty. Exits the program when a file cannot be written.
BenchTrack writeBenchInstallation(const QString& dir, const QByteArray& serverUrl, qint64 points, int measurements,
                                  int pointsPerMeasurement);

// Errors end the benchmark loudly instead of opening a box.
class ExitOnErrorPlatform : public kv::Platform {
public:
    ExitOnErrorPlatform() { kv::setPlatform(this); }
    ~ExitOnErrorPlatform() override { kv::setPlatform(nullptr); }
    void reportError(const QString& text) override
    {
        std::fprintf(stderr, "error: %s\n", text.toLocal8Bit().constData());
        std::exit(1);
    }
};

} // namespace kv::bench
