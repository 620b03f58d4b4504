// The modern receiver's factory output (NMEA 4.10) and the USB-like delivery:
// every sentence sound by an independent check, the set and its size, and
// each fix arriving in one piece.
#include "SimTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Whole-string match: std::regex_match fails unless the pattern covers all of v, and the pattern
// is compiled anew on each call.
bool matches(const std::string& v, const char* pattern)
{
    return std::regex_match(v, std::regex(pattern));
}

// What is wrong with one sentence of the modern set, or "".
std::string modernProblem(const std::string& s)
{
    // Shape first: one of five talkers, a three-letter type, at least one field, and two
    // upper-case hex digits after '*', with no '*', '$', CR or LF inside a field; the checksum
    // test then runs on its own.
    if (!matches(s, R"(^\$(GN|GP|GL|GA|GB)[A-Z]{3}(,[^,*$\r\n]*)+\*[0-9A-F]{2}$)") || !simtest::checksumOk(s))
        return "shape or checksum: " + s;
    const std::vector<std::string> f = simtest::fieldsOf(s);
    // f[0] is the address without '$', so "GNRMC" gives talker "GN" and type "RMC".
    const std::string talker = f[0].substr(0, 2), type = f[0].substr(2);
    const char* time = R"(^\d{6}\.\d{2}$)";
    const char* number = R"(^\d+\.\d+$)";
    // Only GSV may carry a per-system talker; every other sentence must use the combined GN.
    if (type != "GSV" && talker != "GN")
        return "talker: " + s;
    if (type == "RMC") {
        // 4.10 adds the navigation status field.
        if (f.size() != 14 || f[13] != "V" || !matches(f[1], time) || !matches(f[3], R"(^\d{4}\.\d+$)"))
            return "RMC: " + s;
    } else if (type == "GGA") {
        if (f.size() != 15 || !matches(f[1], time))
            return "GGA: " + s;
    } else if (type == "GSA") {
        // Nineteen entries with a system ID of 1 to 4 last, which the factory test below counts.
        if (f.size() != 19 || !matches(f[18], "^[1-4]$") || !matches(f[15], number))
            return "GSA: " + s;
    } else if (type == "GSV") {
        if (f.size() < 5)
            return "GSV: " + s;
        // Within this branch `number` is the page number and hides the pattern of the same name;
        // std::stoi throws on a non-numeric header.
        const int total = std::stoi(f[1]), number = std::stoi(f[2]), count = std::stoi(f[3]);
        // Satellites on this page: with count 9, pages 1 and 2 give 4 and page 3 gives 9 - 8 = 1.
        const int here = std::min(4, count - 4 * (number - 1));
        // The satellites, then the signal ID.
        if (number < 1 || number > total || f.size() != 5 + 4 * static_cast<std::size_t>(std::max(here, 0))
            || !matches(f.back(), "^[0-9A-F]$"))
            return "GSV grouping or signal: " + s;
        // Stops before the signal ID; each satellite needs a two-digit ID, elevation up to 90 and
        // azimuth up to 359.
        for (std::size_t i = 4; i + 4 < f.size(); i += 4)
            if (!matches(f[i], R"(^\d{2}$)") || std::stoi(f[i + 1]) > 90 || std::stoi(f[i + 2]) > 359)
                return "GSV satellite: " + s;
    } else if (type == "VTG") {
        // Unit letters must sit after each of the four values.
        if (f.size() != 10 || f[2] != "T" || f[4] != "M" || f[6] != "N" || f[8] != "K" || !matches(f[7], number))
            return "VTG: " + s;
        // Knots times 1.852 give km/h; 0.002 absorbs rounding, e.g. 6.479 kn is 11.999 km/h
        // against a printed 12.000.
        if (std::abs(std::stod(f[5]) * 1.852 - std::stod(f[7])) > 0.002)
            return "VTG speeds: " + s;
    } else if (type == "GLL") {
        if (f.size() != 8 || !matches(f[5], time) || !matches(f[6], "^[AV]$"))
            return "GLL: " + s;
    } else if (type == "GST") {
        if (f.size() != 9 || !matches(f[1], time))
            return "GST: " + s;
        for (std::size_t i = 2; i < 9; ++i)
            if (!matches(f[i], number))
                return "GST: " + s;
    } else if (type == "ZDA") {
        if (f.size() != 7 || !matches(f[1], time) || !matches(f[4], R"(^\d{4}$)"))
            return "ZDA: " + s;
    } else if (type == "GBS") {
        if (f.size() != 11 || !matches(f[1], time))
            return "GBS: " + s;
    } else {
        // Any other type fails, so a new sentence in the set cannot slip through unchecked.
        return "unexpected: " + s;
    }
    return {};
}

}  // namespace

