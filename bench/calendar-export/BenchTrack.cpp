/*
 * Builds a synthetic semicolon-separated track file, and an installation folder around it, for
 * benchmarks. writeBenchTrack writes a header row and then one record per fix. The first
 * measurements × pointsPerMeasurement fixes trace laps around a 600 × 400 m field, each lap wider
 * than the last, and the remaining fixes trace north-south passes with spraying off near each end.
 * Each fix is computed in local metres, then written both as projected coordinates offset from a
 * fixed corner and as truncated NMEA latitude and longitude. writeBenchInstallation creates the
 * folder layout and ini files, then hands the track to writeBenchTrack.
 */
#include "BenchTrack.h"

#include "common/NumberForm.h"

#include <QDir>
#include <QFile>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

namespace kv::bench {
namespace {

constexpr double kFieldWidth = 600;   // metres, east-west
constexpr double kFieldHeight = 400;  // metres, north-south
// About 0.667 m per fix; it drives both the running path total and the advance along work passes.
constexpr double kStep = 12 / 3.6 / 5; // metres between fixes: 12 km/h at 5 Hz
constexpr double kBoom = 18;          // metres
constexpr double kEasting0 = 500000;  // metres, south-west corner
constexpr double kNorthing0 = 6150000;
constexpr double kLat0 = 55.5;        // degrees at the corner
constexpr double kLon0 = 37.0;

// Degrees to the NMEA ddmm.mmmm form, cut to 4 decimals as a receiver sends it.
double nmea(double degrees)
{
    // Example: 55.5 gives d = 55 and 0.5 × 60 = 30 minutes, so 5530; the minute fraction is
    // truncated, not rounded, to 4 places.
    const double d = std::trunc(degrees);
    return d * 100 + std::trunc((degrees - d) * 60 * 10000) / 10000;
}

void put(std::string& line, double v)
{
    char buf[48];
    // formatGeneralTo fills buf and returns the number of characters written, which bounds the
    // append; a ';' field separator follows every value.
    line.append(buf, std::size_t(formatGeneralTo(buf, v, ',')));
    line += ';';
}

} // namespace

BenchTrack writeBenchTrack(const QString& path, qint64 points, int measurements, int pointsPerMeasurement)
{
    std::FILE* f = std::fopen(QFile::encodeName(path).constData(), "wb");
    BenchTrack t;
    // If the file cannot be opened the result stays all zeros, so callers see bytes == 0 rather
    // than an error.
    if (!f)
        return t;
    std::fputs("VERSION;C_SPEED;C_PATH;C_AREA;C_LAT;C_LONG;C_HEIGHT;C_UTM_X;C_UTM_Y;C_AZIMUT;C_FREQ;C_DATE;C_TIME;C_QUALITY;"
               "C_WIDTH;C_FILL;C_VCC;C_SQUARE;C_PDOP;\r\n",
               f);
    const double perimeter = 2 * (kFieldWidth + kFieldHeight);
    // Metres per degree of longitude shrink with cos(latitude); at 55.5° this is about 63,050 m.
    const double metresPerLon = 111320 * std::cos(kLat0 * std::numbers::pi / 180);
    double path_ = 0;
    double area = 0;
    std::string line;
    for (qint64 i = 0; i < points; ++i) {
        double x, y, azimut;
        int fill = 0;
        int square = 0;
        // Widened to qint64 before multiplying so large counts cannot overflow int; when
        // measurements is 0 no laps are written and pointsPerMeasurement is never divided by.
        const qint64 boundaryPoints = qint64(measurements) * pointsPerMeasurement;
        if (i < boundaryPoints) {
            // Around the field, one lap per measurement, a little further out each time.
            square = int(i / pointsPerMeasurement) + 1;
            // s is the distance round the 2000 m perimeter; with 4000 points per lap each fix
            // advances 0.5 m, walking the south, east, north and west edges in that order.
            const double s = double(i % pointsPerMeasurement) / pointsPerMeasurement * perimeter;
            // Lap 1 runs 3 m outside the field and lap 2 runs 6 m outside, so successive
            // measurements never coincide.
            const double out = 3.0 * square;
            if (s < kFieldWidth) {
                x = s; y = -out; azimut = 100;
            } else if (s < kFieldWidth + kFieldHeight) {
                x = kFieldWidth + out; y = s - kFieldWidth; azimut = 0;
            } else if (s < 2 * kFieldWidth + kFieldHeight) {
                x = 2 * kFieldWidth + kFieldHeight - s; y = kFieldHeight + out; azimut = 300;
            } else {
                x = -out; y = perimeter - s; azimut = 200;
            }
        } else {
            // Passes up and down the field; spraying off for the last and first metres of each.
            const double along = double(i - boundaryPoints) * kStep;
            const double passLength = kFieldHeight;
            // Example: along = 1000 m gives pass 2 and in = 200 m; pass 2 is even, so it heads
            // north at y = 200.
            const qint64 pass = qint64(along / passLength);
            const double in = std::fmod(along, passLength);
            // Passes step east by the boom width and wrap at the field width, so pass 34 sits at x
            // = 612 mod 600 = 12 m.
            x = std::fmod(double(pass) * kBoom, kFieldWidth);
            const bool north = pass % 2 == 0;
            y = north ? in : passLength - in;
            azimut = north ? 0 : 200;
            // Spraying counts only more than 10 m from either end; each sprayed fix adds 0.667 ×
            // 18 m² to area, kept in hectares.
            fill = (in > 10 && in < passLength - 10) ? 1 : 0;
            area += fill ? kStep * kBoom / 10000 : 0;
        }
        path_ += kStep;
        // Rounded to millimetres so the written projected coordinates carry no float noise.
        const double easting = std::round((kEasting0 + x) * 1000) / 1000;
        const double northing = std::round((kNorthing0 + y) * 1000) / 1000;
        line.clear();
        line += "$GBASE;V4;12;";
        // Running totals are truncated to one decimal as written.
        put(line, std::trunc(path_ * 10) / 10);
        put(line, std::trunc(area * 10) / 10);
        put(line, nmea(kLat0 + y / 111320));
        put(line, nmea(kLon0 + x / metresPerLon));
        // Height cycles from 152.4 to 153.0 with a period of 7 fixes.
        put(line, 152.4 + double(i % 7) / 10);
        put(line, easting);
        put(line, northing);
        put(line, azimut);
        line += "5;150612;";
        char time[32];
        // At 5 fixes a second, i/18000 is hours, i/300 minutes, i/5 seconds and i%5 × 20
        // hundredths; i = 18305 writes 010101,00.
        std::snprintf(time, sizeof time, "%02d%02d%02d,%02d;", int(i / 18000 % 24), int(i / 300 % 60), int(i / 5 % 60), int(i % 5 * 20));
        line += time;
        line += "4;18;";
        line += fill ? "1;0;" : "0;0;";
        line += std::to_string(square);
        line += ";0,9;*00\r\n";
        std::fwrite(line.data(), 1, line.size(), f);
    }
    t.points = points;
    t.measurements = measurements;
    // Taken before fclose; since the file was opened fresh, this is its total size.
    t.bytes = std::ftell(f);
    std::fclose(f);
    return t;
}

namespace {

void writeFileOrExit(const QString& path, const QByteArray& text)
{
    QFile f(path);
    // A short write counts as a failure, as does failing to open.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

} // namespace

BenchTrack writeBenchInstallation(const QString& dir, const QByteArray& serverUrl, qint64 points, int measurements,
                                  int pointsPerMeasurement)
{
    const QDir d(dir);
    // mkpath also creates _base, so both ini files below have their folder.
    if (!d.mkpath(QStringLiteral("_base/0"))) {
        std::fprintf(stderr, "cannot create %s/_base/0\n", qPrintable(dir));
        std::exit(1);
    }
    QByteArray settings = "[Install]\r\nVal=KV\r\nNum=0042\r\n";
    // The [Server] section is written only for a non-empty URL.
    if (!serverUrl.isEmpty())
        settings += "[Server]\r\nUrl=" + serverUrl + "\r\n";
    writeFileOrExit(d.filePath(QStringLiteral("Settings.ini")), settings);
    writeFileOrExit(d.filePath(QStringLiteral("_base/base.ini")),
                    "[Fields]\r\nCount=1\r\nCurrent=0\r\n[0]\r\nName=\xCF\xCE\xCB\xC5 1\r\nDate=11.12.2026\r\nTime=9:05:07\r\n"
                    "EndDate=11.12.2026\r\nEndTime=19:05:07\r\nPloshad=24,3\r\nVisible=true\r\n");
    // The track goes into field 0's folder, the field base.ini marks current.
    return writeBenchTrack(d.filePath(QStringLiteral("_base/0/GBASE.txt")), points, measurements, pointsPerMeasurement);
}

} // namespace kv::bench
