// The scanline pixel counter against a full raster and against a pixel-by-
// pixel count written independently of both.
#include "calendar/core/PolygonRaster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <vector>

using kv::calendar::countCoveredPixels;
using kv::calendar::countCoveredPixelsFullRaster;
using kv::calendar::PixelPoint;
using Polygon = std::vector<PixelPoint>;

namespace {

// Every pixel asked on its own: its centre against every edge (cross
// products), and the outline drawn with floating-point rounding.
std::uint64_t bruteForce(const Polygon& p, std::int64_t w, std::int64_t h)
{
    // Pixels of each edge, drawn by stepping along its longer axis and rounding the other half up;
    // e.g. (0,0)->(4,2) gives (0,0),(1,1),(2,1),(3,2),(4,2).
    std::set<std::pair<std::int64_t, std::int64_t>> outline;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const PixelPoint a = p[i], b = p[(i + 1) % p.size()];
        const std::int64_t dx = b.x - a.x, dy = b.y - a.y;
        // n is the number of steps; a repeated corner makes an edge of length zero, giving n == 0
        // and a single pixel.
        const std::int64_t n = std::max(std::llabs(dx), std::llabs(dy));
        for (std::int64_t t = 0; t <= n; ++t) {
            if (std::llabs(dx) >= std::llabs(dy)) {
                // Only this branch can see n == 0, since the other one runs only when |dy| > |dx|
                // >= 0.
                const double off = n == 0 ? 0 : std::floor(double(t) * double(std::llabs(dy)) / double(n) + 0.5);
                outline.insert({a.x + (dx < 0 ? -t : t), a.y + (dy < 0 ? -1 : 1) * std::int64_t(off)});
            } else {
                const double off = std::floor(double(t) * double(std::llabs(dx)) / double(n) + 0.5);
                outline.insert({a.x + (dx < 0 ? -1 : 1) * std::int64_t(off), a.y + (dy < 0 ? -t : t)});
            }
        }
    }
    std::uint64_t count = 0;
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x) {
            // Outline pixels count whatever the parity, so a line or a single point with no area
            // still covers pixels.
            if (outline.count({x, y})) {
                ++count;
                continue;
            }
            int crossings = 0;
            for (std::size_t i = 0; i < p.size(); ++i) {
                PixelPoint lo = p[i], hi = p[(i + 1) % p.size()];
                // A horizontal edge cannot cross the row of centres, which lies half a pixel off
                // any integer y.
                if (lo.y == hi.y)
                    continue;
                if (lo.y > hi.y)
                    std::swap(lo, hi);
                // Corners have integer y and centres sit at y + 0.5, so this half-open test is the
                // same as the centre's row lying strictly between the edge's ends.
                if (!(lo.y <= y && y < hi.y))
                    continue;
                // Crossing strictly left of the centre (2x+1, 2y+1)/2.
                const std::int64_t cross = (hi.y - lo.y) * (2 * x + 1 - 2 * lo.x) - (hi.x - lo.x) * (2 * y + 1 - 2 * lo.y);
                // In doubled coordinates the centre is (2x+1, 2y+1), so the cross product stays
                // integer; with lo below hi it is positive when the edge passes left of the
                // centre, e.g. edge (0,0)-(0,4) and pixel (1,1) give 4*3 = 12.
                crossings += cross > 0;
            }
            // Even-odd rule: an odd number of crossings to the left means inside.
            count += crossings % 2;
        }
    return count;
}

TEST(PolygonRaster, SquareWithCornersOnPixelsCoversItsOutlineToo)
{
    const Polygon square{{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}};
    // Corners at 0 and 1000 both lie on the outline, so each side covers 1001 pixels.
    EXPECT_EQ(countCoveredPixels(square, 1001, 1001), 1001u * 1001u);
    EXPECT_EQ(countCoveredPixelsFullRaster(square, 1001, 1001), 1001u * 1001u);
    // Either direction of travel gives the same pixels.
    const Polygon reversed{{0, 1000}, {1000, 1000}, {1000, 0}, {0, 0}};
    EXPECT_EQ(countCoveredPixels(reversed, 1001, 1001), 1001u * 1001u);
}

