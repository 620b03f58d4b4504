// Replay of recorded logs: grouping into fixes, pacing by the log's own
// clock or a rate, looping, and lines sent exactly as recorded.
#include "Replay.h"
#include "SimTestSupport.h"

#include <gtest/gtest.h>

using kv::sim::ReplaySource;

namespace {

// 10 Hz around midnight, with satellite lines in between, a line before the
// first time field and a sentence whose checksum is wrong on purpose.
const std::vector<std::string> kLog = {
    "$GPTXT,01,01,02,recorded on a test bench*00",
    "$GPRMC,235959.80,A,5530.0000,N,03736.0000,E,0.0,0.0,311226,,,A*00",
    "$GPGGA,235959.80,5530.0000,N,03736.0000,E,1,08,0.9,150.0,M,14.0,M,,*00",
    "$GPGSV,1,1,01,01,45,090,40*00",
    "$GPRMC,235959.90,A,5530.0000,N,03736.0000,E,0.0,0.0,311226,,,A*00",
    "$GPRMC,000000.00,A,5530.0000,N,03736.0000,E,0.0,0.0,010127,,,A*00",
    "$GPGGA,000000.00,5530.0000,N,03736.0000,E,1,08,0.9,150.0,M,14.0,M,,*00",
    "$GPRMC,000000.10,A,5530.0000,N,03736.0000,E,0.0,0.0,010127,,,A*00",
};

}  // namespace

TEST(SimReplay, GroupsFixesAndFollowsTheLogClockOverMidnight)
{
    ReplaySource own(kLog, 0.0, false);
    ASSERT_EQ(own.fixCount(), 4u);
    std::vector<std::pair<double, std::size_t>> got;
    while (auto e = own.next())
        got.emplace_back(e->offsetS, e->sentences.size());
    ASSERT_EQ(got.size(), 4u);
    const double offsets[] = {0.0, 0.1, 0.2, 0.3};
    const std::size_t sizes[] = {4, 1, 2, 1};  // the first fix takes the line before it
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(got[i].first, offsets[i], 1e-9) << i;
        EXPECT_EQ(got[i].second, sizes[i]) << i;
    }

    // At a given rate, and looping: the second pass follows one interval after the first.
    ReplaySource looped(kLog, 2.0, true);
    for (int i = 0; i < 10; ++i) {
        const auto e = looped.next();
        ASSERT_TRUE(e);
        EXPECT_NEAR(e->offsetS, i * 0.5, 1e-9) << i;
        if (i % 4 == 0) {
            EXPECT_EQ(e->sentences.front(), kLog[0]) << i;  // each pass starts at the top
        }
    }

    // Without any time field each line is a fix of its own.
    ReplaySource untimed({"$PXXX,1*00", "$PXXX,2*00", "$PXXX,3*00"}, 0.0, false);
    EXPECT_EQ(untimed.fixCount(), 3u);
    EXPECT_NEAR(untimed.next()->offsetS, 0.0, 1e-9);
    EXPECT_NEAR(untimed.next()->offsetS, 1.0, 1e-9);
}

