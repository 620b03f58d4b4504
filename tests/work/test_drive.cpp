// End to end: the simulator on a pseudo-terminal -> port -> reader ->
// pipeline -> track file and registry, checked against an independent
// computation from the recorded positions.
#include "Kruger.h"
#include "SimProcess.h"
#include "WorkFixture.h"

#include "common/DateForm.h"
#include "common/IniFile.h"
#include "common/NumberForm.h"

#include <QElapsedTimer>
#include <QFile>

#include <cmath>
#include <map>

using namespace kv::work;
using namespace kv::work::test;

namespace {

struct Rec {
    double speed, path, area, lat, lon, x, y, azimut, width;
    QByteArray date, time, fill;
};

std::vector<Rec> readRecords(const QString& path)
{
    QFile f(path);
    std::vector<Rec> out;
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray& raw : lines) {
        const QByteArray line = raw.trimmed();
        if (!line.startsWith("$GBASE"))
            continue;
        const QList<QByteArray> t = line.split(';');
        auto num = [&](int i) { return QByteArray(t[i]).replace(',', '.').toDouble(); };
        out.push_back({num(2), num(3), num(4), num(5), num(6), num(8), num(9), num(10), num(15), t[12], t[13], t[16]});
    }
    return out;
}

double nmeaDegrees(double v)
{
    const double deg = std::floor(v / 100);
    return deg + (v - deg * 100) / 60;
}

const QByteArray kGpsIni = "[RECEIVER]\r\nCOUNT=1\r\n[1]\r\nNAME=Test receiver\r\nFREQ=1,5,10\r\n"
                           "FREQ_CONFIG[10]=$PMTK220,100*2F\r\nBASE_CONFIG[0]=#B5#62#06#08#06#00\r\n"
                           "BASE_CONFIG[3]=$PMTK314,0,1,0,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0*28\r\n";
const QByteArray kConfigBytes = QByteArray("$PMTK220,100*2F\r\n") + QByteArray("\xB5\x62\x06\x08\x06\x00", 6)
    + "$PMTK314,0,1,0,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0*28\r\n";

class Drive : public ::testing::Test {
protected:
    void begin(const QByteArray& extraSettings, const QStringList& simOptions)
    {
        link = install.file("gps");
        listen = install.file("heard.bin");
        sim = std::make_unique<SimProcess>(link, QStringList({"--listen", listen, "--baud", "115200", "--start-time",
                                                              "2026-12-11T09:05:07Z", "--seed", "3"})
                                                     + simOptions);
        ASSERT_TRUE(sim->ready()) << "gnss-sim did not start";
        install.write("Settings.ini", "[CommPort]\r\nPort=" + link.toUtf8() + "\r\nBaudRate=115200\r\n"
                                      "[GPS]\r\nCURRENT=1\r\nFREQ=10\r\n[Settings]\r\nWidth=18\r\nTimeShift=3\r\n"
                                          + extraSettings);
        install.write("gps.ini", kGpsIni);
        work = std::make_unique<FieldWork>(ui, install.path());
        work->StartUp();
        ASSERT_TRUE(work->reader.timerEnabled());
        work->aView[view::FILL].Value = 1; // spraying on
    }
    // Runs the 10 ms timer for real until the condition or the time is up.
    template <typename Done>
    void run(int ms, Done done)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms)
            work->reader.tGPSreadTimer();
    }

    kv::test::FakePlatform platform;
    kv::test::TempInstall install;
    RecordingUi ui;
    QString link, listen;
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<FieldWork> work;
};

} // namespace

