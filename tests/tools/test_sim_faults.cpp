// Faults on demand: a schedule gives exactly the faults asked for, random
// faults repeat with the seed, and bad fault texts are refused.
#include "Faults.h"
#include "Sentences.h"
#include "SimTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace kv::sim;

namespace {

std::string hhmmss(int offsetS)  // time field of a fix offsetS after 09:05:07
{
    const int t = 9 * 3600 + 5 * 60 + 7 + offsetS;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d%02d%02d.00", t / 3600, t / 60 % 60, t % 60);
    return buf;
}

}  // namespace

TEST(SimFaults, ScheduleProducesExactlyTheFaultsAskedFor)
{
    simtest::ScratchDir dir;
    const auto r = simtest::runSim(
        {"--stdout", "--duration", "24", "--start-time", "2026-12-11T09:05:07Z", "--sentences", "RMC,GGA",
         "--fault-log", dir.file("faults.log"), "--fault", "badsum@2", "--fault", "lowercase@4", "--fault",
         "nocrlf@6", "--fault", "long=48@8", "--fault", "noise=40@10", "--fault", "nofix@12+2", "--fault", "empty@15",
         "--fault", "silence@17+3", "--fault", "split@21"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string& out = r.out;

    // Where each fix's RMC starts; the silence leaves out 17, 18 and 19.
    std::map<int, std::size_t> rmcAt;
    for (int s = 0; s < 24; ++s) {
        const auto pos = out.find("$GPRMC," + hhmmss(s));
        if (pos != std::string::npos)
            rmcAt[s] = pos;
        EXPECT_EQ(pos == std::string::npos, s >= 17 && s <= 19) << s;
    }

    // Noise: exactly 40 bytes between the end of fix 9 and the RMC of fix 10.
    const std::size_t ggaEnd9 = out.find("\r\n", out.find("$GPGGA," + hhmmss(9))) + 2;
    EXPECT_EQ(rmcAt[10] - ggaEnd9, 40u);

    // No CR LF after the RMC of fix 6: its GGA follows straight on.
    const std::size_t rmcStar6 = out.find('*', rmcAt[6]);
    EXPECT_EQ(out.substr(rmcStar6 + 3, 7), "$GPGGA,");

    // Every other sentence of the run, cut at CR LF (the noise and the
    // joined pair aside), classified by an independent checksum test.
    std::string clean = out;
    clean.erase(ggaEnd9, 40);
    std::vector<std::string> sentences;
    for (const std::string& line : simtest::crlfLines(clean)) {
        const auto joined = line.find("$GPGGA", 1);
        if (joined != std::string::npos) {
            sentences.push_back(line.substr(0, joined));
            sentences.push_back(line.substr(joined));
        } else {
            sentences.push_back(line);
        }
    }
    ASSERT_EQ(sentences.size(), 2u * 21);
    std::vector<std::string> wrong, lower;
    for (const std::string& s : sentences) {
        if (simtest::checksumOk(s))
            continue;
        std::string upper = s;
        for (std::size_t i = s.rfind('*') + 1; i < s.size(); ++i)
            upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i])));
        (simtest::checksumOk(upper) && upper != s ? lower : wrong).push_back(s);
    }
    ASSERT_EQ(wrong.size(), 1u);
    EXPECT_EQ(wrong[0].rfind("$GPRMC," + hhmmss(2), 0), 0u);
    ASSERT_EQ(lower.size(), 1u);
    EXPECT_GE(simtest::fieldsOf(lower[0])[1], hhmmss(4));  // the first sentence from 4 s on with a hex letter

    for (const std::string& s : sentences) {
        const auto f = simtest::fieldsOf(s);
        const int t = static_cast<int>(simtest::nmeaSeconds(f[1]) - simtest::nmeaSeconds(hhmmss(0)) + 0.5);
        const bool rmc = f[0] == "GPRMC";
        SCOPED_TRACE(s);
        // Over-long: fix 8's RMC has 48 fields after its address, checksum right.
        if (rmc && t == 8) {
            EXPECT_EQ(f.size(), 49u);
            EXPECT_TRUE(simtest::checksumOk(s));
        } else if (s != wrong[0] && s != lower[0]) {
            EXPECT_EQ(simtest::sentenceProblem(s), "");
        }
        // No fix at 12 and 13 only.
        const bool noFix = t == 12 || t == 13;
        EXPECT_EQ(rmc ? f[2] : f[6], rmc ? (noFix ? "V" : "A") : (noFix ? "0" : "1"));
        // Empty position at 15 only.
        EXPECT_EQ((rmc ? f[3] : f[2]).empty(), t == 15);
        EXPECT_EQ((rmc ? f[5] : f[4]).empty(), t == 15);
    }

    // The log names each fault once, at its fix; the split shows only there
    // when the output is not a line.
    std::vector<std::string> log;  // "time kind" of each line
    std::istringstream logText(simtest::readFile(dir.file("faults.log")));
    for (std::string line; std::getline(logText, line);)
        log.push_back(line.substr(0, line.find(' ', line.find(' ') + 1)));
    const std::vector<std::string> expected = {"2.000 badsum", "4.000 lowercase", "6.000 nocrlf", "8.000 long",
                                               "10.000 noise", "12.000 nofix",   "13.000 nofix",  "15.000 empty",
                                               "17.000 silence", "21.000 split"};
    EXPECT_EQ(log.size(), expected.size());
    for (const std::string& e : expected) {
        if (e == "4.000 lowercase") {
            // Passed on when fix 4 had no checksum with a letter.
            bool found = false;
            for (const std::string& l : log)
                found = found || l.find(" lowercase") != std::string::npos;
            EXPECT_TRUE(found);
            continue;
        }
        EXPECT_NE(std::find(log.begin(), log.end(), e), log.end()) << e;
    }
}

