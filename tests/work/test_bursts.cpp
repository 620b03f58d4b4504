// End to end through a pseudo-terminal: a receiver sending its whole factory
// sentence set once a second, or RMC and GGA 10 and 20 times a second,
// delivered paced as a serial line does and in bursts as a USB receiver does
// (each fix in one write, or in 64-byte packets). Every moving fix that came
// while the port was open becomes exactly one record, so the records are the
// same whatever the delivery.
#include "SimProcess.h"
#include "WorkFixture.h"

#include "common/SerialPort.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <iostream>

using namespace kv::work;
using namespace kv::work::test;

namespace {

struct Fix {
    QByteArray time;
    double lat = 0, lon = 0;
    bool operator==(const Fix&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Fix& f)
{
    return os << f.time.constData() << " " << f.lat << " " << f.lon;
}

double number(QByteArray text)
{
    return text.replace(',', '.').toDouble();
}

// The fixes the simulator sends with these options, from its unpaced output.
std::vector<Fix> sentFixes(const QStringList& options)
{
    std::vector<Fix> out;
#ifdef KV_GNSS_SIM
    QProcess p;
    p.start(QStringLiteral(KV_GNSS_SIM), QStringList({"--stdout"}) + options);
    p.waitForFinished(30000);
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        // Noise faults put random bytes before a fix's sentences.
        const qsizetype at = line.indexOf("RMC,");
        if (at < 3 || line[at - 3] != '$')
            continue;
        const QList<QByteArray> f = line.mid(at - 3).trimmed().split(',');
        if (f.size() > 5)
            out.push_back({f[1].left(6), number(f[3]), number(f[5])});
    }
#else
    (void)options;
#endif
    return out;
}

// The records of the track file: receiver time (h:mm:ss dropped to hhmmss),
// latitude and longitude as the reader stored them.
std::vector<Fix> recordedFixes(const QString& path)
{
    std::vector<Fix> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QList<QByteArray> t = raw.trimmed().split(';');
        if (t.size() > 13 && t[0] == "$GBASE")
            out.push_back({t[13].left(6), number(t[5]), number(t[6])});
    }
    return out;
}

struct Load {
    const char* name;
    QStringList options;
    int rate;    // fixes per second
    int seconds; // of receiver output
    int baud;    // of a serial line that carries it
};

struct Delivery {
    const char* name;
    QStringList options;
};

// The factory set is some 450 bytes a fix and 1.5 KB more once a second:
// at 10 and 20 Hz a serial line needs 115200 and 230400 baud for it.
const Load kLoads[] = {
    {"1 Hz, factory set", {"--rate", "1", "--sentence-set", "modern"}, 1, 6, 38400},
    {"10 Hz, RMC+GGA", {"--rate", "10", "--sentences", "RMC,GGA"}, 10, 3, 38400},
    {"20 Hz, RMC+GGA", {"--rate", "20", "--sentences", "RMC,GGA"}, 20, 3, 38400},
    {"10 Hz, factory set", {"--rate", "10", "--sentence-set", "modern"}, 10, 3, 115200},
    {"20 Hz, factory set", {"--rate", "20", "--sentence-set", "modern"}, 20, 3, 230400},
};

const Delivery kDeliveries[] = {
    {"line-paced", {}}, // at the load's baud
    {"USB burst", {"--delivery", "usb"}},
    {"USB burst in 64-byte packets", {"--delivery", "usb", "--packet", "64"}},
};

class Bursts : public ::testing::TestWithParam<std::tuple<int, int>> {
protected:
    kv::test::FakePlatform platform;
    kv::test::TempInstall install;
    RecordingUi ui;
};

} // namespace

TEST_P(Bursts, EveryMovingFixIsRecordedOnce)
{
    const Load& load = kLoads[std::get<0>(GetParam())];
    const Delivery& delivery = kDeliveries[std::get<1>(GetParam())];
    const QStringList common = {"--scenario",   "straight", "--speed",      "20", "--heading", "30", "--decimals", "6",
                                "--start-time", "2026-12-11T09:05:07Z",       "--seed", "5",   "--duration",
                                QString::number(load.seconds)};
    const std::vector<Fix> sent = sentFixes(common + load.options);
    ASSERT_EQ(int(sent.size()), load.rate * load.seconds);

    const QString link = install.file("gps");
    const QByteArray baud = QByteArray::number(load.baud);
    SimProcess sim(link, common + load.options + QStringList{"--baud", QString::fromLatin1(baud)} + delivery.options);
    ASSERT_TRUE(sim.ready()) << "gnss-sim did not start";
    install.write("Settings.ini", "[CommPort]\r\nPort=" + link.toUtf8() + "\r\nBaudRate=" + baud + "\r\n[GPS]\r\nCURRENT=0\r\n");
    FieldWork work(ui, install.path());
    work.StartUp();
    ASSERT_TRUE(work.reader.timerEnabled());
    // The 10 ms timer, run for real until the receiver has finished and a
    // little after.
    QElapsedTimer t;
    t.start();
    while (sim.running() && t.elapsed() < (load.seconds + 10) * 1000)
        work.reader.tGPSreadTimer();
    QElapsedTimer after;
    after.start();
    while (after.elapsed() < 200)
        work.reader.tGPSreadTimer();
    work.reader.StopGnss();

    const std::vector<Fix> recorded = recordedFixes(work.trackPath());
    ASSERT_FALSE(recorded.empty());
    ASSERT_EQ(int(recorded.size()), work.state.TrackCount);
    // Fixes sent before the port opened were heard by nobody: at most the
    // first second's.
    const auto first = std::find(sent.begin(), sent.end(), recorded.front());
    ASSERT_NE(first, sent.end()) << recorded.front();
    const auto missedAtStart = int(first - sent.begin());
    EXPECT_LE(missedAtStart, load.rate);
    const std::vector<Fix> heard(first, sent.end());
    EXPECT_EQ(recorded, heard);
    EXPECT_EQ(work.reader.staleFixes(), 0);
    EXPECT_FALSE(ui.statuses.contains("БУФФЕР ПОРТА ПЕРЕПОЛНЕН"));
    std::cout << "[figures] " << load.name << ", " << delivery.name << (delivery.options.isEmpty() ? " at " + baud.toStdString() + " baud" : std::string()) << ": fixes sent while the port was open "
              << heard.size() << ", records stored " << recorded.size() << " (sent in all " << sent.size() << ")\n";
}

