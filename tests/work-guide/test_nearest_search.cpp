// Guidance mode 1: the indexed search against the plain scan over the whole
// track, on random tracks and positions, ties included.
#include "work/guide/NearestSearch.h"

#include <gtest/gtest.h>
#include <random>

using namespace kv::work;

namespace {

GuidanceTarget scan(const TrackStore& track, std::size_t n, const MapTransform& t, double x, double y)
{
    GuidanceTarget g;
    nearestSprayedScan(track, n, t, x, y, g);
    return g;
}

void expectSame(const GuidanceTarget& plain, const GuidanceTarget& fast, const std::string& where)
{
    if (plain.MinLine < NearestSearch::kReach) {
        // Bit for bit: the same point and the same distance.
        EXPECT_EQ(fast.MinLine, plain.MinLine) << where;
        EXPECT_EQ(fast.NearestX, plain.NearestX) << where;
        EXPECT_EQ(fast.NearestY, plain.NearestY) << where;
    } else {
        EXPECT_GE(fast.MinLine, NearestSearch::kReach) << where << " (shown as ---)";
    }
}

TEST(NearestSearch, SameTargetAsTheFullScanOnRandomTracks)
{
    std::mt19937_64 rng(20261212);
    std::uniform_real_distribution<double> unit(0, 1);
    int shown = 0, ties = 0;
    for (int trackNo = 0; trackNo < 60; ++trackNo) {
        TrackStore track;
        const std::size_t n = 50 + std::size_t(unit(rng) * 3000);
        track.reset(n + 10);
        // Points on a coarse grid (many at equal distances from a grid
        // position), around block borders, some not sprayed, some repeated.
        const double ox = 499700 + std::floor(unit(rng) * 200), oy = 6150000 + std::floor(unit(rng) * 200);
        const double span = trackNo % 3 == 0 ? 60 : 400;
        const double grid = trackNo % 2 == 0 ? 0.5 : 0.001;
        for (std::size_t i = 0; i < n; ++i) {
            TGBASE& p = track.at(i);
            if (i > 0 && unit(rng) < 0.05) {
                p = track[i - 1 - std::size_t(unit(rng) * double(i - 1))];
                continue;
            }
            p.X = ox + std::round(unit(rng) * span / grid) * grid;
            p.Y = oy + std::round(unit(rng) * span / grid) * grid;
            p.LeftX = p.RightX = p.X;
            p.LeftY = p.RightY = p.Y;
            p.FillOn = unit(rng) < 0.8;
        }
        NearestSearch search;
        // The track grows between redraws, as it does while driving.
        for (std::size_t count = n / 2; count <= n; count += n / 4 + 1) {
            for (int k = 0; k < 40; ++k) {
                const std::size_t ref = std::size_t(unit(rng) * double(count));
                const double x = k % 4 == 0 ? track[ref].X : ox + std::round(unit(rng) * (span + 200) / grid) * grid - 100;
                const double y = k % 4 == 0 ? track[ref].Y + 0.5 : oy + std::round(unit(rng) * (span + 200) / grid) * grid - 100;
                const MapTransform t = MapTransform::make(std::pow(2.0, k % 6), unit(rng) * 400, x, y);
                const GuidanceTarget plain = scan(track, count, t, x, y);
                GuidanceTarget fast;
                search.search(track, count, t, x, y, fast);
                expectSame(plain, fast, "track " + std::to_string(trackNo) + " count " + std::to_string(count));
                if (plain.MinLine < 100)
                    ++shown;
                // A tie: another candidate at exactly the same distance.
                int equal = 0;
                for (std::size_t i = 0; i + 1 < count; ++i) {
                    const TGBASE& p = track[i];
                    const double dx = x - p.X, dy = y - p.Y;
                    if (p.FillOn && t.MapToScreenY(p.X, p.Y) < 0 && std::sqrt(dx * dx + dy * dy) == plain.MinLine)
                        ++equal;
                }
                if (equal > 1)
                    ++ties;
            }
        }
    }
    // The cases that matter were there.
    EXPECT_GT(shown, 1000);
    EXPECT_GT(ties, 50);
}

TEST(NearestSearch, TieKeepsTheFirstPointAndTheRulesForCandidates)
{
    TrackStore track;
    track.reset(10);
    auto put = [&](std::size_t i, double x, double y, bool fill) {
        TGBASE& p = track.at(i);
        p.X = x;
        p.Y = y;
        p.FillOn = fill;
    };
    // Vehicle at (1000, 5000) facing north: ahead means a larger northing.
    put(0, 998, 5002, false);  // nearest, but not sprayed
    put(1, 1006, 5008, true);  // 10 m, right
    put(2, 994, 5008, true);   // 10 m, left: a tie, comes later
    put(3, 1000, 4990, true);  // behind
    put(4, 1000, 5001, true);  // the newest point: never a candidate
    const MapTransform t = MapTransform::make(4, 0, 1000, 5000);
    NearestSearch s;
    GuidanceTarget g;
    s.search(track, 5, t, 1000, 5000, g);
    EXPECT_EQ(g.MinLine, 10);
    EXPECT_EQ(g.NearestX, 1006);
    const GuidanceTarget plain = scan(track, 5, t, 1000, 5000);
    EXPECT_EQ(plain.NearestX, 1006);

    // Facing south the same points lie behind; the one at 4990 is ahead.
    const MapTransform south = MapTransform::make(4, 200, 1000, 5000);
    GuidanceTarget g2;
    s.search(track, 5, south, 1000, 5000, g2);
    EXPECT_EQ(g2.MinLine, 10);
    EXPECT_EQ(g2.NearestY, 4990);

    // Fewer points than before (another field read): the index starts again.
    GuidanceTarget g3;
    s.search(track, 2, t, 1000, 5000, g3);
    EXPECT_EQ(g3.MinLine, GuidanceTarget::kNone);
}

TEST(NearestSearch, PositionsTheBlocksCannotHoldFallBackToTheScan)
{
    TrackStore track;
    track.reset(4);
    for (std::size_t i = 0; i < 3; ++i) {
        TGBASE& p = track.at(i);
        p.X = 2e13 + double(i);
        p.Y = 2e13 + 10;
        p.FillOn = true;
    }
    track.at(1).X = std::nan("");
    const MapTransform t = MapTransform::make(4, 0, 2e13, 2e13);
    NearestSearch s;
    GuidanceTarget g;
    s.search(track, 4, t, 2e13, 2e13, g);
    const GuidanceTarget plain = scan(track, 4, t, 2e13, 2e13);
    EXPECT_EQ(g.MinLine, plain.MinLine);
    EXPECT_EQ(g.NearestX, plain.NearestX);
    EXPECT_LT(g.MinLine, 100);
}

} // namespace
