// kvGPS against the receiver simulator on a pseudo-terminal mapped to a COM
// name: the search finds it, it hears exactly the catalogue's bytes, the
// monitor shows its satellites and the RTK report carries its position.
#include "GpsTestSupport.h"

#include "core/ReceiverSetup.h"
#include "core/SettingSteps.h"

#include "support/FakePlatform.h"
#include "support/HttpRecorder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTime>

#include <map>

#include <gtest/gtest.h>

using namespace kv::gps;

namespace {

const QByteArray kCatalogue = "[RECEIVER]\r\nCOUNT=1\r\n"
                              "[1]\r\nNAME=SIM\r\nFREQ=1,10\r\n"
                              "FREQ_CONFIG[10]=#B5#62#06#08#06#00#64#00#01#00#01#00#7A#12\r\n"
                              "BASE_CONFIG[0]=$PSIM,BASE,0\r\n"
                              "BASE_CONFIG[3]=#24PSIM#2C3#0D#0A\r\n"
                              "TEST_CONFIG[2]=$PSIM,TEST,2\r\n"
                              "TEST_CONFIG[20]=#00#FF\r\n";

const QByteArray kConfigBytes = QByteArray::fromHex("b562060806006400010001007a12") + "$PSIM,BASE,0\r\n"
    + "$PSIM,3\r\n" + "$PSIM,TEST,2\r\n" + QByteArray::fromHex("00ff");

class GpsWithSimulator : public ::testing::Test {
protected:
    kv::test::TempInstall install;
    kv::test::FakePlatform platform;
    QProcess sim;
    QString link;
    QString heardFile;

    void SetUp() override
    {
        const QString exe = QStringLiteral(KV_BIN_DIR "/gnss-sim");
        if (!QFileInfo(exe).isExecutable())
            GTEST_SKIP() << "gnss-sim not built";
        link = install.file("gps");
        heardFile = install.file("heard.bin");
        sim.start(exe, {"--pty", link, "--baud", "115200", "--rate", "10", "--listen", heardFile, "--start-time",
                        "2026-12-11T09:05:07Z", "--lat", "55.5", "--lon", "37.6"});
        ASSERT_TRUE(sim.waitForStarted(5000));
        QElapsedTimer t;
        t.start();
        while (!QFileInfo::exists(link) && t.elapsed() < 5000)
            QThread::msleep(5);
        ASSERT_TRUE(QFileInfo::exists(link)) << sim.readAllStandardError().constData();
        install.write("gps.ini", kCatalogue);
    }
    void TearDown() override
    {
        if (sim.state() != QProcess::NotRunning) {
            sim.terminate();
            if (!sim.waitForFinished(3000))
                sim.kill();
        }
    }
    void settings(const QByteArray& extra)
    {
        install.write("Settings.ini", extra + "\r\n" + kv::gps::test::portsSection({{3, link}}));
    }
    // What the simulated receiver heard, once at least `want` bytes came.
    QByteArray heard(qsizetype want) const
    {
        QElapsedTimer t;
        t.start();
        QByteArray bytes;
        do {
            QFile f(heardFile);
            if (f.open(QIODevice::ReadOnly))
                bytes = f.readAll();
            if (bytes.size() >= want)
                break;
            QThread::msleep(10);
        } while (t.elapsed() < 3000);
        QThread::msleep(50); // and nothing more after it
        QFile f(heardFile);
        if (f.open(QIODevice::ReadOnly))
            bytes = f.readAll();
        return bytes;
    }
    // Monitor ticks with real 50 ms gaps until `done` or 3 s.
    template <typename Done>
    bool tickUntil(ReceiverSetup& s, Done done)
    {
        for (int i = 0; i < 60; ++i) {
            s.onMonitorTick();
            if (done())
                return true;
            QThread::msleep(50);
        }
        return false;
    }
};

} // namespace

TEST_F(GpsWithSimulator, SearchFindsItAndItHearsTheCatalogueBytes)
{
    settings("[CommPort]\r\nPort=COM1\r\nBaudRate=9600\r\n[GPS]\r\nCURRENT=1\r\nFREQ=10\r\n");
    ReceiverSetup s;
    s.start();
    platform.onWait = [](int ms) {
        if (ms == 1000)
            QThread::msleep(250); // the simulator sends a fix every 100 ms
    };
    ASSERT_TRUE(s.searchPorts());
    EXPECT_EQ(s.portName(), "COM3");
    EXPECT_EQ(s.speed(), 4800) << "the first speed tried answered";
    EXPECT_EQ(s.portPanel(), PanelColour::Green);

    // Two applies on COM3 (the port step, then the first speed), each
    // sending the configuration once.
    EXPECT_EQ(heard(2 * kConfigBytes.size()).toHex(' '), (kConfigBytes + kConfigBytes).toHex(' '));
}

