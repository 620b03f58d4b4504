// The pieces of the web side that need no server: thinning a line for the
// zoom shown, and the limit on password guessing with its window.
#include "office/LoginLimiter.h"
#include "office/Simplify.h"

#include <gtest/gtest.h>

#include <cmath>

using kv::office::LonLat;

namespace {

constexpr double kMetreLat = 1.0 / 111195.0; // degrees of latitude in a metre (mean sphere)

// A point x metres east and y north of 55.5 N 37 E.
LonLat at(double x, double y)
{
    return {37.0 + x * kMetreLat / std::cos(55.5 * 3.14159265358979323846 / 180), 55.5 + y * kMetreLat};
}

// Largest distance, metres, of a dropped point from the kept line.
double worstError(const std::vector<LonLat>& line, const std::vector<std::size_t>& kept)
{
    double worst = 0;
    for (std::size_t s = 0; s + 1 < kept.size(); ++s) {
        const LonLat a = line[kept[s]], b = line[kept[s + 1]];
        for (std::size_t i = kept[s] + 1; i < kept[s + 1]; ++i) {
            // In metres, locally.
            const double c = std::cos(55.5 * 3.14159265358979323846 / 180) / kMetreLat;
            const double ax = a.lon * c, ay = a.lat / kMetreLat, bx = b.lon * c, by = b.lat / kMetreLat;
            const double px = line[i].lon * c, py = line[i].lat / kMetreLat;
            const double dx = bx - ax, dy = by - ay;
            const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
            worst = std::max(worst, std::hypot(ax + t * dx - px, ay + t * dy - py));
        }
    }
    return worst;
}

TEST(OfficeDrawing, ThinningKeepsTheShapeWithinTheToleranceAndDropsTheRest)
{
    // Serpentine passes 18 m apart, a point every 0.7 m, with a 3 cm wobble.
    std::vector<LonLat> track;
    for (int pass = 0; pass < 6; ++pass)
        for (int i = 0; i <= 1000; ++i) {
            const double along = pass % 2 ? 700.0 - i * 0.7 : i * 0.7;
            track.push_back(at(along, pass * 18.0 + 0.03 * std::sin(i * 0.9)));
        }
    struct Case {
        double tolerance; // metres
        std::size_t atMost; // points kept
    };
    for (const Case c : {Case{0.5, 40}, Case{0.05, track.size()}, Case{5.0, 40}}) {
        const auto kept = kv::office::simplifiedIndexes(track, c.tolerance);
        ASSERT_GE(kept.size(), 2u);
        EXPECT_EQ(kept.front(), 0u);
        EXPECT_EQ(kept.back(), track.size() - 1);
        EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end()));
        EXPECT_LE(kept.size(), c.atMost) << c.tolerance;
        EXPECT_LE(worstError(track, kept), c.tolerance * 1.001) << c.tolerance;
        // Every turn of the serpentine stays: the passes' ends are kept.
        if (c.tolerance < 9) {
            for (int pass = 0; pass < 6; ++pass) {
                EXPECT_TRUE(std::binary_search(kept.begin(), kept.end(), std::size_t(pass * 1001 + 1000)))
                    << "end of pass " << pass << " at " << c.tolerance;
            }
        }
    }
    // No tolerance: every point.
    EXPECT_EQ(kv::office::simplifiedIndexes(track, 0).size(), track.size());
}

TEST(OfficeDrawing, ASpeedChangeOnAStraightLineIsKeptForTheColours)
{
    std::vector<LonLat> line;
    std::vector<double> speeds;
    for (int i = 0; i <= 100; ++i) {
        line.push_back(at(i * 1.0, 0));
        speeds.push_back(i < 40 ? 12.0 : i < 60 ? 3.0 : 12.4); // a slow stretch in the middle
    }
    const auto plain = kv::office::simplifiedIndexes(line, 0.5);
    EXPECT_EQ(plain.size(), 2u);
    const auto coloured = kv::office::simplifiedIndexes(line, 0.5, &speeds);
    EXPECT_EQ(coloured, (std::vector<std::size_t>{0, 40, 60, 100}));
}

TEST(OfficeDrawing, ExtentIsTheLongerSideInMetres)
{
    const std::vector<LonLat> a{at(0, 0), at(300, 20)}, b{at(-100, 50)};
    EXPECT_NEAR(kv::office::extentMetres({&a, &b}), 400.0, 0.5);
    EXPECT_EQ(kv::office::extentMetres({}), 0.0);
}

TEST(OfficeLoginLimiter, FiveFailuresStopAnAddressOrANameUntilTheWindowPasses)
{
    std::int64_t now = 1000000;
    kv::office::LoginLimiter limiter([&] { return now; });
    using L = kv::office::LoginLimiter;
    for (int i = 0; i < L::kMaxFailures; ++i) {
        EXPECT_EQ(limiter.waitBefore(QStringLiteral("10.0.0.1"), QStringLiteral("anna")), 0) << i;
        limiter.failed(QStringLiteral("10.0.0.1"), QStringLiteral("anna"));
        now += 1000;
    }
    // The address is stopped for any name, the name from any address.
    EXPECT_GT(limiter.waitBefore(QStringLiteral("10.0.0.1"), QStringLiteral("boris")), 0);
    EXPECT_GT(limiter.waitBefore(QStringLiteral("10.0.0.2"), QStringLiteral("anna")), 0);
    EXPECT_EQ(limiter.waitBefore(QStringLiteral("10.0.0.2"), QStringLiteral("boris")), 0);
    // Until the first failure leaves the window.
    const std::int64_t wait = limiter.waitBefore(QStringLiteral("10.0.0.2"), QStringLiteral("anna"));
    EXPECT_EQ(wait, L::kWindowMs - L::kMaxFailures * 1000);
    now += wait;
    EXPECT_EQ(limiter.waitBefore(QStringLiteral("10.0.0.2"), QStringLiteral("anna")), 0);
    // A success clears the name, not the address.
    now -= wait;
    limiter.succeeded(QStringLiteral("anna"));
    EXPECT_EQ(limiter.waitBefore(QStringLiteral("10.0.0.2"), QStringLiteral("anna")), 0);
    EXPECT_GT(limiter.waitBefore(QStringLiteral("10.0.0.1"), QStringLiteral("anna")), 0);
}

TEST(OfficeLoginLimiter, AFloodOfNamesHoldsItsMemoryBounded)
{
    std::int64_t now = 0;
    kv::office::LoginLimiter limiter([&] { return now; });
    using L = kv::office::LoginLimiter;
    for (int i = 0; i < int(L::kMaxKeys) + 2000; ++i, ++now)
        limiter.failed(QStringLiteral("10.0.0.%1").arg(i % 7), QStringLiteral("user%1").arg(i));
    // The addresses still count, however many names came.
    EXPECT_GT(limiter.waitBefore(QStringLiteral("10.0.0.3"), QStringLiteral("someone")), 0);
    EXPECT_LE(limiter.keys(), L::kMaxKeys + 7);
}

} // namespace
