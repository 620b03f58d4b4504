// Motion: the positions and speeds the simulator sends against the geodesy,
// checked with an independent inverse solution.
#include "Scenario.h"
#include "SimTestSupport.h"

#include <gtest/gtest.h>

using namespace kv::sim;

TEST(SimMotion, StraightDriveAgreesWithGeodesyToACentimetre)
{
    struct Case {
        double lat, lon, speedKmh, heading;
    };
    const Case cases[] = {
        {55.5, 37.6, 12.5, 37.0},      // the default field
        {-33.9, -70.6, 25.0, 200.0},   // southern and western hemispheres
        {0.0005, 179.9995, 30.0, 45.0} // over the equator and the date line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lat << " " << c.lon << " heading " << c.heading);
        const auto r = simtest::runSim({"--stdout", "--scenario", "straight", "--lat", std::to_string(c.lat), "--lon",
                                        std::to_string(c.lon), "--speed", std::to_string(c.speedKmh), "--heading",
                                        std::to_string(c.heading), "--decimals", "7", "--rate", "10", "--duration",
                                        "60", "--start-time", "2026-12-11T09:05:07Z", "--sentences", "RMC,GGA"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const double v = c.speedKmh / 3.6;
        const double t0 = simtest::nmeaSeconds("090507.00");
        int rmcs = 0;
        std::string lastRmcPosition;
        for (const std::string& line : simtest::crlfLines(r.out)) {
            const auto f = simtest::fieldsOf(line);
            if (f[0] == "GPGGA") {
                // The GGA of a fix carries the same position as its RMC.
                EXPECT_EQ(f[2] + f[3] + f[4] + f[5], lastRmcPosition);
                continue;
            }
            ++rmcs;
            lastRmcPosition = f[3] + f[4] + f[5] + f[6];
            double t = simtest::nmeaSeconds(f[1]) - t0;
            const double lat = simtest::nmeaDegrees(f[3], f[4]), lon = simtest::nmeaDegrees(f[5], f[6]);
            EXPECT_NEAR(std::stod(f[7]) * 1852.0 / 3600.0, v, 0.0005 * 1852.0 / 3600.0);  // knots, 3 decimals
            if (t == 0) {
                EXPECT_NEAR(lat, c.lat, 1e-9);
                EXPECT_NEAR(lon, c.lon, 1e-9);
                continue;
            }
            const auto inv = simtest::vincentyInverse(c.lat, c.lon, lat, lon);
            EXPECT_NEAR(inv.distanceM, v * t, 0.01) << line;
            // Off the line by less than a centimetre.
            EXPECT_LT(std::fabs(std::sin(simtest::angleDiff(inv.azimuth1Deg, c.heading) * std::numbers::pi / 180.0)) *
                          inv.distanceM,
                      0.01)
                << line;
            // The course is the geodesic's azimuth where the vehicle is (two decimals).
            if (inv.distanceM > 50) {
                EXPECT_NEAR(simtest::angleDiff(std::stod(f[8]), inv.azimuth2Deg), 0.0, 0.006) << line;
            }
        }
        EXPECT_EQ(rmcs, 600);
    }
}

TEST(SimMotion, SerpentineCoversTheFieldPassByPass)
{
    const GeoPoint start{55.5, 37.6};
    const double length = 100.0, spacing = 18.0, heading = 30.0, speedKmh = 10.0, v = speedKmh / 3.6;
    const Scenario s = Scenario::serpentine(start, speedKmh, heading, length, 36.0, spacing);
    ASSERT_EQ(s.passCount(), 3);
    const double turn = std::numbers::pi * spacing / 2;
    ASSERT_NEAR(s.pathLengthM(), 3 * length + 2 * turn, 1e-9);
    const double end = s.pathLengthM() / v;

    // Field frame from the independent inverse: along the heading and across to the right.
    auto frame = [&](const GeoPoint& p) {
        const auto inv = simtest::vincentyInverse(start.latDeg, start.lonDeg, p.latDeg, p.lonDeg);
        const double a = simtest::angleDiff(inv.azimuth1Deg, heading) * std::numbers::pi / 180.0;
        return std::pair{inv.distanceM * std::cos(a), inv.distanceM * std::sin(a)};
    };

    const double dt = 0.1;
    MotionState prev = s.at(0);
    for (double t = dt; t < end + 5; t += dt) {
        const MotionState m = s.at(t);
        const auto step = simtest::vincentyInverse(prev.position.latDeg, prev.position.lonDeg, m.position.latDeg,
                                                   m.position.lonDeg);
        const double d = v * t;  // path driven
        if (t < end - 1e-9) {
            // Steady speed along passes and turns alike: no jump at a joint.
            EXPECT_NEAR(step.distanceM, v * dt, 0.01) << t;
            EXPECT_DOUBLE_EQ(m.speedMps, v);
        } else if (t > end + dt) {
            EXPECT_LT(step.distanceM, 1e-6) << t;  // standing at the end
            EXPECT_EQ(m.speedMps, 0.0);
        }
        const auto [along, across] = frame(m.position);
        const int leg = static_cast<int>(d / (length + turn));
        const double inLeg = d - leg * (length + turn);
        if (inLeg <= length || leg >= 2) {
            // On pass `leg`: inside the field, on its line.
            EXPECT_NEAR(across, std::min(leg, 2) * spacing, 0.01) << t;
            EXPECT_GE(along, -0.01) << t;
            EXPECT_LE(along, length + 0.01) << t;
            const double expectedCourse = leg % 2 ? heading + 180 : heading;
            EXPECT_NEAR(simtest::angleDiff(m.courseDeg, expectedCourse), 0.0, 0.01) << t;
        } else {
            // In the headland beyond the end that the pass ran to.
            const bool far = leg % 2 == 0;
            EXPECT_TRUE(far ? along >= length - 0.01 : along <= 0.01) << t << " " << along;
            EXPECT_LE(std::fabs(far ? along - length : along), spacing / 2 + 0.01) << t;
            EXPECT_GE(across, leg * spacing - 0.01);
            EXPECT_LE(across, (leg + 1) * spacing + 0.01);
        }
        prev = m;
    }

    // Halfway round a turn the vehicle is half a spacing out in the headland,
    // midway between the passes, driving across.
    const MotionState mid = s.at((length + turn / 2) / v);
    const auto [along, across] = frame(mid.position);
    EXPECT_NEAR(along, length + spacing / 2, 0.01);
    EXPECT_NEAR(across, spacing / 2, 0.01);
    EXPECT_NEAR(simtest::angleDiff(mid.courseDeg, heading + 90), 0.0, 0.01);

    // Adjacent passes are one spacing apart on the ground.
    const MotionState p0 = s.at(length / 2 / v);
    const MotionState p1 = s.at((length + turn + length / 2) / v);
    EXPECT_NEAR(simtest::vincentyInverse(p0.position.latDeg, p0.position.lonDeg, p1.position.latDeg,
                                         p1.position.lonDeg)
                    .distanceM,
                spacing, 0.01);
}

TEST(SimMotion, StandingStillReportsNoSpeed)
{
    const auto r = simtest::runSim({"--stdout", "--duration", "3", "--lat", "55.75", "--lon", "37.25",
                                    "--start-time", "2026-12-11T09:05:07Z", "--sentences", "RMC"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto lines = simtest::crlfLines(r.out);
    ASSERT_EQ(lines.size(), 3u);
    for (const std::string& line : lines) {
        const auto f = simtest::fieldsOf(line);
        EXPECT_EQ(f[3] + f[4] + f[5] + f[6], "5545.0000N03715.0000E");
        EXPECT_EQ(f[7], "0.000");
    }
}