TEST_F(GpsWithSimulator, MonitorShowsItsSatellitesAndTheReportCarriesItsPosition)
{
    const QString dir = install.path();
    kv::test::HttpRecorder server(dir + "/requests.jsonl");
    ASSERT_GT(server.port(), 0);
    settings("[CommPort]\r\nPort=COM3\r\nBaudRate=115200\r\n[GPS]\r\nCURRENT=1\r\nFREQ=10\r\nMODE=1\r\n[Server]\r\nUrl="
             + server.baseUrl() + "\r\n[Install]\r\nVal=7\r\nNum=8\r\n");
    ReceiverSetup s;
    s.start();
    s.shown();
    s.onSetPortTick();
    ASSERT_EQ(s.portPanel(), PanelColour::Green);
    EXPECT_EQ(heard(kConfigBytes.size()).toHex(' '), kConfigBytes.toHex(' '));

    const SatelliteMonitor& m = s.monitor();
    ASSERT_TRUE(tickUntil(s, [&] {
        return m.gps().count > 0 && m.glonass().count > 0 && m.plotRedraws() > 0 && m.dopText().startsWith("PDOP = ")
            && !s.report().gpsSummary().isEmpty() && s.report().status() == "A";
    })) << "gps " << m.gps().count << " glonass " << m.glonass().count << " plots " << m.plotRedraws();
    int gpsBars = 0, glonassBars = 0;
    for (const BarState& b : m.gpsBars())
        gpsBars += b.length > 0 ? 1 : 0;
    for (const BarState& b : m.glonassBars())
        glonassBars += b.length > 0 ? 1 : 0;
    EXPECT_GT(gpsBars, 0);
    EXPECT_GT(glonassBars, 0);
    EXPECT_EQ(m.glonassBars()[0].colour, colour::red);

    s.onReportTick();
    EXPECT_EQ(s.modePanel(), PanelColour::Green);
    EXPECT_TRUE(s.terminal().text().endsWith(report::sent));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto parts = kv::gps::test::multipartParts(requests[0].header("Content-Type"), requests[0].body);
    ASSERT_EQ(parts.size(), 9u);
    EXPECT_EQ(parts[0].value, "7");
    EXPECT_EQ(parts[1].value, "8");
    EXPECT_EQ(parts[2].value, "5530,0000 N");
    EXPECT_EQ(parts[3].value, "03736,0000 E");
    EXPECT_EQ(parts[4].value, "11.12.2026");
    EXPECT_TRUE(parts[5].value.startsWith("09:05:")) << parts[5].value.constData();
    EXPECT_TRUE(parts[6].value.startsWith("$GPRMC,")) << parts[6].value.constData();
    EXPECT_TRUE(parts[6].value.endsWith("\r\n"));
    EXPECT_TRUE(kv::gps::checksumOk(parts[6].value));
    EXPECT_TRUE(parts[7].value.startsWith("$GPGSV,")) << parts[7].value.constData();
    EXPECT_TRUE(parts[8].value.startsWith("$GLGSV,")) << parts[8].value.constData();
    const int glonassListed = int(parts[8].value.count(',')) / 4;
    EXPECT_TRUE(parts[8].value.endsWith(",*" + QByteArray::number(glonassListed).rightJustified(2, '0') + ";"))
        << parts[8].value.constData();
}

