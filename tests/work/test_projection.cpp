/*
 * Checks the plane projection used for track coordinates. projectToPlane turns longitude and
 * latitude in degrees into easting and northing about a given central meridian. It is checked
 * against one worked example, against pinned constants, and against the independent Kruger series
 * over a whole zone. nmeaToDegrees, zoneMeridianFor and AzimuthBetween, which gives directions in
 * gons, are covered by the last two tests.
 */
#include "Kruger.h"

#include "work/core/Projection.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kv::work;
using kv::work::test::Kruger;

TEST(Projection, WorkedExampleOfTheTrackFile)
{
    // 55°30.1234' N, 38°59.8000' E on meridian 39, cut to the millimetre.
    const double lat = nmeaToDegrees(5530.1234);
    const double lon = nmeaToDegrees(3859.8);
    const PlanePoint p = projectToPlane(lon, lat, 39);
    // Truncating to millimetres mirrors the three-decimal cut of the file, so the figures match
    // the example record exactly.
    EXPECT_DOUBLE_EQ(std::trunc(p.easting * 1000) / 1000, 499789.358);
    EXPECT_DOUBLE_EQ(std::trunc(p.northing * 1000) / 1000, 6153123.525);
}

TEST(Projection, ConstantsAreTheOnesTheFilesWereMadeWith)
{
    EXPECT_NEAR(projection::kE2, 0.006694380069978522, 1e-17);
    EXPECT_EQ(projection::kScale, 1.0);
    // The factor is the rounded 0.017453293 and not pi/180, and it is compared exactly; the Kruger
    // call below uses the same factor so both sides project identical angles.
    EXPECT_EQ(projection::kDegToRad, 0.017453293);
}

TEST(Projection, AgreesWithKrugerSeriesAcrossTheZone)
{
    const Kruger kruger;
    const double latitudes[] = {0.5, 10, 30, 45, 55.5, 65, 75, 84};
    // Offsets of 3.5 degrees reach past the 3-degree half-width of a zone, so agreement is also
    // required slightly outside it.
    const double offsets[] = {-3.5, -3, -1, -0.25, 0, 0.5, 2, 3, 3.5};
    for (double lat : latitudes)
        for (double off : offsets) {
            const double lon = 39 + off;
            const PlanePoint p = projectToPlane(lon, lat, 39);
            const PlanePoint q = kruger(lat * 0.017453293, lon * 0.017453293 - 39 * 0.017453293);
            // The classical series truncates the meridian arc at e^6: under a millimetre.
            EXPECT_NEAR(p.easting, q.easting, 0.0015) << lat << " " << off;
            EXPECT_NEAR(p.northing, q.northing, 0.0015) << lat << " " << off;
        }
}

TEST(Projection, CentralMeridianAndZones)
{
    EXPECT_DOUBLE_EQ(nmeaToDegrees(5530.0), 55.5);
    EXPECT_NEAR(nmeaToDegrees(3736.0), 37.6, 1e-12);
    // Zone meridians are 3 + 6k, and a boundary belongs to the zone east of it: 36.0 gives 39
    // while 35.99 gives 33.
    EXPECT_EQ(zoneMeridianFor(37.6), 39);
    EXPECT_EQ(zoneMeridianFor(36.0), 39);
    EXPECT_EQ(zoneMeridianFor(35.99), 33);
    EXPECT_EQ(zoneMeridianFor(0.5), 3);
    const PlanePoint p = projectToPlane(39, 55.5, 39);
    // On the central meridian the easting is exactly 500000.
    EXPECT_EQ(p.easting, 500000.0);
}

TEST(Azimuth, CompassPointsQuadrantsAndIdenticalPoints)
{
    // Y is minus the northing: north is a smaller Y.
    struct Case {
        // gons counts 400 to a full turn, clockwise from north: 100 is east (dx +10), 200 south,
        // 300 west.
        double dx, dy, gons;
    } cases[] = {
        {0, -10, 0},  {10, 0, 100}, {0, 10, 200},  {-10, 0, 300},
        {10, -10, 50}, {10, 10, 150}, {-10, 10, 250}, {-10, -10, 350},
    };
    for (const Case& c : cases) {
        const auto a = AzimuthBetween(1000, 2000, 1000 + c.dx, 2000 + c.dy);
        ASSERT_TRUE(a.has_value());
        EXPECT_NEAR(*a, c.gons, 1e-9) << c.dx << "," << c.dy;
    }
    // Two identical points have no direction, so the result is an empty optional rather than a
    // number.
    EXPECT_FALSE(AzimuthBetween(5, 5, 5, 5).has_value());
    // Just west of north: between 399 and 400 stays there, never 400.
    const auto nearNorth = AzimuthBetween(0, 0, -0.001, -100);
    ASSERT_TRUE(nearNorth.has_value());
    EXPECT_GT(*nearNorth, 399);
    EXPECT_LT(*nearNorth, 400);
}
