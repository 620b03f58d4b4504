/*
 * Computes the area of one measurement of the current field. readMeasurement collects the UTM
 * points whose SQUARE field is exactly k. planRaster shifts them onto a bounded grid of 10 or 100
 * pixels per metre, and countCoveredPixels counts the pixels the polygon covers. areaFromCount
 * turns that count into square metres. measurementsInTrack lists the tagged numbers in one pass,
 * and the optional AreaProgress is told of each track line and raster row.
 */
#include "PolygonArea.h"

#include "CalendarPaths.h"
#include "FieldRegistry.h"
#include "TrackText.h"
#include "common/NumberForm.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

namespace kv::calendar {
namespace {

// A raster side beyond 100 km at 10 px/m is no field but a damaged track
// line (a digit lost or doubled in a coordinate); counting its rows would
// hold the screen for minutes, where a raster that size could never have
// been allocated. No real field comes near.
constexpr double kMaxRasterSide = 1000000.0; // pixels

} // namespace

PolygonAreaError::PolygonAreaError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

// A bounding box of 100 × 150 m (15000 m²) gets 100 px/m; one of 200 × 150 m gets 10.
int rasterScale(double widthMetres, double heightMetres)
{
    return widthMetres * heightMetres > 20000 ? 10 : 100;
}

RasterPlan planRaster(const std::vector<MetrePoint>& vertices)
{
    RasterPlan plan;
    // vertices must not be empty; polygonAreaOf calls this only with three or more.
    double minX = vertices.front().x, maxX = minX, minY = vertices.front().y, maxY = minY;
    for (const MetrePoint& p : vertices) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    plan.scale = rasterScale(maxX - minX, maxY - minY);
    const double s = plan.scale;
    // A width of 12.34 m at 100 px/m gives 1234 + 1 = 1235 pixels.
    const double w = std::trunc((maxX - minX) * s) + 1;
    const double h = std::trunc((maxY - minY) * s) + 1;
    // Written as a negated test so that a NaN size also throws.
    if (!(w <= kMaxRasterSide && h <= kMaxRasterSide))
        throw PolygonAreaError(QStringLiteral("Полигон слишком велик для расчета площади: %1 x %2 м")
                                   .arg(formatGeneral(maxX - minX), formatGeneral(maxY - minY)));
    plan.width = std::int64_t(w);
    plan.height = std::int64_t(h);
    plan.vertices.reserve(vertices.size());
    for (const MetrePoint& p : vertices)
        plan.vertices.push_back({std::int64_t(std::trunc(s * p.x - s * minX)), std::int64_t(std::trunc(s * p.y - s * minY))});
    return plan;
}

double areaFromCount(std::uint64_t count, int scale)
{
    // A pixel is 0.01 m² at 10 px/m and 0.0001 m² at 100 px/m; both cuts
    // keep whole tenths of a square metre.
    const double a = scale == 10 ? double(count / 10) / 10 : double(count / 1000) / 10;
    // Then 0.74 % is taken off: 1234.5 becomes about 1225.36.
    return a - a * 74 / 100 / 100;
}

double polygonAreaOf(const std::vector<MetrePoint>& vertices, int measurement, AreaProgress* progress)
{
    // Fewer than three points enclose nothing, and no progress is reported then.
    if (vertices.size() < 3)
        return 0;
    const RasterPlan plan = planRaster(vertices);
    if (progress)
        progress->rasterStarted(measurement, plan.height);
    RowProgress rows;
    if (progress)
        rows = [progress](std::int64_t row) { progress->rasterRow(row); };
    const std::uint64_t count = countCoveredPixels(plan.vertices, plan.width, plan.height, rows);
    return areaFromCount(count, plan.scale);
}

std::vector<MetrePoint> readMeasurement(const QString& trackPath, int k, AreaProgress* progress)
{
    std::vector<MetrePoint> vertices;
    std::int64_t lines = 0;
    // The extra counting pass runs only with progress, so trackLine can report a total; the file
    // is then read twice.
    if (progress) {
        TrackLineReader counting(trackPath);
        std::string_view line;
        while (counting.next(line))
            ++lines;
    }

    TrackLineReader in(trackPath);
    const QByteArray wanted = QByteArray::number(k);
    const std::string_view wantedView(wanted.constData(), std::size_t(wanted.size()));
    std::string_view line;
    for (std::int64_t at = 0; in.next(line); ++at) {
        if (at == 0)
            continue; // the header
        if (progress)
            progress->trackLine(at, lines);
        // The records the export takes, no more: a torn last record is no corner.
        const std::string_view t = trimmed(line);
        // SQUARE must match k's decimal spelling exactly, so "07" is not measurement 7.
        if (!isTrackRecord(t, in.terminated()) || recordField(t, field::SQUARE) != wantedView)
            continue;
        const auto x = readReal(recordField(t, field::UTM_X));
        const auto y = readReal(recordField(t, field::UTM_Y));
        if (!x || !y)
            throw PolygonAreaError(QStringLiteral("Не удалось прочитать координаты точки измерения %1 в строке %2 трека %3")
                                       .arg(k)
                                       .arg(at + 1)
                                       .arg(trackPath));
        vertices.push_back({*x, *y});
    }
    return vertices;
}

std::bitset<kMaxMeasurement + 1> measurementsInTrack(const QString& trackPath)
{
    std::bitset<kMaxMeasurement + 1> found;
    TrackLineReader in(trackPath);
    std::string_view line;
    for (bool header = true; in.next(line); header = false) {
        const std::string_view t = trimmed(line);
        if (header || !isTrackRecord(t, in.terminated()))
            continue;
        if (const int k = measurementTaggedBy(recordField(t, field::SQUARE)))
            found.set(std::size_t(k));
    }
    return found;
}

double PolygonArea(int k, AreaProgress* progress)
{
    // The current field is read again on every call, so a change of Current between measurements
    // is seen.
    const int n = FieldRegistry().currentNumber();
    const std::vector<MetrePoint> vertices = readMeasurement(trackPath(n), k, progress);
    return polygonAreaOf(vertices, k, progress);
}

} // namespace kv::calendar