TEST_F(Drive, AStraightRunEndToEnd)
{
    begin("", {"--scenario", "straight", "--speed", "72", "--heading", "45", "--rate", "20", "--lat", "55.5",
               "--lon", "37.6"});
    run(8000, [&] { return work->state.TrackCount >= 25; });
    work->reader.StopGnss();
    sim->stop();
    FieldWork& w = *work;

    // The receiver heard its configuration, byte for byte.
    EXPECT_EQ(install.read("heard.bin"), kConfigBytes);

    const std::vector<Rec> recs = readRecords(w.trackPath());
    ASSERT_GE(w.state.TrackCount, 25);
    ASSERT_EQ(int(recs.size()), w.state.TrackCount);
    EXPECT_EQ(w.fix.ZoneMeridian, 39);

    // Each record's plane point from its own latitude and longitude.
    const Kruger kruger;
    double independentPath = 0;
    for (std::size_t i = 0; i < recs.size(); ++i) {
        const Rec& r = recs[i];
        const PlanePoint q = kruger(nmeaDegrees(r.lat) * 0.017453293, (nmeaDegrees(r.lon) - 39) * 0.017453293);
        EXPECT_NEAR(r.x, q.easting, 0.0025) << i;
        EXPECT_NEAR(r.y, q.northing, 0.0025) << i;
        EXPECT_NEAR(r.speed, 72, 0.11);
        EXPECT_EQ(r.fill, "1");
        if (i > 0)
            independentPath += std::hypot(r.x - recs[i - 1].x, r.y - recs[i - 1].y);
    }
    // PATH and AREA: the steps between the recorded points (none before the first).
    const double path = w.aView[view::PATH].Value;
    EXPECT_NEAR(path, independentPath, 0.002 * double(recs.size()));
    EXPECT_NEAR(path, 1.0 * double(recs.size() - 1), 0.05 * double(recs.size())); // 72 km/h at 20 Hz
    EXPECT_NEAR(w.aView[view::AREA].Value, path * 18 / 10000, 1e-9);
    // The heading of the last step, from the file's points.
    const Rec& a = recs[recs.size() - 2];
    const Rec& b = recs.back();
    double gons = std::atan2(b.x - a.x, b.y - a.y) * 200 / M_PI;
    if (gons < 0)
        gons += 400;
    EXPECT_NEAR(w.aView[view::AZIMUT].Value, gons, 0.5);
    EXPECT_NEAR(gons, 50 + 1.154 * 400 / 360, 1.0); // 45° true, plus the convergence west of the meridian

    // What is in memory is what the file gives back.
    TrackStore again;
    const TrackReadResult back = ReadTrack(w.trackPath(), w.state.WidthK, 0, again);
    ASSERT_EQ(back.records, recs.size());
    EXPECT_EQ(back.skipped, 0u);
    for (std::size_t i = 0; i < recs.size(); ++i) {
        EXPECT_EQ(again[i].X, w.aGBASE[i].X) << i;
        EXPECT_EQ(again[i].Y, w.aGBASE[i].Y) << i;
        EXPECT_EQ(again[i].Time, w.aGBASE[i].Time) << i;
        EXPECT_EQ(again[i].FillOn, w.aGBASE[i].FillOn) << i;
    }

    // The registry after the drive.
    const kv::IniDocument reg = kv::IniFile(w.registry.path()).load();
    EXPECT_EQ(reg.readInteger(u"0", u"SIZE", -1), w.state.TrackCount);
    EXPECT_EQ(reg.readInteger(u"0", u"Put", -1), int(path));
    EXPECT_EQ(reg.readString(u"0", u"Ploshad", ""), kv::formatGeneral(kv::truncateTo(w.aView[view::AREA].Value, 3)));
    EXPECT_EQ(reg.readInteger(u"0", u"Zone", -1), 39);
    EXPECT_EQ(reg.readInteger(u"0", u"Spray", -1), 1);
    // The last point's receiver time plus three hours.
    const QDateTime last = kv::addHours(trackTimeToDateTime(w.aGBASE[std::size_t(w.state.TrackCount - 1)].Time), 3);
    EXPECT_EQ(reg.readString(u"0", u"EndDate", ""), kv::formatDate(last.date()));
    EXPECT_EQ(reg.readString(u"0", u"EndTime", ""), kv::formatTime(last.time()));
    EXPECT_EQ(last.date(), QDate(2026, 12, 11));
    EXPECT_EQ(last.time().hour(), 12);
    EXPECT_EQ(w.aView[view::FREQ].Value, 20);
    }

