// The program's unpaced output: every sentence sound, the clock and rate
// right, repeatable runs, and its command line.
#include "SimTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace {
// The fixed start time and standard output make runs comparable byte for byte; each test adds its
// own options through with().
const std::vector<std::string> kFixed = {"--stdout", "--start-time", "2026-12-11T09:05:07Z"};

// Returns kFixed followed by the given options, so the fixed ones always come first.
std::vector<std::string> with(std::vector<std::string> more)
{
    std::vector<std::string> args = kFixed;
    args.insert(args.end(), more.begin(), more.end());
    return args;
}
}  // namespace

// The expected counts come from each run's seconds and rate. RMC and GGA go out once per fix, so
// 60 s at rate 5 gives 300 of each. GSA and GSV go out once per second, whatever the rate.
TEST(SimOutput, EverySentencePassesAnIndependentCheck)
{
    struct Run {
        std::vector<std::string> args;
        int seconds, rate;
        bool gn, glonass;
    };
    // The third run uses a southern latitude with GLONASS off, so it checks the hemisphere letters
    // and that no GL sentences appear.
    const Run runs[] = {
        {{"--duration", "120", "--scenario", "serpentine", "--speed", "15"}, 120, 1, false, true},
        {{"--duration", "60", "--rate", "5", "--talker", "GN", "--quality", "4", "--decimals", "6"}, 60, 5, true, true},
        {{"--duration", "30", "--no-glonass", "--lat", "-33.9", "--lon", "-70.6", "--scenario", "straight"}, 30, 1,
         false, false},
    };
    for (const Run& run : runs) {
        const auto r = simtest::runSim(with(run.args));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::string rest;
        // Any trailing text not ended by CR LF is left in rest, which is why rest must be empty.
        const auto lines = simtest::crlfLines(r.out, &rest);
        EXPECT_EQ(rest, "");  // every sentence ends in CR LF
        std::map<std::string, int> seen;
        for (const std::string& line : lines) {
            EXPECT_EQ(simtest::sentenceProblem(line), "");
            // The five characters after '$' are the talker plus the sentence type, such as
            // "GPRMC", and they are the count key.
            ++seen[line.substr(1, 5)];
        }
        const std::string tk = run.gn ? "GN" : "GP";
        EXPECT_EQ(seen[tk + "RMC"], run.seconds * run.rate);
        EXPECT_EQ(seen[tk + "GGA"], run.seconds * run.rate);
        // GSA per system and GSV once per second.
        if (run.gn) {
            // With talker GN, both systems' GSA sentences share the GN talker, giving two per
            // second; with GP they split into GPGSA and GLGSA.
            EXPECT_EQ(seen["GNGSA"], 2 * run.seconds);
        } else {
            EXPECT_EQ(seen["GPGSA"], run.seconds);
            EXPECT_EQ(seen["GLGSA"], run.glonass ? run.seconds : 0);
        }
        // The test only requires at least two GPGSV sentences in each second.
        EXPECT_GE(seen["GPGSV"], 2 * run.seconds);
        // GLGSV appears at all only when GLONASS is on, and always when it is.
        EXPECT_EQ(seen["GLGSV"] > 0, run.glonass);
    }
}

