// The program on a pseudo-terminal: pacing at the line speed, the published
// symlink, and clear failures for devices that cannot be used.
#include "SimTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <poll.h>
#include <termios.h>
#include <time.h>

namespace {

using simtest::openRaw;
using simtest::readFor;
double now() { return simtest::monotonicNow(); }

}  // namespace

TEST(SimLine, PacesOutputAtTheLineSpeed)
{
    // 20 fixes a second cannot fit 4800 baud: the line runs full at 480
    // bytes per second, as slow as a real receiver.
    simtest::ScratchDir dir;
    const std::string link = dir.file("gps");
    const pid_t pid = simtest::startSim({"--pty", link, "--baud", "4800", "--rate", "20", "--duration", "30"},
                                        dir.file("out"), dir.file("err"));
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(simtest::waitForPath(link)) << simtest::readFile(dir.file("err"));
    const int fd = openRaw(link);
    ASSERT_GE(fd, 0);
    readFor(fd, 0.1);  // settle into the steady stream
    const double window = 0.5;
    const std::string got = readFor(fd, window);
    // Never faster than the line; slower only by what a busy machine steals.
    EXPECT_LE(static_cast<double>(got.size()), 480.0 * window * 1.1);
    EXPECT_GE(static_cast<double>(got.size()), 480.0 * window * 0.6);
    // Whole sentences, never torn by the drops: every complete line is sound.
    std::string rest;
    const auto lines = simtest::crlfLines(got.substr(got.find('$')), &rest);
    ASSERT_FALSE(lines.empty());
    for (const std::string& l : lines)
        EXPECT_EQ(simtest::sentenceProblem(l), "");
    close(fd);

    kill(pid, SIGTERM);
    EXPECT_EQ(simtest::waitExit(pid), 0);
    EXPECT_NE(simtest::readFile(dir.file("err")).find("fixes dropped"), std::string::npos);
    struct stat st {};
    EXPECT_NE(lstat(link.c_str(), &st), 0);  // the symlink goes with the program
}

TEST(SimLine, NothingIsQueuedForAPeerThatIsNotThere)
{
    // Bytes sent while nobody has the far end open are lost, as on a
    // cable with nothing plugged in: a late opener starts with fresh fixes.
    simtest::ScratchDir dir;
    const std::string link = dir.file("gps");
    const pid_t pid = simtest::startSim({"--pty", link, "--baud", "115200", "--rate", "20", "--duration", "30",
                                         "--sentences", "RMC", "--start-time", "2026-12-11T09:05:07Z"},
                                        dir.file("out"), dir.file("err"));
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(simtest::waitForPath(link));
    usleep(300000);  // fixes 0.00 to about 0.25 s go out to nobody
    const int fd = openRaw(link);
    ASSERT_GE(fd, 0);
    const std::string got = readFor(fd, 0.15);
    close(fd);
    kill(pid, SIGTERM);
    EXPECT_EQ(simtest::waitExit(pid), 0);
    const auto first = got.find("$GPRMC,");
    ASSERT_NE(first, std::string::npos);
    // Fixes up to about 0.25 s went to nobody (a margin for a busy machine).
    EXPECT_GE(simtest::nmeaSeconds(got.substr(first + 7, 9)), simtest::nmeaSeconds("090507.15"));
}

TEST(SimLine, ShortRunWaitsUntilItsLastFixIsRead)
{
    // A run of a fraction of a second ends only when the peer has its fixes:
    // closing a pseudo-terminal would otherwise throw away what was unread.
    simtest::ScratchDir dir;
    const std::string link = dir.file("gps");
    const pid_t pid = simtest::startSim({"--pty", link, "--baud", "115200", "--rate", "20", "--duration", "0.25",
                                         "--sentences", "RMC", "--start-time", "2026-12-11T09:05:07Z"},
                                        dir.file("out"), dir.file("err"));
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(simtest::waitForPath(link));
    const int fd = openRaw(link);
    ASSERT_GE(fd, 0);
    usleep(400000);  // not reading while the run ends
    const std::string got = readFor(fd, 0.1);
    close(fd);
    EXPECT_EQ(simtest::waitExit(pid), 0);
    std::string rest;
    const auto lines = simtest::crlfLines(got.substr(std::min(got.find('$'), got.size())), &rest);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(rest, "");
    EXPECT_EQ(simtest::fieldsOf(lines.back())[1], "090507.20");  // the last fix of the run
}

TEST(SimLine, SplitSentenceArrivesInTwoWritesWithThePauseBetween)
{
    // Every RMC split with 100 ms between its halves; the GGA after it whole.
    simtest::ScratchDir dir;
    const std::string link = dir.file("gps");
    const pid_t pid = simtest::startSim({"--pty", link, "--baud", "115200", "--rate", "5", "--duration", "30",
                                         "--sentences", "RMC,GGA", "--fault", "split=100@random:1"},
                                        dir.file("out"), dir.file("err"));
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(simtest::waitForPath(link));
    const int fd = openRaw(link);
    ASSERT_GE(fd, 0);
    // Arrival time of every byte.
    std::string got;
    std::vector<double> at;
    const double end = now() + 0.45;
    char buf[4096];
    while (now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 5) > 0) {
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0)
                break;
            got.append(buf, static_cast<std::size_t>(n));
            at.insert(at.end(), static_cast<std::size_t>(n), now());
        }
    }
    close(fd);
    kill(pid, SIGTERM);
    EXPECT_EQ(simtest::waitExit(pid), 0);

    int rmcSplit = 0, ggaWhole = 0;
    for (std::size_t start = got.find('$'); start != std::string::npos; start = got.find('$', start + 1)) {
        const std::size_t stop = got.find("\r\n", start);
        if (stop == std::string::npos)
            break;
        const double spread = at[stop + 1] - at[start];
        const std::string text = got.substr(start, stop - start);
        EXPECT_TRUE(simtest::checksumOk(text)) << text;
        if (text.rfind("$GPRMC", 0) == 0 && start > 0 && got[start - 1] == '\n') {
            EXPECT_GE(spread, 0.09) << text;
            ++rmcSplit;
        } else if (text.rfind("$GPGGA", 0) == 0) {
            EXPECT_LT(spread, 0.05) << text;
            ++ggaWhole;
        }
    }
    EXPECT_GE(rmcSplit, 1);
    EXPECT_GE(ggaWhole, 1);
}

TEST(SimLine, DevicesThatCannotBeUsedFailClearly)
{
    simtest::ScratchDir dir;
    const auto missing = simtest::runSim({"--device", dir.file("ttyUSB9")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("cannot open " + dir.file("ttyUSB9")), std::string::npos) << missing.err;

    const auto notSerial = simtest::runSim({"--device", "/dev/null"});
    EXPECT_EQ(notSerial.exitCode, 1);
    EXPECT_NE(notSerial.err.find("not a serial device"), std::string::npos) << notSerial.err;

    // The link name must not take over someone's file.
    simtest::writeFile(dir.file("precious.txt"), "keep me");
    const auto taken = simtest::runSim({"--pty", dir.file("precious.txt"), "--duration", "1"});
    EXPECT_EQ(taken.exitCode, 1);
    EXPECT_NE(taken.err.find("not a symlink"), std::string::npos) << taken.err;
    EXPECT_EQ(simtest::readFile(dir.file("precious.txt")), "keep me");

    const auto noDir = simtest::runSim({"--pty", dir.file("no/such/dir/gps"), "--duration", "1"});
    EXPECT_EQ(noDir.exitCode, 1);
    EXPECT_NE(noDir.err.find("cannot create the symlink"), std::string::npos) << noDir.err;
}
