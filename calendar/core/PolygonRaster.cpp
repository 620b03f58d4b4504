#include "PolygonRaster.h"

#include <algorithm>
#include <vector>

namespace kv::calendar {
namespace {

std::int64_t floorDiv(std::int64_t a, std::int64_t b) // b > 0
{
    const std::int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

std::int64_t ceilDiv(std::int64_t a, std::int64_t b) // b > 0
{
    return -floorDiv(-a, b);
}

struct Edge {
    PixelPoint a, b;         // in drawing order
    std::int64_t top = 0;    // smallest row the edge touches
    std::int64_t bottom = 0; // largest row the edge touches
};

// The last pixel column left of the crossing of the edge with the row centre
// y + 1/2, that is floor(cx - 1/2): the pixels with x greater than it lie
// right of the crossing. Only for top <= y < bottom of a non-horizontal edge.
std::int64_t crossingColumn(const Edge& e, std::int64_t y)
{
    const PixelPoint& lo = e.a.y < e.b.y ? e.a : e.b;
    const PixelPoint& hi = e.a.y < e.b.y ? e.b : e.a;
    const std::int64_t den = hi.y - lo.y;
    // 2 * cx = num / den
    const std::int64_t num = 2 * lo.x * den + (2 * y + 1 - 2 * lo.y) * (hi.x - lo.x);
    return floorDiv(num - den, 2 * den);
}

// The outline pixels of an edge on row y, as a column range; false when the
// edge has none there.
bool outlineRun(const Edge& e, std::int64_t y, std::int64_t& from, std::int64_t& to)
{
    const std::int64_t dx = e.b.x - e.a.x, dy = e.b.y - e.a.y;
    const std::int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    const std::int64_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    const std::int64_t j = (y - e.a.y) * sy; // step along y from the first vertex
    if (j < 0 || j > ady)
        return false;
    std::int64_t i0, i1; // steps along x
    if (adx >= ady) {
        if (ady == 0) {
            i0 = 0;
            i1 = adx;
        } else {
            // Steps i whose rounded y offset floor((2 i ady + adx) / (2 adx)) is j.
            i0 = std::max<std::int64_t>(0, ceilDiv((2 * j - 1) * adx, 2 * ady));
            i1 = std::min<std::int64_t>(adx, ceilDiv((2 * j + 1) * adx, 2 * ady) - 1);
            if (i0 > i1)
                return false;
        }
    } else {
        i0 = i1 = floorDiv(2 * j * adx + ady, 2 * ady);
    }
    const std::int64_t xa = e.a.x + sx * i0, xb = e.a.x + sx * i1;
    from = std::min(xa, xb);
    to = std::max(xa, xb);
    return true;
}

std::vector<Edge> edgesOf(std::span<const PixelPoint> polygon)
{
    std::vector<Edge> edges;
    edges.reserve(polygon.size());
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        Edge e;
        e.a = polygon[i];
        e.b = polygon[(i + 1) % polygon.size()];
        e.top = std::min(e.a.y, e.b.y);
        e.bottom = std::max(e.a.y, e.b.y);
        edges.push_back(e);
    }
    return edges;
}

struct Span {
    std::int64_t from, to; // inclusive columns
    bool operator<(const Span& o) const { return from < o.from; }
};

} // namespace

std::uint64_t countCoveredPixels(std::span<const PixelPoint> polygon, std::int64_t width, std::int64_t height,
                                 const RowProgress& progress)
{
    std::vector<Edge> edges = edgesOf(polygon);
    std::sort(edges.begin(), edges.end(), [](const Edge& l, const Edge& r) { return l.top < r.top; });

    std::vector<const Edge*> active;
    std::vector<std::int64_t> crossings;
    std::vector<Span> spans;
    std::size_t next = 0;
    std::uint64_t count = 0;

    for (std::int64_t y = 0; y < height; ++y) {
        if (progress && y % 100 == 0)
            progress(y);
        // Edges enter when the row reaches their top and leave after their bottom.
        while (next < edges.size() && edges[next].top <= y)
            active.push_back(&edges[next++]);
        std::erase_if(active, [y](const Edge* e) { return e->bottom < y; });
        if (active.empty())
            continue;

        crossings.clear();
        spans.clear();
        for (const Edge* e : active) {
            if (e->top != e->bottom && y < e->bottom)
                crossings.push_back(crossingColumn(*e, y));
            std::int64_t from, to;
            if (outlineRun(*e, y, from, to))
                spans.push_back({from, to});
        }
        std::sort(crossings.begin(), crossings.end());
        for (std::size_t i = 0; i + 1 < crossings.size(); i += 2)
            if (crossings[i] + 1 <= crossings[i + 1])
                spans.push_back({crossings[i] + 1, crossings[i + 1]});

        // Union of the spans within the raster.
        std::sort(spans.begin(), spans.end());
        std::int64_t covered = 0, runFrom = 0, runTo = -1;
        for (Span s : spans) {
            s.from = std::max<std::int64_t>(s.from, 0);
            s.to = std::min<std::int64_t>(s.to, width - 1);
            if (s.from > s.to)
                continue;
            if (s.from > runTo + 1 || runTo < runFrom) {
                if (runTo >= runFrom)
                    covered += runTo - runFrom + 1;
                runFrom = s.from;
                runTo = s.to;
            } else {
                runTo = std::max(runTo, s.to);
            }
        }
        if (runTo >= runFrom)
            covered += runTo - runFrom + 1;
        count += std::uint64_t(covered);
    }
    return count;
}

std::uint64_t countCoveredPixelsFullRaster(std::span<const PixelPoint> polygon, std::int64_t width,
                                           std::int64_t height)
{
    if (width <= 0 || height <= 0)
        return 0;
    const std::vector<Edge> edges = edgesOf(polygon);
    std::vector<std::uint8_t> raster(std::size_t(width * height), 0);
    auto set = [&](std::int64_t x, std::int64_t y) {
        if (x >= 0 && x < width && y >= 0 && y < height)
            raster[std::size_t(y * width + x)] = 1;
    };

    // Fill: every row against every edge, even-odd between sorted crossings.
    std::vector<std::int64_t> crossings;
    for (std::int64_t y = 0; y < height; ++y) {
        crossings.clear();
        for (const Edge& e : edges)
            if (e.top != e.bottom && e.top <= y && y < e.bottom)
                crossings.push_back(crossingColumn(e, y));
        std::sort(crossings.begin(), crossings.end());
        for (std::size_t i = 0; i + 1 < crossings.size(); i += 2)
            for (std::int64_t x = crossings[i] + 1; x <= crossings[i + 1]; ++x)
                set(x, y);
    }
    // Outline: walk each edge pixel by pixel along its longer axis.
    for (const Edge& e : edges) {
        const std::int64_t dx = e.b.x - e.a.x, dy = e.b.y - e.a.y;
        const std::int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
        const std::int64_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
        if (adx >= ady) {
            for (std::int64_t i = 0; i <= adx; ++i)
                set(e.a.x + sx * i, e.a.y + sy * (adx == 0 ? 0 : floorDiv(2 * i * ady + adx, 2 * adx)));
        } else {
            for (std::int64_t j = 0; j <= ady; ++j)
                set(e.a.x + sx * floorDiv(2 * j * adx + ady, 2 * ady), e.a.y + sy * j);
        }
    }
    // Count row by row, as the pixels would be read back.
    std::uint64_t count = 0;
    for (std::int64_t y = 0; y < height; ++y) {
        const std::uint8_t* row = raster.data() + y * width;
        for (std::int64_t x = 0; x < width; ++x)
            count += row[x];
    }
    return count;
}

} // namespace kv::calendar
