/*
 * Generates a synthetic track file by simulating a vehicle on a serpentine of north-south passes
 * joined by half-circle turns. Each fix is projected to plane coordinates, stored in a view table
 * and formatted with the program's own record writer. Output is buffered in memory and flushed in
 * chunks to a ".part" file, which replaces the target only after a complete write. ensureTrackFile
 * reuses a file per record count and generates one only when it is missing.
 */
#include "TrackGenerator.h"

#include "work/core/Projection.h"
#include "work/core/TrackFile.h"
#include "work/core/ViewTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace kv::work::bench {

bool writeTrackFile(const QString& path, const TrackSpec& spec)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // An interrupted run leaves only the .part file, never a partial file under the final name
    // that ensureTrackFile would reuse.
    const QString temp = path + QStringLiteral(".part");
    std::FILE* f = std::fopen(QFile::encodeName(temp).constData(), "wb");
    if (!f)
        return false;
    std::vector<char> out;
    // 8 MB reserved against the 7 MB flush threshold, so a flush normally comes before the buffer
    // has to grow.
    out.reserve(std::size_t(8) << 20);
    out.insert(out.end(), kTrackHeader, kTrackHeader + std::strlen(kTrackHeader));
    out.push_back('\r');
    out.push_back('\n');

    ViewTable v;
    v.BuildViewTable(IniDocument(), false);
    // A fixed seed gives the same random sequence, so the same spec produces the same track.
    std::mt19937 rng(spec.seed);
    std::normal_distribution<double> jitter(0, 0.02);   // metres of receiver noise
    std::uniform_real_distribution<double> unit(0, 1);

    const double metresPerDegLat = 111360;
    // A degree of longitude shrinks with the cosine of the latitude: at 55.5 degrees it is about
    // 63,070 m.
    const double metresPerDegLon = metresPerDegLat * std::cos(spec.latDeg * M_PI / 180);
    const int meridian = zoneMeridianFor(spec.lonDeg);
    double along = 0;       // metres along the current pass
    int pass = 0;
    double driven = 0, area = 0;
    double prevE = 0, prevN = 0;
    qint64 ms = 0;          // since 1 June 2024 8:00 UTC
    int square = 0;
    std::size_t squareLeft = 0;
    char buf[kTrackRecordMax];

    for (std::size_t i = 0; i < spec.records; ++i) {
        // Decided from the distance before this fix's step. Turns run at 6 to 7 km/h, passes at
        // spec.kmh with a slow sine swing and noise.
        const bool turning = along > spec.passM;
        double kmh = turning ? 6 + unit(rng) : spec.kmh + 1.5 * std::sin(double(i) / 300.0) + jitter(rng);
        // At 12 km/h that is 0.333 m per fix.
        const double step = kmh / 3.6 / 10; // metres per fix at 10 Hz
        along += step;
        // A turn is a half circle of diameter spacingM, pi * spacingM / 2 long: with 18 m it is
        // about 28.3 m, after which the next pass starts.
        if (along > spec.passM + 3.14159 * spec.spacingM / 2) {
            along = 0;
            ++pass;
        }
        // Position on the serpentine (north-south passes, eastward progress).
        double north = along <= spec.passM ? along : spec.passM;
        if (pass % 2)
            north = spec.passM - north;
        // During a turn, east grows linearly from 0 up to spacingM at the turn's end, which is
        // exactly the next pass's offset.
        const double east = pass * spec.spacingM + (along > spec.passM ? (along - spec.passM) / 3.14159 * 2 : 0);
        const double latDeg = spec.latDeg + (north + jitter(rng)) / metresPerDegLat;
        const double lonDeg = spec.lonDeg + (east + jitter(rng)) / metresPerDegLon;
        const PlanePoint p = projectToPlane(lonDeg, latDeg, meridian);
        const bool fill = !turning;
        if (i > 0) {
            const double d = std::hypot(p.easting - prevE, p.northing - prevN);
            driven += d;
            if (fill)
                area += d * 18 / 10000;
        }
        prevE = p.easting;
        prevN = p.northing;
        // Starts a marked span with a chance of 0.00002 per fix when none is running. square
        // cycles from 1 to 12, and a span lasts 3000 fixes, which is 300 s at 10 Hz.
        if (squareLeft == 0 && unit(rng) < 0.00002) {
            square = square % 12 + 1;
            squareLeft = 3000;
        }
        // Degrees to NMEA ddmm.mmmm: 55.5 becomes 5530.0.
        const auto latNmea = std::trunc(latDeg) * 100 + (latDeg - std::trunc(latDeg)) * 60;
        const auto lonNmea = std::trunc(lonDeg) * 100 + (lonDeg - std::trunc(lonDeg)) * 60;

        const qint64 t = ms / 1000;
        // ms is the simulated clock, 100 ms per fix. day is added to the start date and sec is the
        // second within that day.
        const int day = int(t / 86400), sec = int(t % 86400);
        const QDate date = QDate(2024, 6, 1).addDays(day);
        v[view::SPEED].Value = kmh;
        v[view::PATH].Value = driven;
        v[view::AREA].Value = area;
        v[view::LAT].Value = std::trunc(latNmea * 10000) / 10000;
        v[view::LONG].Value = std::trunc(lonNmea * 10000) / 10000;
        v[view::HEIGHT].Value = std::round((150 + jitter(rng) * 50) * 10) / 10;
        v[view::UTM_X].Value = std::trunc(p.easting * 1000) / 1000;
        v[view::UTM_Y].Value = std::trunc(p.northing * 1000) / 1000;
        v[view::AZIMUT].Value = pass % 2 ? 200 : 0;
        v[view::FREQ].Value = 10;
        v[view::DATE].Text = QString::asprintf("%02d%02d%02d", date.day(), date.month(), date.year() % 100);
        // The hour is 8 + sec / 3600 % 16, so it stays within 8 to 23.
        v[view::TIME].Text = QString::asprintf("%02d%02d%02d,%02d", 8 + sec / 3600 % 16, sec / 60 % 60, sec % 60,
                                               int(ms % 1000 / 10));
        v[view::QUALITY].Value = 4;
        v[view::WIDTH].Value = 18;
        v[view::FILL].Value = fill ? 1 : 0;
        // SQUARE is nonzero only while a span is running.
        v[view::SQUARE].Value = squareLeft ? square : 0;
        v[view::PDOP].Text = QString::asprintf("0,%d", 7 + int(unit(rng) * 3));
        if (squareLeft)
            --squareLeft;
        ms += 100;

        const int n = formatTrackRecord(v, buf);
        out.insert(out.end(), buf, buf + n);
        // Flushing after 7 MB keeps memory bounded however many records are generated.
        if (out.size() > (std::size_t(7) << 20)) {
            if (std::fwrite(out.data(), 1, out.size(), f) != out.size()) {
                std::fclose(f);
                return false;
            }
            out.clear();
        }
    }
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    if (std::fclose(f) != 0 || !ok)
        return false;
    // The old file is removed first because QFile::rename fails when the target exists.
    QFile::remove(path);
    return QFile::rename(temp, path);
}

QString ensureTrackFile(const QString& dir, std::size_t records)
{
    // The record count is part of the name, for example GBASE_900000.txt. An existing file is
    // reused without checking its contents.
    const QString path = dir + QStringLiteral("/GBASE_%1.txt").arg(records);
    if (!QFileInfo::exists(path)) {
        TrackSpec spec;
        spec.records = records;
        // An empty string tells callers that the file could not be written.
        if (!writeTrackFile(path, spec))
            return QString();
    }
    return path;
}

} // namespace kv::work::bench
