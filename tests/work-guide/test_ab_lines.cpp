// A-B lines: the layout direction, the lines' ends, and the nearest sample.
#include "work/guide/AbLines.h"

#include <gtest/gtest.h>
#include <random>

using namespace kv::work;

namespace {

// A is at the origin. The result is 300 minus the bearing, kept within [0, 400). North (0 bearing)
// gives 300, east gives 200, and north-east (bearing 50) gives 250.
TEST(AbLines, CalcAzimutIsThreeHundredLessTheBearingAndPointsRight)
{
    struct Case {
        PlaneXY b; // from A = (0, 0)
        double expected;
    };
    // az: north 0, east 100, south 200, west 300 (and between).
    const Case cases[] = {
        {{0, 10}, 300},  {{10, 0}, 200}, {{0, -10}, 100}, {{-10, 0}, 0},
        {{10, 10}, 250}, {{10, -10}, 150}, {{-10, -10}, 50}, {{-10, 10}, 350},
    };
    for (const Case& c : cases) {
        const auto ca = CalcAzimut({0, 0}, c.b);
        ASSERT_TRUE(ca);
        EXPECT_NEAR(*ca, c.expected, 1e-9) << c.b.x << "," << c.b.y;
        EXPECT_GE(*ca, 0);
        EXPECT_LT(*ca, 400);
        // Line +1 lies to the right of the way from A to B (cross product < 0).
        const AbLine l = abLine({0, 0}, c.b, *ca, 18, 1);
        const AbLine l0 = abLine({0, 0}, c.b, *ca, 18, 0);
        const double rx = l.S.x - l0.S.x, ry = l.S.y - l0.S.y;
        EXPECT_NEAR(std::hypot(rx, ry), 18, 1e-9);
        EXPECT_LT(c.b.x * ry - c.b.y * rx, 0) << "right of A->B";
    }
    // When A equals B there is no direction, and no value is returned.
    EXPECT_FALSE(CalcAzimut({5, 5}, {5, 5}));
}

TEST(AbLines, LinesRunFiveLengthsBehindAToTwentyBeyondB)
{
    // The line northward is 100 long. Line -100 lies 100 x 18 = 1800 to the west. It starts 5 x
    // 100 behind A at y = 4500 and ends 20 x 100 beyond B at y = 7100.
    const PlaneXY a{1000, 5000}, b{1000, 5100};
    const double ca = *CalcAzimut(a, b);
    const AbLine l = abLine(a, b, ca, 18, -100);
    EXPECT_NEAR(l.S.x, 1000 - 1800, 1e-6);
    EXPECT_NEAR(l.S.y, 4500, 1e-6);
    EXPECT_NEAR(l.E.x, 1000 - 1800, 1e-6);
    EXPECT_NEAR(l.E.y, 5100 + 2000, 1e-6);
}

TEST(AbLines, SamplesAboutOnePerMetreInTheQuadrantsOrder)
{
    // Northward line: whole part of CalcAzimut 300, samples from ymin up.
    const AbLine l{{1000, 4500}, {1000, 7100}};
    const LineSamples s(l, 300);
    ASSERT_EQ(s.count(), 2600);
    EXPECT_DOUBLE_EQ(s.at(1).y, 4501);
    EXPECT_DOUBLE_EQ(s.at(2600).y, 7100);
    EXPECT_DOUBLE_EQ(s.at(1).x, 1000);
    // Quadrant 1: from xmin, from ymax.
    const LineSamples q1(AbLine{{0, 0}, {10, -4}}, 150);
    EXPECT_EQ(q1.count(), 10);
    EXPECT_DOUBLE_EQ(q1.at(1).x, 1);
    EXPECT_DOUBLE_EQ(q1.at(1).y, -0.4);
    // The length sqrt(0.2^2 + 0.4^2) ≈ 0.447 is under half a metre, so there are no samples.
    EXPECT_EQ(LineSamples(AbLine{{3, 3}, {3.2, 3.4}}, 10).count(), 0) << "shorter than half a metre";
}

TEST(AbLines, NearestSampleFromTheProjectionEqualsTheScan)
{
    // A fixed seed makes the 3000 random lines repeatable. Every fifth line is 0.7 long.
    std::mt19937_64 rng(6);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int n = 0; n < 3000; ++n) {
        const PlaneXY a{500000 + u(rng) * 1000, 6150000 + u(rng) * 1000};
        const double len = n % 5 == 0 ? 0.7 : 300 * (u(rng) + 1.01);
        const double dir = u(rng) * M_PI;
        const PlaneXY b{a.x + len * std::sin(dir), a.y + len * std::cos(dir)};
        const auto ca = CalcAzimut(a, b);
        ASSERT_TRUE(ca);
        const AbLine l = abLine(a, b, *ca, 18, int(u(rng) * 100));
        const LineSamples s(l, *ca);
        // Positions near the line, beyond its ends, exactly on samples.
        PlaneXY v{a.x + u(rng) * len * 8, a.y + u(rng) * len * 8};
        // Every third position is moved exactly onto a sample, to test ties on the samples
        // themselves.
        if (n % 3 == 0 && s.count() > 0)
            v = s.at(1 + std::int64_t((u(rng) + 1) / 2 * double(s.count() - 1)));
        const auto plain = s.nearestScan(v);
        const auto fast = s.nearest(v);
        // nearest() must match the full scan exactly, in both index and distance.
        ASSERT_EQ(fast.k, plain.k) << n;
        EXPECT_EQ(fast.distance, plain.distance) << n;
    }
}

TEST(AbLines, PixelOffsetRefusesWhatIsNoPixel)
{
    // With these parameters, a point 10 east of (1000, 5000) lands 320 px along x.
    const MapTransform t = MapTransform::make(32, 0, 1000, 5000);
    EXPECT_TRUE(pixelOffset(t, {1010, 5000}));
    EXPECT_EQ(pixelOffset(t, {1010, 5000})->x, 320);
    // Huge, NaN and hugely negative coordinates give no pixel at all.
    EXPECT_FALSE(pixelOffset(t, {1e300, 5000}));
    EXPECT_FALSE(pixelOffset(t, {std::nan(""), 5000}));
    EXPECT_FALSE(pixelOffset(t, {1000, -1e12}));
}

} // namespace