TEST(SimModern, FactorySetOfFourSystemsAboutTwoKilobytesASecond)
{
    const int seconds = 20;
    const auto r = simtest::runSim({"--stdout", "--start-time", "2026-12-11T09:05:07Z", "--sentence-set", "modern",
                                    "--scenario", "straight", "--speed", "12", "--duration", std::to_string(seconds)});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string rest;
    const auto lines = simtest::crlfLines(r.out, &rest);
    EXPECT_EQ(rest, "");
    std::map<std::string, int> seen;
    std::map<std::string, int> gsaSystems;
    std::string previousType;
    for (const std::string& line : lines) {
        EXPECT_EQ(modernProblem(line), "");
        // The key is talker plus type, so GSV pages of each system are counted apart.
        ++seen[line.substr(1, 5)];
        const auto f = simtest::fieldsOf(line);
        if (line.substr(3, 3) == "GSA")
            gsaSystems[f.back()] += 1;
        // Each second's output starts with its RMC.
        if (line.substr(3, 3) == "RMC") {
            // An RMC may follow only GBS or open the output, so each second ends with its GBS.
            EXPECT_TRUE(previousType.empty() || previousType == "GBS") << previousType;
        }
        previousType = line.substr(3, 3);
    }
    for (const char* each : {"GNRMC", "GNVTG", "GNGGA", "GNGLL", "GNGST", "GNZDA", "GNGBS"})
        EXPECT_EQ(seen[each], seconds) << each;
    // Four GSA a second, one per system ID, checked next by the last field.
    EXPECT_EQ(seen["GNGSA"], 4 * seconds);
    for (const char* system : {"1", "2", "3", "4"})
        EXPECT_EQ(gsaSystems[system], seconds) << system;
    // Two signals of each system (a dual-band receiver), so at least two
    // pages each.
    for (const char* gsv : {"GPGSV", "GLGSV", "GAGSV", "GBGSV"})
        EXPECT_GE(seen[gsv], 2 * seconds) << gsv;
    // Bytes per second over the whole run, including GSV pages.
    const double perSecond = static_cast<double>(r.out.size()) / seconds;
    EXPECT_GE(perSecond, 1500);
    EXPECT_LE(perSecond, 4000);
}

TEST(SimModern, UsbDeliveryBringsEachFixInOnePiece)
{
    struct Case {
        std::vector<std::string> delivery;
        double maxSpreadS; // first to last byte of one fix
    } cases[] = {
        {{"--delivery", "usb"}, 0.02},
        {{"--delivery", "usb", "--packet", "64"}, 0.2},
        {{"--baud", "38400"}, 10.0}, // the line: about half a second for 2 KB
    };
    for (const Case& c : cases) {
        simtest::ScratchDir dir;
        const std::string link = dir.file("gps");
        std::vector<std::string> args = {"--pty", link, "--sentence-set", "modern", "--duration", "4"};
        args.insert(args.end(), c.delivery.begin(), c.delivery.end());
        const pid_t pid = simtest::startSim(args, dir.file("out"), dir.file("err"));
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(simtest::waitForPath(link)) << simtest::readFile(dir.file("err"));
        const int fd = simtest::openRaw(link);
        ASSERT_GE(fd, 0);
        // Each read comes with its arrival time, which sets the span bounds below.
        const auto reads = simtest::readChunks(fd, 3.0);
        close(fd);
        simtest::waitExit(pid);
        // Group the bytes by fix: each fix's bytes start with its RMC.
        std::vector<std::pair<double, double>> spans; // first and last byte of each whole fix
        std::string text;
        for (const auto& [when, bytes] : reads) {
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                // Each "$GNRMC" opens a span at this read's time; every later byte stretches the
                // newest span to its read's time.
                if (bytes.compare(i, 6, "$GNRMC") == 0)
                    spans.push_back({when, when});
                if (!spans.empty())
                    spans.back().second = when;
            }
            text += bytes;
        }
        ASSERT_GE(spans.size(), 2u) << c.delivery[0];
        // The first span is skipped by the loop below, since opening the terminal may cut into it.
        spans.pop_back(); // the last may still have been arriving
        double widest = 0;
        for (std::size_t i = 1; i < spans.size(); ++i) // the first may have been torn by the opening
            widest = std::max(widest, spans[i].second - spans[i].first);
        EXPECT_LE(widest, c.maxSpreadS) << c.delivery[0];
        // The line case must also be slow, so a line paced as if by USB would fail here.
        if (c.maxSpreadS > 1) {
            EXPECT_GE(widest, 0.3) << "the line paces about 2 KB at 3840 bytes a second";
        }
        std::string rest;
        // Checking starts at the first whole RMC, and the unterminated tail goes to rest
        // unchecked.
        for (const std::string& line : simtest::crlfLines(text.substr(text.find("$GNRMC")), &rest))
            EXPECT_EQ(modernProblem(line), "");
    }
}
