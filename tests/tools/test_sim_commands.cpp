// Commands the simulated receiver obeys: the rate, the sentences and the line
// speed, from the command lines the suite's catalogue sends and from the line
// settings of the program on the far end.
#include "Commands.h"
#include "Generator.h"
#include "SimTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <poll.h>
#include <sstream>
#include <termios.h>
#include <time.h>

using namespace kv::sim;

namespace {

using simtest::readFor;

std::string withSum(const std::string& body) { return body + "*" + [&] {
    int x = 0;
    for (char c : body.substr(1))
        x ^= static_cast<unsigned char>(c);
    char buf[3];
    std::snprintf(buf, sizeof buf, "%02X", x);
    return std::string(buf);
}(); }

std::vector<std::string> typesOf(const Epoch& e)
{
    std::vector<std::string> out;
    for (const std::string& s : e.sentences)
        out.push_back(s.substr(3, 3));
    return out;
}



}  // namespace

TEST(SimCommands, KnownCommandsAreObeyedAndAnythingElseIsNot)
{
    struct Case {
        std::string line;
        bool obeyed;
    };
    const Case cases[] = {
        {"$PSIM,RATE,5", true},
        {withSum("$PSIM,RATE,10"), true},
        {"$PSIM,RATE,10*00", false},  // a wrong checksum: not a command
        {"$PSIM,RATE,7", false},
        {"$PSIM,RATE,", false},
        {"$PSIM,OUTPUT,RMC,GGA", true},
        {"$PSIM,OUTPUT,rmc", true},
        {"$PSIM,OUTPUT,RMC,VTG", false},
        {"$PSIM,OUTPUT", false},
        {"$PSIM,BAUD,4800", true},
        {"$PSIM,BAUD,1234", false},
        {"$PMTK220,100*2F", false},
        {"PSIM,RATE,5", false},
    };
    for (const Case& c : cases) {
        GeneratorConfig g;
        Generator gen(g);
        ReceiverCommands commands(&gen, 9600);
        EXPECT_EQ(commands.obey(c.line), c.obeyed) << c.line;
    }
    // A replayed log keeps its own rate and sentences; the speed still changes.
    ReceiverCommands replay(nullptr, 9600);
    EXPECT_FALSE(replay.obey("$PSIM,RATE,5"));
    EXPECT_FALSE(replay.obey("$PSIM,OUTPUT,RMC"));
    EXPECT_TRUE(replay.obey("$PSIM,BAUD,19200"));
    EXPECT_EQ(replay.baud(), 19200);
}

TEST(SimCommands, RateSentencesAndSpeedChangeWhatIsSent)
{
    GeneratorConfig g;
    g.scenario = Scenario::straight({55.5, 37.6}, 10, 0);
    Generator gen(g);
    ReceiverCommands commands(&gen, 115200);
    // Once a second, every sentence.
    for (int i = 0; i < 3; ++i) {
        const Epoch e = *gen.next();
        EXPECT_NEAR(e.offsetS, i, 1e-9);
        const auto types = typesOf(e);
        EXPECT_NE(std::find(types.begin(), types.end(), "GSV"), types.end());
    }

    // Commands arrive in pieces, between other receivers' commands and binary frames.
    const std::string bytes = std::string("\xB5\x62\x06\x08", 4) + "\r\n$PMTK220,100*2F\r\n$PSIM,RA" + "TE,10\r\n" +
                              withSum("$PSIM,OUTPUT,RMC,GGA") + "\r\n";
    commands.heard(bytes.data(), 20);
    commands.heard(bytes.data() + 20, bytes.size() - 20);
    // From the next fix on: ten a second, the clock going on from where it was.
    const Epoch a = *gen.next(), b = *gen.next(), c = *gen.next();
    EXPECT_NEAR(a.offsetS, 3.0, 1e-9);
    EXPECT_NEAR(b.offsetS, 3.1, 1e-9);
    EXPECT_NEAR(c.offsetS, 3.2, 1e-9);
    for (const Epoch* e : {&a, &b, &c})
        EXPECT_EQ(typesOf(*e), (std::vector<std::string>{"RMC", "GGA"}));

    // The line speed: the far end's own at start is not a change; a change
    // made there is followed, and so is the command.
    commands.farEndSpeed(115200);
    EXPECT_EQ(commands.baud(), 115200);
    commands.farEndSpeed(4800);
    EXPECT_EQ(commands.baud(), 4800);
    commands.heard("$PSIM,BAUD,38400\r\n", 18);
    EXPECT_EQ(commands.baud(), 38400);
    commands.farEndSpeed(4800);  // no change on the far end: the command stands
    EXPECT_EQ(commands.baud(), 38400);
}

