// End to end: the simulator on a pseudo-terminal, read and written through
// the suite's own serial layer, as the programs will use it.
#include "common/SerialPort.h"
#include "SimTestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <csignal>

TEST(SimSerial, SuiteSerialLayerSeesValidSentencesAtTheRateAndIsHeardExactly)
{
    simtest::ScratchDir dir;
    const std::string link = dir.file("gps");
    const pid_t pid = simtest::startSim({"--pty", link, "--baud", "115200", "--rate", "20", "--duration", "10",
                                         "--start-time", "2026-12-11T09:05:07Z", "--listen", dir.file("heard.bin")},
                                        dir.file("out"), dir.file("err"));
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(simtest::waitForPath(link)) << simtest::readFile(dir.file("err"));

    kv::SerialPort port;
    QString why;
    ASSERT_TRUE(port.open(QString::fromStdString(link), 115200, &why)) << why.toStdString();

    // One second of the stream (the one real-time wait of these tests).
    QByteArray bytes;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 1000)
        bytes += port.read(1500, 10);
    const std::string got = bytes.toStdString();
    ASSERT_NE(got.find('$'), std::string::npos);
    const auto lines = simtest::crlfLines(got.substr(got.find('$')));

    std::vector<double> rmcTimes;
    int skies = 0;
    for (const std::string& line : lines) {
        EXPECT_EQ(simtest::sentenceProblem(line), "");
        const auto f = simtest::fieldsOf(line);
        if (f[0] == "GPRMC")
            rmcTimes.push_back(simtest::nmeaSeconds(f[1]));
        if (f[0] == "GPGSV" && f[2] == "1")
            ++skies;
    }
    // 20 fixes a second, none lost, the clock stepping by 0.05 s.
    EXPECT_GE(rmcTimes.size(), 18u);
    EXPECT_LE(rmcTimes.size(), 22u);
    for (std::size_t i = 1; i < rmcTimes.size(); ++i)
        EXPECT_NEAR(rmcTimes[i] - rmcTimes[i - 1], 0.05, 1e-6) << i;
    EXPECT_GE(skies, 1);
    EXPECT_LE(skies, 2);

    // Configuration commands the other way: text lines and raw bytes, every
    // byte value, land in the listening file exactly.
    QByteArray commands("$PMTK220,100*2F\r\n");
    commands += QByteArray("\xB5\x62\x06\x08\x06\x00", 6);
    for (int b = 0; b < 256; ++b)
        commands += static_cast<char>(b);
    commands += "\r\n";
    ASSERT_TRUE(port.write(commands.left(17)));
    ASSERT_TRUE(port.write(commands.mid(17)));
    std::string heard;
    for (int i = 0; i < 400 && heard.size() < static_cast<std::size_t>(commands.size()); ++i) {
        port.read(1500, 5);  // keep draining the sentences meanwhile
        heard = simtest::readFile(dir.file("heard.bin"));
    }
    EXPECT_EQ(heard, commands.toStdString());

    port.close();
    kill(pid, SIGTERM);
    EXPECT_EQ(simtest::waitExit(pid), 0);
}