TEST_F(Drive, LineFaultsCostOnlyTheSentencesTheyHit)
{
    begin("", {"--scenario", "straight", "--speed", "20", "--rate", "20", "--sentences", "RMC,GGA", "--fault-log",
               install.file("faults.log"), "--fault", "lowercase@0.3", "--fault", "split=30@0.5", "--fault",
               "noise=80@0.7", "--fault", "badsum@0.9", "--fault", "nofix@1.1", "--fault", "long=46@1.3",
               "--fault", "nocrlf@1.5"});
    run(8000, [&] { return work->state.TrackCount >= 34; });
    work->reader.StopGnss();
    sim->stop();

    // Which fix each fault hit, as the receiver's time text, and on which sentence.
    struct Hit {
        QByteArray fault, sentence;
    };
    std::map<QByteArray, Hit> hit;
    for (const QByteArray& line : install.read("faults.log").split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() < 2)
            continue;
        const int cs = int(std::lround(parts[0].toDouble() * 100));
        const QByteArray time = QByteArray("0905") + QByteArray::number(7 + cs / 100).rightJustified(2, '0') + ","
            + QByteArray::number(cs % 100).rightJustified(2, '0');
        hit[time] = {parts[1], parts.value(2)};
    }
    ASSERT_EQ(hit.size(), 7u) << install.read("faults.log").constData();

    std::map<QByteArray, int> recorded;
    for (const Rec& r : readRecords(work->trackPath()))
        ++recorded[r.time];
    for (const auto& [time, h] : hit) {
        // A bad or lower-case checksum on the RMC, or an RMC run into the next
        // sentence without its line end, costs that fix; anything else does not.
        const bool rmcLost = ((h.fault == "lowercase" || h.fault == "badsum") && h.sentence.contains("RMC"))
            || h.fault == "nocrlf";
        EXPECT_EQ(recorded.count(time), rmcLost ? 0u : 1u)
            << h.fault.constData() << " " << h.sentence.constData() << " at " << time.constData();
    }
    // The fixes around the faults all arrived: nothing else was lost.
    EXPECT_GE(recorded.size(), 30u);
    EXPECT_LE(recorded.size(), 34u);
    EXPECT_TRUE(ui.statuses.contains("ДАННЫЕ НЕ ДОСТОВЕРНЫ")); // the status V fix
    EXPECT_TRUE(ui.statuses.contains("ПЛОХОЙ СИГНАЛ GNSS"));
    // Times only go forward in the file.
    QByteArray previous;
    for (const Rec& r : readRecords(work->trackPath())) {
        EXPECT_GT(r.time, previous);
        previous = r.time;
    }
}

TEST_F(Drive, AReaderHeldUpSkipsTheStaleFixesAndKeepsTheNewest)
{
    // A USB receiver at 10 Hz; the program is held up for two seconds (a
    // long redraw, a slow disk), so some twenty fixes wait at once.
    begin("[Mode]\r\nDebug=1\r\n", {"--scenario", "straight", "--speed", "20", "--rate", "10", "--sentences", "RMC,GGA", "--delivery",
               "usb"});
    struct Seen {
        QByteArray time;
        bool newerWaiting;
        bool processed;
        int tick;
    };
    std::vector<Seen> rmcs;
    int tick = 0;
    ui.onLabel = [&](int n, const QString& text) {
        if (n == 6)
            rmcs.push_back({text.section(',', 1, 1).toLatin1(), work->reader.buffer().newerRmcWaiting(), false, tick});
        if (n == 4 && !rmcs.empty())
            rmcs.back().processed = true;
    };
    auto poll = [&](int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            ++tick;
            work->reader.tGPSreadTimer();
        }
    };
    poll(600);
    const std::size_t beforeHold = rmcs.size();
    const int recordsBeforeHold = work->state.TrackCount;
    QThread::msleep(2000); // nobody polls
    poll(700);
    work->reader.StopGnss();
    sim->stop();

    ASSERT_GE(beforeHold, 3u);
    ASSERT_GT(rmcs.size(), beforeHold + 20);
    // The rule: a fix is skipped exactly when a newer one waits behind it.
    for (const Seen& s : rmcs)
        EXPECT_EQ(s.processed, !s.newerWaiting) << s.time.constData();
    // On time, every fix is processed.
    for (std::size_t i = 0; i < beforeHold; ++i)
        EXPECT_TRUE(rmcs[i].processed) << rmcs[i].time.constData();
    // The first tick after the hold: about twenty fixes, all stale but the
    // last, which is the newest.
    const int holdTick = rmcs[beforeHold].tick;
    std::size_t end = beforeHold;
    while (end < rmcs.size() && rmcs[end].tick == holdTick)
        ++end;
    EXPECT_GE(end - beforeHold, 15u);
    for (std::size_t i = beforeHold; i + 1 < end; ++i) {
        EXPECT_FALSE(rmcs[i].processed);
        EXPECT_LT(rmcs[i].time, rmcs[end - 1].time);
    }
    EXPECT_TRUE(rmcs[end - 1].processed);
    EXPECT_EQ(work->reader.staleFixes(), qint64(end - beforeHold - 1));
    // Then on time again: one record per fix.
    for (std::size_t i = end; i < rmcs.size(); ++i)
        EXPECT_TRUE(rmcs[i].processed) << rmcs[i].time.constData();
    EXPECT_EQ(work->state.TrackCount, recordsBeforeHold + 1 + int(rmcs.size() - end));
    EXPECT_FALSE(ui.statuses.contains("БУФФЕР ПОРТА ПЕРЕПОЛНЕН"));
}