TEST(SimReplay, ProgramSendsTheLinesAsRecorded)
{
    simtest::ScratchDir dir;
    // Recorded with bare LF line ends and a blank line: sent with CR LF, blank skipped.
    std::string recorded;
    for (const std::string& l : kLog)
        recorded += l + "\n";
    recorded += "\n";
    simtest::writeFile(dir.file("bench.nmea"), recorded);

    std::string expected;
    for (const std::string& l : kLog)
        expected += l + "\r\n";
    const auto once = simtest::runSim({"--stdout", "--replay", dir.file("bench.nmea")});
    ASSERT_EQ(once.exitCode, 0) << once.err;
    EXPECT_EQ(once.out, expected);

    // Looping for 0.65 s of the log's clock: a pass lasts 0.4 s (fixes at 0,
    // 0.1, 0.2, 0.3 and one interval), so the second pass gets out its fixes
    // at 0.4, 0.5 and 0.6.
    const auto looped =
        simtest::runSim({"--stdout", "--replay", dir.file("bench.nmea"), "--loop", "--duration", "0.65"});
    ASSERT_EQ(looped.exitCode, 0) << looped.err;
    std::string firstFixes;
    for (int i = 0; i < 7; ++i)  // fixes 0, 1, 2 of the log: lines 0..6
        firstFixes += kLog[static_cast<std::size_t>(i)] + "\r\n";
    EXPECT_EQ(looped.out, expected + firstFixes);

    const auto missing = simtest::runSim({"--stdout", "--replay", dir.file("nothing.nmea")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("cannot read the log"), std::string::npos);
    simtest::writeFile(dir.file("empty.nmea"), "\r\n\r\n");
    const auto empty = simtest::runSim({"--stdout", "--replay", dir.file("empty.nmea")});
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_NE(empty.err.find("holds no sentence"), std::string::npos);
}

TEST(SimReplay, ALoopDrivesBackToTheStartWithTheClockGoingOn)
{
    // A recorded straight run of 20 fixes at 36 km/h eastwards, over midnight.
    simtest::ScratchDir dir;
    const auto rec = simtest::runSim({"--stdout", "--scenario", "straight", "--speed", "36", "--heading", "90",
                                      "--duration", "20", "--start-time", "2026-12-31T23:59:50Z", "--sentences",
                                      "RMC,GGA", "--decimals", "6"});
    ASSERT_EQ(rec.exitCode, 0) << rec.err;
    simtest::writeFile(dir.file("run.nmea"), rec.out);
    const std::vector<std::string> logLines = simtest::crlfLines(rec.out);

    // Two and a half loops: 20 fixes, 18 on the way back (190 m in 10 m steps), 20, 18, 20.
    const auto r = simtest::runSim({"--stdout", "--replay", dir.file("run.nmea"), "--loop", "--duration", "96"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = simtest::crlfLines(r.out);
    ASSERT_EQ(lines.size(), 96u * 2);

    // The first pass is the log itself.
    for (std::size_t i = 0; i < logLines.size(); ++i)
        EXPECT_EQ(lines[i], logLines[i]) << i;

    double prevTime = -1, prevLat = 0, prevLon = 0;
    std::string prevDate;
    int back = 0;
    for (std::size_t i = 0; i < lines.size(); i += 2) {
        const std::string& rmc = lines[i];
        const std::string& gga = lines[i + 1];
        EXPECT_EQ(simtest::sentenceProblem(rmc), "") << rmc;
        EXPECT_EQ(simtest::sentenceProblem(gga), "") << gga;
        const auto f = simtest::fieldsOf(rmc);
        const auto g = simtest::fieldsOf(gga);
        ASSERT_EQ(f[0], "GPRMC") << i;
        ASSERT_EQ(g[0], "GPGGA") << i;
        EXPECT_EQ(f[1], g[1]);  // one fix: one time
        // One second after the other, the day changing with the clock.
        double t = simtest::nmeaSeconds(f[1]) + (f[9] == "010127" ? 86400 : 0);
        if (f[9] == "020127")
            t += 2 * 86400;
        if (prevTime >= 0) {
            EXPECT_NEAR(t, prevTime + 1, 1e-9) << rmc;
        }
        prevTime = t;
        EXPECT_TRUE(f[9] == "311226" || f[9] == "010127") << rmc;
        prevDate = f[9];
        // Steps of one second at 36 km/h, never a jump.
        const double lat = simtest::nmeaDegrees(f[3], f[4]), lon = simtest::nmeaDegrees(f[5], f[6]);
        if (i > 0) {
            const double step = simtest::vincentyInverse(prevLat, prevLon, lat, lon).distanceM;
            EXPECT_NEAR(step, 10.0, 0.05) << rmc;
        }
        prevLat = lat;
        prevLon = lon;
        if (f[8] == "270.00")
            ++back;
    }
    EXPECT_EQ(back, 2 * 18);
    // A looped pass is the log with its clock moved on: the positions as recorded.
    const std::size_t second = 2 * (20 + 18);
    for (std::size_t i = 0; i < logLines.size(); ++i) {
        auto a = simtest::fieldsOf(lines[second + i]), b = simtest::fieldsOf(logLines[i]);
        a[1] = b[1] = "";
        if (a[0] == "GPRMC")
            a[9] = b[9] = "";
        EXPECT_EQ(a, b) << i;
    }
}
