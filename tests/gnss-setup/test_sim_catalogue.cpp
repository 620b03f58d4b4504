// kvGPS with the simulator's own catalogue entry (the one the demo and the
// installation ship): the rate row and the speed row change what the
// simulated receiver sends.
#include "GpsTestSupport.h"

#include "core/ReceiverSetup.h"

#include "support/FakePlatform.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

using namespace kv::gps;

namespace {

QByteArray simulatorEntry()
{
    QFile f(QStringLiteral(KV_SIM_CATALOGUE_ENTRY));
    return f.open(QIODevice::ReadOnly) ? f.readAll().replace("\n", "\r\n") : QByteArray();
}

} // namespace

TEST(GpsWithSimulatorEntry, RateAndSpeedRowsChangeWhatTheSimulatorSends)
{
    const QString exe = QStringLiteral(KV_BIN_DIR "/gnss-sim");
    if (!QFileInfo(exe).isExecutable())
        GTEST_SKIP() << "gnss-sim not built";
    kv::test::TempInstall install;
    kv::test::FakePlatform platform;
    const QByteArray entry = simulatorEntry();
    ASSERT_TRUE(entry.contains("FREQ_CONFIG[5]=$PSIM,RATE,5"));

    const QString link = install.file("gps");
    QProcess sim;
    sim.start(exe, {"--pty", link, "--baud", "115200", "--rate", "1", "--listen", install.file("heard.bin")});
    ASSERT_TRUE(sim.waitForStarted(5000));
    QElapsedTimer t;
    t.start();
    while (!QFileInfo::exists(link) && t.elapsed() < 5000)
        QThread::msleep(5);
    ASSERT_TRUE(QFileInfo::exists(link));
    install.write("gps.ini", "[RECEIVER]\r\nCOUNT=1\r\n[1]\r\n" + entry);
    install.write("Settings.ini", "[CommPort]\r\nPort=COM3\r\nBaudRate=115200\r\n[GPS]\r\nCURRENT=1\r\nFREQ=1\r\n\r\n"
                                      + kv::gps::test::portsSection({{3, link}}));

    // What the simulator says it did, waited for (real time: it is another program).
    QByteArray said;
    auto waitFor = [&](const QByteArray& text) {
        QElapsedTimer w;
        w.start();
        while (!said.contains(text) && w.elapsed() < 3000) {
            sim.waitForReadyRead(50);
            said += sim.readAllStandardError();
        }
        return said.contains(text);
    };

    ReceiverSetup s;
    s.start();
    s.onSetPortTick(); // the first opening: the rate command of "1" and the base command
    ASSERT_TRUE(s.portOpen());
    EXPECT_TRUE(waitFor("$PSIM,OUTPUT,RMC,GGA,GSA,GSV: sending only those sentences")) << said.constData();
    s.stepRate(+1); // "5"
    EXPECT_TRUE(waitFor("$PSIM,RATE,5: 5 fixes a second")) << said.constData();
    s.stepRate(+1); // "10"
    EXPECT_TRUE(waitFor("$PSIM,RATE,10: 10 fixes a second")) << said.constData();
    s.stepSpeed(+1); // 115200 -> 4800: the simulator follows the line
    EXPECT_EQ(s.speed(), 4800);
    EXPECT_TRUE(waitFor("the far end set 4800 baud")) << said.constData();
    s.shutdown();

    sim.terminate();
    ASSERT_TRUE(sim.waitForFinished(3000));
    QFile heard(install.file("heard.bin"));
    ASSERT_TRUE(heard.open(QIODevice::ReadOnly));
    const QByteArray bytes = heard.readAll();
    EXPECT_TRUE(bytes.contains("$PSIM,RATE,5\r\n$PSIM,OUTPUT,RMC,GGA,GSA,GSV\r\n")) << bytes.constData();
}
