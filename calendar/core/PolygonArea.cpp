#include "PolygonArea.h"

#include "CalendarPaths.h"
#include "FieldRegistry.h"
#include "common/NumberForm.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

namespace kv::calendar {
namespace {

// Track tokens, counted from 0 at "$GBASE".
constexpr int kTokenEasting = 8;
constexpr int kTokenNorthing = 9;
constexpr int kTokenSquare = 18;

// A raster side beyond 100 km at 10 px/m is no field but a damaged track
// line (a digit lost or doubled in a coordinate); counting its rows would
// hold the screen for minutes, where a raster that size could never have
// been allocated. No real field comes near.
constexpr double kMaxRasterSide = 1000000.0; // pixels

// Calls onLine for every line of the file (CR LF or LF ends, a last line
// without an end included), reading in blocks so a long track needs no more
// memory than one block and one line.
template <typename OnLine>
void forEachLine(QFile& file, OnLine&& onLine)
{
    std::string pending;
    char block[65536];
    for (;;) {
        const qint64 n = file.read(block, sizeof block);
        if (n <= 0)
            break;
        std::size_t from = 0;
        for (std::size_t i = 0; i < std::size_t(n); ++i) {
            if (block[i] != '\n')
                continue;
            std::string_view line;
            if (pending.empty()) {
                line = std::string_view(block + from, i - from);
            } else {
                pending.append(block + from, i - from);
                line = pending;
            }
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            onLine(line);
            pending.clear();
            from = i + 1;
        }
        pending.append(block + from, std::size_t(n) - from);
    }
    if (!pending.empty()) {
        std::string_view line = pending;
        if (line.back() == '\r')
            line.remove_suffix(1);
        onLine(line);
    }
}

std::string_view token(std::string_view line, int index)
{
    std::size_t from = 0;
    for (int t = 0; t < index; ++t) {
        const std::size_t semi = line.find(';', from);
        if (semi == std::string_view::npos)
            return {};
        from = semi + 1;
    }
    const std::size_t semi = line.find(';', from);
    return line.substr(from, semi == std::string_view::npos ? std::string_view::npos : semi - from);
}

} // namespace

PolygonAreaError::PolygonAreaError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

int rasterScale(double widthMetres, double heightMetres)
{
    return widthMetres * heightMetres > 20000 ? 10 : 100;
}

RasterPlan planRaster(const std::vector<MetrePoint>& vertices)
{
    RasterPlan plan;
    double minX = vertices.front().x, maxX = minX, minY = vertices.front().y, maxY = minY;
    for (const MetrePoint& p : vertices) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    plan.scale = rasterScale(maxX - minX, maxY - minY);
    const double s = plan.scale;
    const double w = std::trunc((maxX - minX) * s) + 1;
    const double h = std::trunc((maxY - minY) * s) + 1;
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
    return a - a * 74 / 100 / 100;
}

double polygonAreaOf(const std::vector<MetrePoint>& vertices, int measurement, AreaProgress* progress)
{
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
    QFile file(trackPath);
    if (!file.open(QIODevice::ReadOnly))
        return vertices;

    std::int64_t lines = 0;
    if (progress) {
        forEachLine(file, [&](std::string_view) { ++lines; });
        file.close();
        if (!file.open(QIODevice::ReadOnly))
            return vertices;
    }

    const QByteArray wanted = QByteArray::number(k);
    const std::string_view wantedView(wanted.constData(), std::size_t(wanted.size()));
    std::int64_t index = 0;
    forEachLine(file, [&](std::string_view line) {
        const std::int64_t at = index++;
        if (at == 0)
            return; // the header
        if (progress)
            progress->trackLine(at, lines);
        if (line.empty() || line.front() != '$' || token(line, kTokenSquare) != wantedView)
            return;
        const auto x = parseReal(token(line, kTokenEasting));
        const auto y = parseReal(token(line, kTokenNorthing));
        if (!x || !y)
            throw PolygonAreaError(QStringLiteral("Не удалось прочитать координаты точки измерения %1 в строке %2 трека %3")
                                       .arg(k)
                                       .arg(at + 1)
                                       .arg(trackPath));
        vertices.push_back({*x, *y});
    });
    return vertices;
}

std::bitset<kMaxMeasurement + 1> measurementsInTrack(const QString& trackPath)
{
    std::bitset<kMaxMeasurement + 1> found;
    QFile file(trackPath);
    if (!file.open(QIODevice::ReadOnly))
        return found;
    bool header = true;
    forEachLine(file, [&](std::string_view line) {
        if (std::exchange(header, false) || line.empty() || line.front() != '$')
            return;
        if (const int k = measurementTaggedBy(token(line, kTokenSquare)))
            found.set(std::size_t(k));
    });
    return found;
}

double PolygonArea(int k, AreaProgress* progress)
{
    const int n = FieldRegistry().currentNumber();
    const std::vector<MetrePoint> vertices = readMeasurement(trackPath(n), k, progress);
    return polygonAreaOf(vertices, k, progress);
}

} // namespace kv::calendar