// The run starts two seconds before midnight and lasts 4 s, so half of the fixes fall on the next
// day at every rate.
TEST(SimOutput, ClockAdvancesAtTheRateAndRollsOverTheDate)
{
    for (int rate : {1, 5, 10, 20}) {
        const auto r = simtest::runSim({"--stdout", "--rate", std::to_string(rate), "--duration", "4",
                                        "--start-time", "2026-12-31T23:59:58Z", "--sentences", "RMC,GSV"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::vector<std::pair<std::string, std::string>> rmc;  // time, date
        int gsvFirst = 0;
        for (const std::string& line : simtest::crlfLines(r.out)) {
            const auto f = simtest::fieldsOf(line);
            if (f[0] == "GPRMC")
                rmc.emplace_back(f[1], f[9]);
            // Field 2 is the sentence number within a GSV group, so counting only "1" counts whole
            // skies.
            if (f[0] == "GPGSV" && f[2] == "1")
                ++gsvFirst;
        }
        ASSERT_EQ(rmc.size(), static_cast<std::size_t>(4 * rate));
        EXPECT_EQ(gsvFirst, 4);  // the sky once per second, whatever the rate
        for (std::size_t k = 0; k < rmc.size(); ++k) {
            // Fix k is due at 86398 + k/rate seconds of the day; at rate 5, k = 12 gives 86400.4,
            // which wraps to 0.4 on the next day.
            const double expected = 86398.0 + static_cast<double>(k) / rate;
            const double seconds = expected >= 86400 ? expected - 86400 : expected;
            EXPECT_NEAR(simtest::nmeaSeconds(rmc[k].first), seconds, 1e-6) << rmc[k].first;
            // The date must change exactly when the expected time reaches 86400, not one fix early
            // or late.
            EXPECT_EQ(rmc[k].second, expected >= 86400 ? "010127" : "311226") << rmc[k].first;
        }
    }
}

TEST(SimOutput, SameArgumentsGiveTheSameBytes)
{
    const auto args = with({"--duration", "20", "--scenario", "serpentine", "--rate", "10"});
    const auto a = simtest::runSim(args);
    const auto b = simtest::runSim(args);
    ASSERT_EQ(a.exitCode, 0);
    EXPECT_FALSE(a.out.empty());
    EXPECT_EQ(a.out, b.out);

    // The seed moves the signal strengths, not the positions.
    auto seeded = args;
    seeded.insert(seeded.end(), {"--seed", "99"});
    const auto c = simtest::runSim(seeded);
    EXPECT_NE(a.out, c.out);
    // Joins only the $GPRMC lines; rfind with position 0 is a prefix test.
    auto rmcOnly = [](const std::string& out) {
        std::string s;
        for (const std::string& line : simtest::crlfLines(out))
            if (line.rfind("$GPRMC", 0) == 0)
                s += line;
        return s;
    };
    // The whole outputs differ but their RMC lines match, so the seed changes nothing that RMC
    // carries.
    EXPECT_EQ(rmcOnly(a.out), rmcOnly(c.out));
}

TEST(SimOutput, WritesAFileAsWellAsStandardOutput)
{
    simtest::ScratchDir dir;
    const auto toFile = simtest::runSim({"--output", dir.file("run.nmea"), "--duration", "5", "--start-time",
                                         "2026-12-11T09:05:07Z"});
    // with() supplies the same start time as the file run, so the two outputs must be equal.
    const auto toStdout = simtest::runSim(with({"--duration", "5"}));
    ASSERT_EQ(toFile.exitCode, 0) << toFile.err;
    // With --output, nothing goes to standard output.
    EXPECT_EQ(toFile.out, "");
    EXPECT_EQ(simtest::readFile(dir.file("run.nmea")), toStdout.out);
}

// Every refused command line must exit with 2, name the problem on standard error, point to
// --help, and write nothing to standard output.
TEST(SimOutput, HelpAndBadArguments)
{
    const auto help = simtest::runSim({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("Usage: gnss-sim"), std::string::npos);
    EXPECT_NE(help.out.find("--fault"), std::string::npos);

    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // Each case trips one check, and message only has to appear somewhere in the error text.
    const Case cases[] = {
        {{}, "choose a line"},
        {{"--stdout", "--pty", "/tmp/x", "--duration", "1"}, "only one"},
        {{"--stdout"}, "needs --duration"},
        {{"--stdout", "--duration", "1", "--rate", "7"}, "--rate must be 1, 5, 10 or 20"},
        {{"--stdout", "--duration", "1", "--baud", "1000"}, "--baud must be one of"},
        {{"--stdout", "--duration", "1", "--lat", "north"}, "--lat must be a number"},
        {{"--stdout", "--duration", "1", "--lat", "95"}, "--lat must be a number from -89.9 to 89.9"},
        {{"--stdout", "--duration", "1", "--scenario", "circle"}, "--scenario must be"},
        {{"--stdout", "--duration", "1", "--speed", "12"}, "--speed needs a moving scenario"},
        {{"--stdout", "--duration", "1", "--spacing", "12"}, "for --scenario serpentine"},
        {{"--stdout", "--duration", "1", "--start-time", "11.12.2026"}, "--start-time must look like"},
        {{"--stdout", "--duration", "1", "--fault", "gremlins@3"}, "unknown kind"},
        {{"--stdout", "--duration", "1", "--listen", "/tmp/heard"}, "--listen needs a line"},
        {{"--stdout", "--duration", "1", "--sentences", "RMC,VTG"}, "--sentences takes"},
        {{"--stdout", "--duration", "1", "--talker", "GL"}, "--talker must be GP or GN"},
        {{"--stdout", "--duration", "1", "--decimals", "3"}, "--decimals must be 4 to 8"},
        {{"--stdout", "--duration", "-1"}, "--duration must be a positive number"},
        {{"--stdout", "--duration"}, "--duration needs a value"},
        {{"--stdout", "--duration", "1", "--frobnicate"}, "unknown option \"--frobnicate\""},
        {{"--stdout", "--duration", "1", "--replay", "x.nmea", "--scenario", "straight"}, "takes no scenario"},
        {{"--stdout", "--duration", "1", "--loop"}, "--loop is for --replay"},
    };
    for (const Case& c : cases) {
        const auto r = simtest::runSim(c.args);
        // The expected message labels any failure so the case can be told apart.
        EXPECT_EQ(r.exitCode, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}
