// Speed profiles and fix-quality plans: what the program sends, read back with
// the independent parser and inverse geodesic problem.
#include "Profile.h"
#include "SimTestSupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace kv::sim;

namespace {

struct SentFix {
    double t = 0;        // s since the start
    double speedKmh = 0;
    double lat = 0, lon = 0;
    bool valid = true;   // RMC status A
    int quality = -1;    // from the GGA of the same fix
};

std::vector<SentFix> fixesOf(const std::string& out)
{
    std::vector<SentFix> fixes;
    const double t0 = simtest::nmeaSeconds("090000.00");
    for (const std::string& line : simtest::crlfLines(out)) {
        EXPECT_EQ(simtest::sentenceProblem(line), "") << line;
        const auto f = simtest::fieldsOf(line);
        if (f[0] == "GPRMC")
            fixes.push_back({simtest::nmeaSeconds(f[1]) - t0, std::stod(f[7]) * 1.852, simtest::nmeaDegrees(f[3], f[4]),
                             simtest::nmeaDegrees(f[5], f[6]), f[2] == "A", -1});
        else if (f[0] == "GPGGA" && !fixes.empty())
            fixes.back().quality = std::stoi(f[6]);
    }
    return fixes;
}

std::vector<std::string> serpentine(const std::string& seed)
{
    return {"--stdout", "--scenario", "serpentine", "--field-length", "120", "--spacing", "18", "--speed-range",
            "4-16", "--turn-speed", "6", "--seed", seed, "--rate", "5", "--duration", "300", "--decimals", "8",
            "--start-time", "2026-12-11T09:00:00Z", "--sentences", "RMC,GGA"};
}

}  // namespace

TEST(SimProfile, SpeedVariesWithinTheRangeSlowsInTurnsAndMatchesTheDistanceDriven)
{
    const auto r = simtest::runSim(serpentine("7"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<SentFix> fixes = fixesOf(r.out);
    ASSERT_EQ(fixes.size(), 1500u);

    const double lo = 4, hi = 16, span = hi - lo;
    double slowUntil = -1, fastUntil = -1;  // when the first slow and fast stretch showed
    for (std::size_t i = 0; i < fixes.size(); ++i) {
        const SentFix& f = fixes[i];
        EXPECT_GE(f.speedKmh, lo - 0.01) << f.t;
        EXPECT_LE(f.speedKmh, hi + 0.01) << f.t;
        if (slowUntil < 0 && f.speedKmh < lo + 0.2 * span + 0.01 && f.speedKmh > 0)
            slowUntil = f.t;
        if (fastUntil < 0 && f.speedKmh > hi - 0.2 * span - 0.01)
            fastUntil = f.t;
        if (i == 0)
            continue;
        // The position moves by what the reported speeds drive in 0.2 s: no
        // jumps, no speed that the motion does not show.
        const SentFix& p = fixes[i - 1];
        const double stepM = simtest::vincentyInverse(p.lat, p.lon, f.lat, f.lon).distanceM;
        EXPECT_NEAR(stepM, (p.speedKmh + f.speedKmh) / 2 / 3.6 * 0.2, 0.01) << f.t;
    }
    // Both ends of the range within the first two minutes.
    EXPECT_GE(slowUntil, 0);
    EXPECT_LT(slowUntil, 120);
    EXPECT_GE(fastUntil, 0);
    EXPECT_LT(fastUntil, 120);

    // In the headland turns (the course sweeps round before and after the
    // fix) never above the turn speed.
    const auto again = simtest::runSim(serpentine("7"));
    std::vector<std::pair<double, double>> rmc;  // course, km/h
    for (const std::string& line : simtest::crlfLines(again.out)) {
        const auto f = simtest::fieldsOf(line);
        if (f[0] == "GPRMC")
            rmc.emplace_back(std::stod(f[8]), std::stod(f[7]) * 1.852);
    }
    int turnFixes = 0;
    for (std::size_t i = 1; i + 1 < rmc.size(); ++i) {
        if (std::fabs(simtest::angleDiff(rmc[i].first, rmc[i - 1].first)) > 1.0 &&
            std::fabs(simtest::angleDiff(rmc[i + 1].first, rmc[i].first)) > 1.0) {
            ++turnFixes;
            EXPECT_LE(rmc[i].second, 6.01) << i;
        }
    }
    EXPECT_GT(turnFixes, 20);

    // The same seed drives the same way; another seed does not.
    EXPECT_EQ(again.out, r.out);
    const auto other = simtest::runSim(serpentine("8"));
    ASSERT_EQ(other.exitCode, 0);
    EXPECT_NE(other.out, r.out);
}

TEST(SimProfile, QualityPlanGoesFromAutonomousToRtkAndLosesTheFix)
{
    const auto r = simtest::runSim({"--stdout", "--scenario", "straight", "--quality-plan", "rtk", "--duration", "100",
                                    "--start-time", "2026-12-11T09:00:00Z", "--seed", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The quality of each second, and whether GSA said 3D or no fix then.
    std::map<int, int> quality;
    std::map<int, std::string> gsaMode;
    int second = -1;
    for (const std::string& line : simtest::crlfLines(r.out)) {
        const auto f = simtest::fieldsOf(line);
        if (f[0] == "GPRMC") {
            second = int(simtest::nmeaSeconds(f[1]) - simtest::nmeaSeconds("090000.00") + 0.5);
        } else if (f[0] == "GPGGA") {
            quality[second] = std::stoi(f[6]);
            // A lost fix still goes forward in time and position.
            EXPECT_FALSE(f[2].empty()) << line;
        } else if (f[0] == "GPGSA") {
            gsaMode[second] = f[2];
        }
    }
    const std::vector<std::pair<int, int>> expected = {{0, 1}, {19, 1}, {20, 5}, {39, 5}, {40, 4}, {74, 4},
                                                       {75, 0}, {84, 0}, {85, 4}, {99, 4}};
    for (const auto& [s, q] : expected) {
        EXPECT_EQ(quality[s], q) << "at " << s << " s";
        EXPECT_EQ(gsaMode[s], q == 0 ? "1" : "3") << "at " << s << " s";
    }
    const std::vector<SentFix> fixes = fixesOf(r.out);
    for (const SentFix& f : fixes)
        EXPECT_EQ(f.valid, f.quality != 0) << f.t;
}

TEST(SimProfile, BadRangesAndPlansAreRefused)
{
    const std::vector<std::vector<std::string>> bad = {
        {"--speed-range", "10"},        {"--speed-range", "12-8"},      {"--speed-range", "0-8"},
        {"--speed-range", "4-x"},       {"--quality-plan", "5:1"},      {"--quality-plan", "0:1,10:9"},
        {"--quality-plan", "0:1,10:4,10:5"}, {"--quality-plan", "0:1,"}, {"--turn-speed", "5"},
    };
    for (const auto& extra : bad) {
        std::vector<std::string> args = {"--stdout", "--duration", "5", "--scenario", "straight"};
        args.insert(args.end(), extra.begin(), extra.end());
        const auto r = simtest::runSim(args);
        EXPECT_EQ(r.exitCode, 2) << extra[0] << " " << extra[1];
        EXPECT_NE(r.err.find(extra[0]), std::string::npos) << r.err;
    }
}
