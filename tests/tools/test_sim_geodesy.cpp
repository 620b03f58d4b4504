// The simulator's direct geodesic problem against an independent inverse
// solution and against closed forms on the meridian and the equator.
#include "Geodesy.h"
#include "SimTestSupport.h"

#include <gtest/gtest.h>

using kv::sim::geodesicDirect;
using kv::sim::GeoPoint;

TEST(SimGeodesy, DirectAgreesWithIndependentInverse)
{
    struct Case {
        double lat, lon, azimuth, distance;
    };
    const Case cases[] = {
        {55.5, 37.6, 0.0, 0.01},     {55.5, 37.6, 37.0, 1.0},      {55.5, 37.6, 90.0, 250.0},
        {55.5, 37.6, 180.0, 1234.5}, {55.5, 37.6, 271.3, 5000.0},  {0.0, 0.0, 45.0, 100000.0},
        {-33.9, -70.6, 200.0, 1500.0}, {80.0, 170.0, 10.0, 50000.0}, {30.0, 179.99, 90.0, 3000.0},
        {-45.0, 10.0, 135.0, 1.0e6},  {10.0, -20.0, 300.0, 8.0e6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lat << " " << c.lon << " az " << c.azimuth << " s " << c.distance);
        const auto r = geodesicDirect({c.lat, c.lon}, c.azimuth, c.distance);
        const auto inv = simtest::vincentyInverse(c.lat, c.lon, r.point.latDeg, r.point.lonDeg);
        EXPECT_NEAR(inv.distanceM, c.distance, 1e-4);  // a tenth of a millimetre
        // Cross-track error of the azimuth over the whole distance below a millimetre.
        EXPECT_LT(std::fabs(simtest::angleDiff(inv.azimuth1Deg, c.azimuth)) * std::numbers::pi / 180.0 * c.distance,
                  1e-3);
        EXPECT_NEAR(simtest::angleDiff(inv.azimuth2Deg, r.azimuthDeg), 0.0, 1e-6);
        EXPECT_GT(r.point.lonDeg, -180.0);
        EXPECT_LE(r.point.lonDeg, 180.0);
    }
}

TEST(SimGeodesy, MeridianAndEquatorMatchClosedForms)
{
    // Along the equator a geodesic is the circle of radius a.
    const auto east = geodesicDirect({0.0, 10.0}, 90.0, 111319.49079327357 * 3);
    EXPECT_NEAR(east.point.latDeg, 0.0, 1e-12);
    EXPECT_NEAR(east.point.lonDeg, 13.0, 1e-9);

    // Along a meridian the distance is the meridian arc, integrated here
    // numerically (Simpson) from the radius of curvature.
    const double a = 6378137.0, f = 1 / 298.257223563, e2 = f * (2 - f);
    auto arc = [&](double latDeg) {
        const int n = 20000;
        const double phi = latDeg * std::numbers::pi / 180.0, h = phi / n;
        auto m = [&](double p) { return a * (1 - e2) / std::pow(1 - e2 * std::sin(p) * std::sin(p), 1.5); };
        double s = m(0) + m(phi);
        for (int i = 1; i < n; ++i)
            s += (i % 2 ? 4 : 2) * m(i * h);
        return s * h / 3;
    };
    for (double s : {1000.0, 110574.0, 6.1e6}) {
        const auto north = geodesicDirect({0.0, 37.6}, 0.0, s);
        EXPECT_NEAR(arc(north.point.latDeg), s, 1e-4) << s;
        EXPECT_NEAR(north.point.lonDeg, 37.6, 1e-12);
    }
    const auto pole = geodesicDirect({0.0, 0.0}, 0.0, arc(90.0));
    EXPECT_NEAR(pole.point.latDeg, 90.0, 1e-8);
}

TEST(SimGeodesy, NegativeDistanceGoesBackAlongTheSameLine)
{
    const GeoPoint p{55.5, 37.6};
    const auto back = geodesicDirect(p, 37.0, -500.0);
    const auto reverse = geodesicDirect(p, 217.0, 500.0);
    EXPECT_NEAR(back.point.latDeg, reverse.point.latDeg, 1e-12);
    EXPECT_NEAR(back.point.lonDeg, reverse.point.lonDeg, 1e-12);
    // Driving forward from there on the arrival azimuth comes back to p.
    const auto again = geodesicDirect(back.point, back.azimuthDeg, 500.0);
    EXPECT_NEAR(again.point.latDeg, p.latDeg, 1e-11);
    EXPECT_NEAR(again.point.lonDeg, p.lonDeg, 1e-11);
}
