#pragma once
// Counting the pixels a polygon covers on a raster, without the raster.
//
// The pixel rule (both counters below follow it exactly):
//  - interior: pixel (x, y) is inside when the horizontal ray from its centre
//    (x + 1/2, y + 1/2) to the left crosses the boundary an odd number of
//    times (even-odd); a crossing exactly at the centre counts as right of it;
//  - outline: every edge, the closing one included, is a one-pixel digital
//    line from its first vertex to its second, both ends included: along the
//    longer axis every pixel, along the other the offset rounded half up;
//  - covered = interior or outline, clipped to the raster.
// Vertices are whole pixels; all arithmetic is exact integer arithmetic.
#include <cstdint>
#include <functional>
#include <span>

namespace kv::calendar {

struct PixelPoint {
    std::int64_t x = 0;
    std::int64_t y = 0;
};

// Called before each row whose number is a multiple of 100.
using RowProgress = std::function<void(std::int64_t row)>;

// Row by row with a scanline filler: per row, the spans of the interior and
// the outline's pixels on that row are merged and counted. Memory grows with
// the number of edges, time with rows and edges; the raster is never made.
std::uint64_t countCoveredPixels(std::span<const PixelPoint> polygon, std::int64_t width, std::int64_t height,
                                 const RowProgress& progress = {});

// The same count from a plain full raster (one byte per pixel) filled by the
// same rule and then counted. The reference the scanline counter is held to;
// it needs width x height bytes.
std::uint64_t countCoveredPixelsFullRaster(std::span<const PixelPoint> polygon, std::int64_t width,
                                           std::int64_t height);

} // namespace kv::calendar
