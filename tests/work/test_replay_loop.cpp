// A recorded log replayed in a loop into the field-work program: each loop
// drives back to the start, so path and area grow only by what the vehicle
// drove, with no jump from the log's end to its start.
#include "SimProcess.h"
#include "WorkFixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <cmath>

using namespace kv::work;
using namespace kv::work::test;

namespace {

struct Point {
    double x, y;
    QByteArray time;
};

std::vector<Point> trackPoints(const QString& path)
{
    QFile f(path);
    std::vector<Point> out;
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        if (!line.startsWith("$GBASE"))
            continue;
        const QList<QByteArray> t = line.split(';');
        auto num = [&](int i) { return QByteArray(t[i]).replace(',', '.').toDouble(); };
        out.push_back({num(8), num(9), t[12] + t[13]});
    }
    return out;
}

} // namespace

TEST(ReplayLoop, TwoLoopsAddOnlyTheDistanceDriven)
{
#ifndef KV_GNSS_SIM
    GTEST_SKIP() << "gnss-sim is not built";
#else
    kv::test::FakePlatform platform;
    kv::test::TempInstall install;
    RecordingUi ui;

    // The log: 20 fixes at 20 Hz, 72 km/h north-east, 1 m apart (19 m in all).
    QProcess rec;
    rec.start(QStringLiteral(KV_GNSS_SIM),
              {"--output", install.file("run.nmea"), "--scenario", "straight", "--speed", "72", "--heading", "45",
               "--rate", "20", "--duration", "1", "--decimals", "7", "--sentences", "RMC,GGA", "--start-time",
               "2026-12-11T09:05:07Z"});
    ASSERT_TRUE(rec.waitForFinished(10000));
    ASSERT_EQ(rec.exitCode(), 0);

    const QString link = install.file("gps");
    SimProcess sim(link, {"--baud", "115200", "--replay", install.file("run.nmea"), "--loop"});
    ASSERT_TRUE(sim.ready()) << "gnss-sim did not start";
    install.write("Settings.ini", "[CommPort]\r\nPort=" + link.toUtf8() +
                                      "\r\nBaudRate=115200\r\n[Settings]\r\nWidth=18\r\nTimeShift=3\r\n");
    FieldWork work(ui, install.path());
    work.StartUp();
    ASSERT_TRUE(work.reader.timerEnabled());
    work.aView[view::FILL].Value = 1; // spraying on

    // Two whole loops: 20 fixes of the log, 18 back, 20, 18, 20 (4.8 s).
    QElapsedTimer t;
    t.start();
    while (work.state.TrackCount < 90 && t.elapsed() < 15000)
        work.reader.tGPSreadTimer();
    work.reader.StopGnss();
    sim.stop();

    const std::vector<Point> pts = trackPoints(work.trackPath());
    ASSERT_GE(pts.size(), 90u);
    ASSERT_EQ(int(pts.size()), work.state.TrackCount);
    double driven = 0;
    for (std::size_t i = 1; i < pts.size(); ++i) {
        const double step = std::hypot(pts[i].x - pts[i - 1].x, pts[i].y - pts[i - 1].y);
        // About a metre a fix, forward and back: never the 19 m from the end to the start.
        EXPECT_NEAR(step, 1.0, 0.1) << i;
        EXPECT_GT(pts[i].time, pts[i - 1].time) << i; // the clock never steps back
        driven += step;
    }
    // Each loop went out and came back: the track turns round twice or more.
    int turns = 0;
    for (std::size_t i = 2; i < pts.size(); ++i) {
        const double dot = (pts[i].x - pts[i - 1].x) * (pts[i - 1].x - pts[i - 2].x) +
                           (pts[i].y - pts[i - 1].y) * (pts[i - 1].y - pts[i - 2].y);
        turns += dot < 0;
    }
    EXPECT_GE(turns, 2);

    EXPECT_NEAR(work.aView[view::PATH].Value, driven, 0.01);
    EXPECT_NEAR(work.aView[view::AREA].Value, work.aView[view::PATH].Value * 18 / 10000, 1e-9);
#endif
}
