#pragma once
// The area of one area measurement of the current field: its tagged track
// points, in file order, are the corners of a polygon; the polygon is
// rasterised at 10 or 100 pixels per metre and its pixels are counted. The
// count, cut to 0.1 m² and less 0.74 per cent, is the area shown on the
// information screen and sent with the export. Computed afresh every call.
#include "common/MeasurementNumber.h"
#include "PolygonRaster.h"

#include <QString>
#include <bitset>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace kv::calendar {

struct MetrePoint {
    double x = 0; // easting, metres
    double y = 0; // northing, metres
};

// How far a computation has come; the calendar shows it on its progress
// panel and lets window events run. Every call may be ignored.
class AreaProgress {
public:
    virtual ~AreaProgress() = default;
    virtual void trackLine(std::int64_t /*index*/, std::int64_t /*lines*/) {}
    virtual void rasterStarted(int /*measurement*/, std::int64_t /*rows*/) {}
    virtual void rasterRow(std::int64_t /*row*/) {}
};

// A track line of the measurement whose coordinates are not numbers, or a
// polygon too large to rasterise.
class PolygonAreaError : public std::runtime_error {
public:
    explicit PolygonAreaError(const QString& message);
    QString message() const { return QString::fromStdString(what()); }
};

struct RasterPlan {
    int scale = 100;            // pixels per metre
    std::int64_t width = 0;     // pixels
    std::int64_t height = 0;    // pixels
    std::vector<PixelPoint> vertices;
};

// 10 px/m when the bounding box is larger than 20000 m², else 100.
int rasterScale(double widthMetres, double heightMetres);
// The raster and the vertices cut to its pixels (at least 3 vertices).
RasterPlan planRaster(const std::vector<MetrePoint>& vertices);
// The covered area in m² from the pixel count: cut to 0.1 m², less 0.74 %.
double areaFromCount(std::uint64_t count, int scale);

// m²; 0 with fewer than 3 vertices.
double polygonAreaOf(const std::vector<MetrePoint>& vertices, int measurement = 0, AreaProgress* progress = nullptr);

// The corners of measurement k in a track file: records whose measurement
// token is exactly the decimal text of k ("01" is not 1). Empty when the file
// does not exist.
std::vector<MetrePoint> readMeasurement(const QString& trackPath, int k, AreaProgress* progress = nullptr);

// The measurement numbers that tag at least one record of a track (bit k:
// some record's measurement token is exactly the decimal text of k), in one
// pass. None when the file does not exist.
std::bitset<kMaxMeasurement + 1> measurementsInTrack(const QString& trackPath);

// PolygonArea(k) of the registry's current field, m²; 0 without a track.
double PolygonArea(int k, AreaProgress* progress = nullptr);

} // namespace kv::calendar