// A modern receiver's factory output (about 2 KB a second, four systems,
// NMEA 4.10 fields) delivered as a USB receiver does, each second at once or
// in 64-byte packets: every GPS and GLONASS GSV page reaches the tables and
// the RMC of every second reaches the position report.
TEST_F(GpsWithSimulator, BurstsOfAModernReceiverReachTheTablesAndTheReport)
{
    const QString exe = QStringLiteral(KV_BIN_DIR "/gnss-sim");
    const QStringList common = {"--sentence-set", "modern", "--start-time", "2026-12-11T09:05:07Z"};
    // What each second carries, from the simulator's unpaced output.
    QProcess unpaced;
    unpaced.start(exe, QStringList({"--stdout", "--duration", "30"}) + common);
    ASSERT_TRUE(unpaced.waitForFinished(30000));
    std::map<QByteArray, int> pagesOf; // RMC time hhmmss -> GPS and GLONASS GSV pages
    // RMC time hhmmss -> the GPS satellites in view as the L1 list gives
    // them (the receiver lists them again for its second signal).
    std::map<QByteArray, std::vector<int>> gpsInView;
    std::map<QByteArray, int> gpsCount;
    QByteArray second;
    for (const QByteArray& line : unpaced.readAllStandardOutput().split('\n')) {
        if (line.startsWith("$GNRMC,"))
            second = line.mid(7, 6);
        else if (line.startsWith("$GPGSV,") || line.startsWith("$GLGSV,"))
            ++pagesOf[second];
        if (line.startsWith("$GPGSV,")) {
            const QList<QByteArray> f = line.left(line.indexOf('*')).split(',');
            ASSERT_EQ((f.size() - 4) % 4, 1) << "a signal id after the satellites: " << line.constData();
            if (f.last() != "1")
                continue;
            gpsCount[second] = f[3].toInt();
            for (qsizetype i = 4; i + 3 < f.size(); i += 4)
                gpsInView[second].push_back(f[i].toInt());
        }
    }
    ASSERT_GE(pagesOf.size(), 30u);

    for (const QStringList& delivery : {QStringList({"--delivery", "usb"}),
                                       QStringList({"--delivery", "usb", "--packet", "64"})}) {
        SCOPED_TRACE(delivery.join(' ').toStdString());
        sim.terminate();
        sim.waitForFinished(3000);
        QFile::remove(link);
        sim.start(exe, QStringList({"--pty", link}) + common + delivery);
        ASSERT_TRUE(sim.waitForStarted(5000));
        QElapsedTimer t;
        t.start();
        while (!QFileInfo::exists(link) && t.elapsed() < 5000)
            QThread::msleep(5);
        settings("[CommPort]\r\nPort=COM3\r\nBaudRate=115200\r\n[GPS]\r\nCURRENT=0\r\nMODE=1\r\n");
        ReceiverSetup s;
        s.start();
        s.shown();
        s.onSetPortTick();
        ASSERT_EQ(s.portPanel(), PanelColour::Green);

        // The 100 ms timer: the seconds whose RMC the report took, and the
        // pages counted from the first of them on.
        std::vector<QByteArray> seconds;
        int before = 0, pagesFromFirst = 0;
        for (int tick = 0; tick < 80 && seconds.size() < 5; ++tick) {
            const int pages = s.monitor().gsvMessages();
            s.onMonitorTick();
            const QByteArray time = s.report().time();
            if (!time.isEmpty() && (seconds.empty() || seconds.back() != time)) {
                if (seconds.empty())
                    before = pages;
                seconds.push_back(time);
            }
            QThread::msleep(100);
        }
        // The rest of the last second.
        for (int tick = 0; tick < 3; ++tick) {
            s.onMonitorTick();
            QThread::msleep(100);
        }
        pagesFromFirst = s.monitor().gsvMessages() - before;
        ASSERT_EQ(seconds.size(), 5u);
        int expected = 0;
        for (std::size_t i = 0; i < seconds.size(); ++i) {
            const QByteArray hhmmss = seconds[i].left(2) + seconds[i].mid(3, 2) + seconds[i].mid(6, 2);
            ASSERT_TRUE(pagesOf.count(hhmmss)) << hhmmss.constData();
            expected += pagesOf[hhmmss];
            if (i > 0) { // one second after the other, none missed
                const QTime a = QTime::fromString(QString::fromLatin1(seconds[i - 1]), "hh:mm:ss");
                EXPECT_EQ(a.secsTo(QTime::fromString(QString::fromLatin1(seconds[i]), "hh:mm:ss")), 1);
            }
        }
        EXPECT_EQ(pagesFromFirst, expected);
        EXPECT_GT(s.monitor().gps().count, 0);
        // The GPS table holds the satellites of the last second, each once,
        // though they came in two lists.
        const QByteArray last = s.report().time().left(2) + s.report().time().mid(3, 2) + s.report().time().mid(6, 2);
        ASSERT_TRUE(gpsInView.count(last)) << last.constData();
        const std::vector<int>& prns = gpsInView[last];
        EXPECT_EQ(s.monitor().gps().count, gpsCount[last]);
        for (size_t i = 0; i < prns.size() && i < size_t(kTablePlaces); ++i)
            EXPECT_EQ(s.monitor().gps().entries[i].prn, prns[i]) << "place " << i;
        EXPECT_GT(s.monitor().glonass().count, 0);
        EXPECT_TRUE(s.monitor().dopText().startsWith("PDOP = "));
        EXPECT_EQ(s.report().status(), "A");
    }
}