TEST(SimCommands, TheProgramObeysThePeerAndRecordsEverything)
{
    simtest::ScratchDir dir;
    const std::string link = dir.file("gps");
    const pid_t pid = simtest::startSim({"--pty", link, "--baud", "115200", "--scenario", "straight", "--listen",
                                         dir.file("heard.bin"), "--duration", "30"},
                                        dir.file("out"), dir.file("err"));
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(simtest::waitForPath(link)) << simtest::readFile(dir.file("err"));
    const int fd = open(link.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    // The far end starts at the simulator's speed, and plain reads wait for data (cat works).
    termios t {};
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B115200));
    EXPECT_EQ(t.c_cc[VMIN], 1);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);

    const std::string sent = "$PMTK220,100*2F\r\n$PSIM,OUTPUT,RMC,GGA\r\n$PSIM,RATE,10\r\n";
    ASSERT_EQ(write(fd, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
    readFor(fd, 2.2);  // the fix already due at the old rate goes out first
    const std::string got = readFor(fd, 1.0);
    std::string rest;
    const auto lines = simtest::crlfLines(got.substr(got.find('$')), &rest);
    int rmc = 0;
    for (const std::string& l : lines) {
        EXPECT_EQ(simtest::sentenceProblem(l), "") << l;
        const std::string type = l.substr(3, 3);
        EXPECT_TRUE(type == "RMC" || type == "GGA") << l;
        rmc += type == "RMC";
    }
    // Ten a second (one before the command); a busy machine may cost a few.
    EXPECT_GE(rmc, 6);
    EXPECT_LE(rmc, 12);

    // The program on the far end sets 4800 baud: the sentences slow to 480 bytes a second.
    cfsetspeed(&t, B4800);
    tcsetattr(fd, TCSANOW, &t);
    readFor(fd, 0.5);
    const std::string slow = readFor(fd, 1.0);
    EXPECT_LE(static_cast<double>(slow.size()), 480.0 * 1.1);
    EXPECT_GE(static_cast<double>(slow.size()), 480.0 * 0.6);
    close(fd);

    kill(pid, SIGTERM);
    EXPECT_EQ(simtest::waitExit(pid), 0);
    EXPECT_EQ(simtest::readFile(dir.file("heard.bin")), sent);  // every byte recorded, obeyed or not
    const std::string err = simtest::readFile(dir.file("err"));
    EXPECT_NE(err.find("$PSIM,RATE,10: 10 fixes a second"), std::string::npos) << err;
    EXPECT_NE(err.find("the far end set 4800 baud"), std::string::npos) << err;
    EXPECT_EQ(err.find("PMTK"), std::string::npos) << err;
}

TEST(SimCommands, ABaudCommandSetsADevicesOwnSpeed)
{
    // A device the simulator opens, whose other side the test holds: a
    // pseudo-terminal pair stands in for a USB serial adapter.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string device = ptsname(master);
    simtest::ScratchDir dir;
    const pid_t pid = simtest::startSim({"--device", device, "--baud", "9600", "--duration", "30"}, dir.file("out"),
                                        dir.file("err"));
    ASSERT_GT(pid, 0);
    const auto speedIs = [&](speed_t wanted) {
        // The master reads the settings of its device side.
        for (int i = 0; i < 300; ++i) {
            termios t {};
            if (tcgetattr(master, &t) == 0 && cfgetospeed(&t) == wanted)
                return true;
            readFor(master, 0.01);
        }
        return false;
    };
    ASSERT_TRUE(speedIs(B9600)) << simtest::readFile(dir.file("err"));
    const std::string command = "$PSIM,BAUD,4800\r\n";
    ASSERT_EQ(write(master, command.data(), command.size()), static_cast<ssize_t>(command.size()));
    EXPECT_TRUE(speedIs(B4800)) << simtest::readFile(dir.file("err"));
    kill(pid, SIGTERM);
    EXPECT_EQ(simtest::waitExit(pid), 0);
    close(master);
}

TEST(SimHelp, EveryExampleRunsAsShownWithoutDroppedFixes)
{
    const auto help = simtest::runSim({"--help"});
    ASSERT_EQ(help.exitCode, 0);
    const auto at = help.out.find("\nExamples");
    ASSERT_NE(at, std::string::npos);
    std::istringstream in(help.out.substr(help.out.find('\n', at + 1) + 1));
    simtest::ScratchDir dir;
    int examples = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::string> args;
        for (std::string w; words >> w;)
            args.push_back(w.rfind("/tmp/", 0) == 0 ? dir.file(w.substr(5)) : w);  // as shown, in a scratch folder
        if (args.empty() || args[0] != "gnss-sim")
            continue;
        ++examples;
        args.erase(args.begin());
        SCOPED_TRACE(line);
        const auto pty = std::find(args.begin(), args.end(), "--pty");
        if (pty == args.end()) {
            const auto r = simtest::runSim(args);
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
            continue;
        }
        // On a line: read it as a program would for two seconds, then stop it.
        const std::string link = *(pty + 1);
        const pid_t pid = simtest::startSim(args, dir.file("out"), dir.file("err"));
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(simtest::waitForPath(link)) << simtest::readFile(dir.file("err"));
        const int fd = open(link.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0);
        const std::string got = readFor(fd, 2.0);
        close(fd);
        kill(pid, SIGTERM);
        EXPECT_EQ(simtest::waitExit(pid), 0);
        const std::string err = simtest::readFile(dir.file("err"));
        EXPECT_EQ(err.find("warning"), std::string::npos) << err;
        EXPECT_EQ(err.find("dropped"), std::string::npos) << err;
        EXPECT_NE(got.find("RMC,"), std::string::npos);
        unlink(link.c_str());
    }
    EXPECT_GE(examples, 5);
}