TEST(PolygonRaster, SmallShapesCountedByHand)
{
    struct Case {
        const char* what;
        Polygon p;
        std::int64_t w, h;
        std::uint64_t expected;
    } cases[] = {
        // Rows of 5, 4, 3, 2, 1 pixels.
        {"right triangle", {{0, 0}, {4, 0}, {0, 4}}, 5, 5, 15},
        {"one pixel", {{2, 2}, {2, 2}, {2, 2}}, 5, 5, 1},
        {"a line there and back", {{0, 0}, {6, 0}, {0, 0}}, 7, 1, 7},
        {"a diagonal line", {{0, 0}, {3, 3}, {0, 0}}, 4, 4, 4},
        {"clipped to the raster", {{0, 0}, {9, 0}, {9, 9}, {0, 9}}, 5, 5, 25},
        {"empty raster", {{0, 0}, {4, 0}, {0, 4}}, 0, 0, 0},
    };
    // Each case is checked against the scanline counter, the full raster and the independent
    // count.
    for (const Case& c : cases) {
        EXPECT_EQ(countCoveredPixels(c.p, c.w, c.h), c.expected) << c.what;
        EXPECT_EQ(countCoveredPixelsFullRaster(c.p, c.w, c.h), c.expected) << c.what;
        EXPECT_EQ(bruteForce(c.p, c.w, c.h), c.expected) << c.what;
    }
}

TEST(PolygonRaster, EvenOddLeavesTheCentreOfAStarOpen)
{
    // A pentagram: its inner pentagon is crossed twice, so it stays empty.
    const Polygon star{{50, 0}, {79, 90}, {2, 35}, {98, 35}, {21, 90}};
    // The expected count comes from bruteForce, so both counters must agree with it pixel for
    // pixel.
    EXPECT_EQ(countCoveredPixels(star, 100, 100), bruteForce(star, 100, 100));
    EXPECT_EQ(countCoveredPixelsFullRaster(star, 100, 100), bruteForce(star, 100, 100));
    // One pixel of the raster at a time: move the star so that pixel is (0, 0).
    auto coveredAt = [&](std::int64_t x, std::int64_t y) {
        // Shifting every corner by (-x, -y) puts the chosen pixel at (0, 0) of a 1x1 raster, so
        // the count is 1 exactly when that pixel is covered.
        Polygon moved = star;
        for (PixelPoint& v : moved) {
            v.x -= x;
            v.y -= y;
        }
        return countCoveredPixels(moved, 1, 1);
    };
    EXPECT_EQ(coveredAt(50, 55), 0u); // the centre
    EXPECT_EQ(coveredAt(50, 20), 1u); // inside the top point
    EXPECT_EQ(coveredAt(5, 80), 0u);  // outside
}

TEST(PolygonRaster, ScanlineEqualsFullRasterOnManyRandomPolygons)
{
    std::mt19937 rng(20260611);
    for (int round = 0; round < 3000; ++round) {
        // side runs from 4 to 40; the raster can be up to four pixels larger than that on each
        // axis.
        const int side = 4 + int(rng() % 37);
        const std::int64_t w = 1 + std::int64_t(rng() % unsigned(side + 4));
        const std::int64_t h = 1 + std::int64_t(rng() % unsigned(side + 4));
        Polygon p(3 + rng() % 10);
        for (PixelPoint& v : p) {
            // Some corners outside the raster, so clipping is exercised too.
            v.x = std::int64_t(rng() % unsigned(side + 3)) - 1;
            v.y = std::int64_t(rng() % unsigned(side + 3)) - 1;
        }
        if (round % 5 == 0) // many repeated and axis-parallel corners
            for (PixelPoint& v : p) {
                // C++ remainder keeps the sign, so 7 becomes 4 and -1 becomes 0: nearby corners
                // collapse onto each other and many edges become horizontal or vertical.
                v.x -= v.x % 4;
                v.y -= v.y % 3;
            }
        const std::uint64_t expected = bruteForce(p, w, h);
        // ASSERT stops the loop at the first mismatch, and the round number names the polygon that
        // failed.
        ASSERT_EQ(countCoveredPixels(p, w, h), expected) << "round " << round;
        ASSERT_EQ(countCoveredPixelsFullRaster(p, w, h), expected) << "round " << round;
    }
}

TEST(PolygonRaster, ProgressComesBeforeEveryHundredthRow)
{
    const Polygon square{{0, 0}, {300, 0}, {300, 1000}, {0, 1000}};
    std::vector<std::int64_t> rows;
    countCoveredPixels(square, 301, 1001, [&](std::int64_t r) { rows.push_back(r); });
    // 1001 rows give eleven calls, at row 0 and at every multiple of 100 up to the last row, 1000.
    EXPECT_EQ(rows, (std::vector<std::int64_t>{0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}));
}

} // namespace