namespace {
std::string caseName(const ::testing::TestParamInfo<std::tuple<int, int>>& info)
{
    static const char* loads[] = {"Hz1Factory", "Hz10", "Hz20", "Hz10Factory", "Hz20Factory"};
    static const char* deliveries[] = {"Line", "Usb", "Usb64"};
    return std::string(loads[std::get<0>(info.param)]) + "_" + deliveries[std::get<1>(info.param)];
}
} // namespace

INSTANTIATE_TEST_SUITE_P(LoadsAndDeliveries, Bursts, ::testing::Combine(::testing::Range(0, int(std::size(kLoads))), ::testing::Range(0, int(std::size(kDeliveries)))),
                         caseName);

// A receiver that floods the line (1 MB/s of noise for two seconds: fifty
// kilobytes before each of its 20 fixes a second) while the program is held
// up for most of a second by a redraw that lets window events run, so the
// port keeps reading while the reader cannot. What the program holds stays
// bounded, the overflow is reported, and recording goes on with the very
// first fix after the flood.
TEST(Flood, BoundedWhileItLastsAndRecordingResumesAtOnce)
{
    int argc = 1;
    char name[] = "test_work_core_bursts";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv); // the port's own reading runs in the event loop
    kv::test::FakePlatform platform;
    kv::test::TempInstall install;
    RecordingUi ui;
    const QStringList options = {"--scenario", "straight", "--speed", "20", "--decimals", "6", "--rate", "20",
                                 "--sentences", "RMC,GGA", "--start-time", "2026-12-11T09:05:07Z", "--seed", "5",
                                 "--duration", "4", "--fault", "noise=50000@1+2"};
    const std::vector<Fix> sent = sentFixes(options);
    ASSERT_EQ(sent.size(), 80u);
    const std::vector<Fix> afterFlood(sent.begin() + 60, sent.end()); // from 3.0 s on

    const QString link = install.file("gps");
    SimProcess sim(link, options + QStringList({"--delivery", "usb"}));
    ASSERT_TRUE(sim.ready()) << "gnss-sim did not start";
    install.write("Settings.ini", "[CommPort]\r\nPort=" + link.toUtf8() + "\r\nBaudRate=38400\r\n");
    FieldWork work(ui, install.path());
    work.StartUp();
    ASSERT_TRUE(work.reader.timerEnabled());
    qint64 mostHeld = 0;
    int mostWaiting = 0;
    QElapsedTimer t;
    t.start();
    bool held = false;
    while (sim.running() && t.elapsed() < 15000) {
        if (!held && t.elapsed() > 1500) {
            held = true;
            QElapsedTimer redraw;
            redraw.start();
            while (redraw.elapsed() < 800) {
                QCoreApplication::processEvents();
                mostHeld = std::max(mostHeld, work.reader.port().held());
            }
        }
        work.reader.tGPSreadTimer();
        mostHeld = std::max(mostHeld, work.reader.port().held());
        mostWaiting = std::max(mostWaiting, work.reader.buffer().size());
    }
    work.reader.StopGnss();

    // Bounded: the port layer's own bytes plus Qt's buffer, and the reader's.
    EXPECT_LE(mostHeld, 2 * kv::SerialPort::kHoldBytes);
    EXPECT_LE(mostWaiting, NmeaBuffer::kCapacity);
    EXPECT_GT(mostHeld + mostWaiting, 0);
    EXPECT_TRUE(ui.statuses.contains("БУФФЕР ПОРТА ПЕРЕПОЛНЕН"));
    // Every fix after the flood is recorded, in order, once.
    const std::vector<Fix> recorded = recordedFixes(work.trackPath());
    const auto resumed = std::find(recorded.begin(), recorded.end(), afterFlood.front());
    ASSERT_NE(resumed, recorded.end()) << "the first fix after the flood was not recorded";
    EXPECT_EQ(std::vector<Fix>(resumed, recorded.end()), afterFlood);
    std::cout << "[figures] flood: records " << recorded.size() << " of " << sent.size() << " fixes sent, all "
              << afterFlood.size() << " after the flood; most held by the port layer " << mostHeld
              << " bytes, by the reader " << mostWaiting << " characters\n";
}