TEST(SimFaults, RandomFaultsRepeatWithTheSeed)
{
    simtest::ScratchDir dir;
    auto run = [&](const char* seed, const std::string& log) {
        return simtest::runSim({"--stdout", "--duration", "200", "--start-time", "2026-12-11T09:05:07Z",
                                "--sentences", "RMC", "--seed", seed, "--fault", "badsum@random:0.2", "--fault",
                                "nofix@random:0.1", "--fault-log", log});
    };
    const auto a = run("7", dir.file("a.log"));
    const auto b = run("7", dir.file("b.log"));
    const auto c = run("8", dir.file("c.log"));
    ASSERT_EQ(a.exitCode, 0) << a.err;
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(simtest::readFile(dir.file("a.log")), simtest::readFile(dir.file("b.log")));
    EXPECT_NE(a.out, c.out);

    // What the log says is what the stream shows.
    const std::string log = simtest::readFile(dir.file("a.log"));
    std::set<std::string> badLogged, noFixLogged, badSeen, noFixSeen;
    std::istringstream in(log);
    for (std::string when, kind, rest; in >> when >> kind && std::getline(in, rest);)
        (kind == "badsum" ? badLogged : noFixLogged).insert(when);
    const auto lines = simtest::crlfLines(a.out);
    ASSERT_EQ(lines.size(), 200u);
    for (const std::string& line : lines) {
        const auto f = simtest::fieldsOf(line);
        char when[32];
        std::snprintf(when, sizeof when, "%.3f", simtest::nmeaSeconds(f[1]) - simtest::nmeaSeconds(hhmmss(0)));
        if (!simtest::checksumOk(line))
            badSeen.insert(when);
        if (f[2] == "V")
            noFixSeen.insert(when);
    }
    EXPECT_EQ(badSeen, badLogged);
    EXPECT_EQ(noFixSeen, noFixLogged);
    // About 40 and 20 of 200; far outside chance otherwise.
    EXPECT_GT(badSeen.size(), 15u);
    EXPECT_LT(badSeen.size(), 70u);
    EXPECT_GT(noFixSeen.size(), 3u);
    EXPECT_LT(noFixSeen.size(), 45u);
}

TEST(SimFaults, SplitAndLowerCaseAtTheLineLevel)
{
    Epoch e;
    e.sentences = {finishSentence("GPRMC,090507.00,A"), finishSentence("GPGGA,090507.00")};
    const std::string whole = e.sentences[0] + "\r\n" + e.sentences[1] + "\r\n";

    FaultInjector split({*parseFaultSpec("split=250@0", nullptr)}, 3);
    const auto chunks = split.apply(e);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].pauseBeforeMs, 0);
    EXPECT_EQ(chunks[1].pauseBeforeMs, 250);
    EXPECT_EQ(chunks[0].bytes + chunks[1].bytes, whole);
    EXPECT_LT(chunks[0].bytes.size(), e.sentences[0].size() + 2);  // the cut is inside the RMC
    EXPECT_EQ(split.apply(e).size(), 1u);                          // once only

    // Lower case needs a checksum with a letter: a fix without one passes
    // the fault on to the next.
    std::string digitsOnly;
    for (int i = 0; digitsOnly.empty(); ++i) {
        const std::string s = finishSentence("GPRMC,0905" + std::to_string(10 + i) + ".00,A");
        if (s.find_first_of("ABCDEF", s.rfind('*')) == std::string::npos)
            digitsOnly = s;
    }
    Epoch plain;
    plain.sentences = {digitsOnly};
    Epoch lettered;
    lettered.offsetS = 1;
    lettered.sentences = {finishSentence("GPRMC,090507.00,A")};  // checksum with a letter
    ASSERT_NE(lettered.sentences[0].find_first_of("ABCDEF", lettered.sentences[0].rfind('*')), std::string::npos);
    FaultInjector lower({*parseFaultSpec("lowercase@0", nullptr)}, 3);
    std::vector<FaultEvent> events;
    lower.onFault([&](const FaultEvent& ev) { events.push_back(ev); });
    EXPECT_EQ(lower.apply(plain)[0].bytes, digitsOnly + "\r\n");
    const std::string got = lower.apply(lettered)[0].bytes;
    EXPECT_NE(got, lettered.sentences[0] + "\r\n");
    std::string upper = got;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(upper.substr(upper.rfind('*')), lettered.sentences[0].substr(lettered.sentences[0].rfind('*')) + "\r\n");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].offsetS, 1.0);
}

TEST(SimFaults, FaultTextsAreParsedOrRefused)
{
    const auto windowed = parseFaultSpec("silence@30+5", nullptr);
    ASSERT_TRUE(windowed);
    EXPECT_EQ(windowed->kind, FaultKind::Silence);
    EXPECT_EQ(windowed->startS, 30.0);
    EXPECT_EQ(windowed->durationS, 5.0);
    const auto random = parseFaultSpec("noise=64@random:0.01", nullptr);
    ASSERT_TRUE(random);
    EXPECT_EQ(random->arg, 64);
    EXPECT_EQ(random->probability, 0.01);
    EXPECT_EQ(parseFaultSpec("long@3", nullptr)->arg, 45);

    for (const char* bad : {"badsum", "gremlins@1", "noise=0@1", "noise=x@1", "badsum=3@1", "nofix@-1", "nofix@1+0",
                            "nofix@random:1.5", "silence@x", "long=40@1", "split@", "empty@1+"}) {
        std::string why;
        EXPECT_FALSE(parseFaultSpec(bad, &why)) << bad;
        EXPECT_NE(why.find(bad), std::string::npos) << why;
    }
}
