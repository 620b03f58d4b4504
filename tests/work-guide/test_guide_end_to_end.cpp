// kvWork against the receiver simulator: a straight drive, an A point, a few
// metres on, a B point, and the lightbar of A-B guidance read while driving
// on along the same line; and a short serpentine, its second pass guided by
// the first.
#include "work-ui/WorkFixture.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

using namespace kv::work;
using kv::work::test::WorkFixture;

namespace {

class Simulator {
public:
    Simulator(const QString& link, const QStringList& motion)
    {
        proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proc_.start(QStringLiteral(KV_BIN_DIR "/gnss-sim"),
                    QStringList{"--pty", link, "--baud", "115200", "--rate", "10", "--start-time", "2026-12-11T09:05:07Z",
                                "--duration", "60"}
                        + motion);
        proc_.waitForStarted(5000);
        for (int i = 0; i < 400 && !QFileInfo::exists(link); ++i)
            QThread::msleep(5);
    }
    ~Simulator()
    {
        proc_.terminate();
        if (!proc_.waitForFinished(3000))
            proc_.kill();
    }

private:
    QProcess proc_;
};

TEST(GuideEndToEnd, ABPairFromTheSimulatorGuidesAlongTheDrive)
{
    WorkFixture f;
    const QString link = f.dir.file("gps");
    f.settings(QStringLiteral("[CommPort]\r\nPort=%1\r\nBaudRate=115200\r\n[Settings]\r\nWidth=18\r\n"
                              "[Functions]\r\nPOI=1\r\nAB=1\r\nLINE=2\r\n")
                   .arg(link));
    Simulator sim(link, {"--scenario", "straight", "--speed", "12", "--heading", "45"});
    ASSERT_TRUE(QFileInfo::exists(link)) << "gnss-sim did not start";
    f.create();
    f.startUp();
    TFormWork& w = f.work();
    ASSERT_TRUE(w.work.reader.portOpen());
    w.RunPendingCommand(); // day palette
    QElapsedTimer clock;
    clock.start();
    auto driveTo = [&](int points) {
        while (clock.elapsed() < 15000 && w.work.state.TrackCount < points)
            f.gps().tGPSreadTimer();
        return w.work.state.TrackCount >= points;
    };
    ASSERT_TRUE(driveTo(3)) << "no drive";
    EXPECT_EQ(w.guide().lLine->text(), "---") << "no pair yet";

    w.iPOIAClick();
    EXPECT_EQ(w.lPOIName->text(), "A");
    w.tPOITimer(); // the notice's 3 seconds
    ASSERT_TRUE(driveTo(w.work.state.TrackCount + 20)); // about 6.7 m on
    w.iPOIB_2Click();
    EXPECT_EQ(w.lPOIName->text(), "B");
    ASSERT_EQ(w.guide().guidance.aPOI.size(), 2u);
    const TPOI& a = w.guide().guidance.aPOI[0];
    const TPOI& b = w.guide().guidance.aPOI[1];
    EXPECT_GT(std::hypot(b.UTM_X - a.UTM_X, b.UTM_Y - a.UTM_Y), 4);

    // Driving on along the A-B line: the chosen line is the line itself and
    // the nearest sample is within a metre; at most the first lamp is lit.
    ASSERT_TRUE(driveTo(w.work.state.TrackCount + 10));
    const QString shown = w.guide().lLine->text();
    bool ok = false;
    const double metres = QString(shown).replace(',', '.').toDouble(&ok);
    ASSERT_TRUE(ok) << shown.toStdString();
    EXPECT_LT(metres, 1.0);
    for (std::size_t k = 0; k < 10; ++k) {
        EXPECT_NE(w.guide().sL[k]->fill(), lampcolor::Red) << k;
        EXPECT_NE(w.guide().sR[k]->fill(), lampcolor::Red) << k;
    }
    // 45 degrees true is 50 gons; the grid bearing differs by the meridian
    // convergence away from the zone's central meridian.
    EXPECT_NEAR(w.guide().guidance.calcAzimut, 300 - 50, 3);
    w.FormClose();
}

TEST(GuideEndToEnd, SecondPassOfTheSerpentineFollowsTheFirst)
{
    // 30 m passes 18 m apart at 72 km/h: the first pass and the headland
    // turn take about 3 seconds.
    WorkFixture f;
    const QString link = f.dir.file("gps");
    f.settings(QStringLiteral("[CommPort]\r\nPort=%1\r\nBaudRate=115200\r\n[Settings]\r\nWidth=18\r\n"
                              "[Functions]\r\nLINE=1\r\n")
                   .arg(link));
    Simulator sim(link, {"--scenario", "serpentine", "--speed", "72", "--field-length", "30", "--field-width", "54",
                         "--spacing", "18"});
    ASSERT_TRUE(QFileInfo::exists(link)) << "gnss-sim did not start";
    f.create();
    f.startUp();
    TFormWork& w = f.work();
    ASSERT_TRUE(w.work.reader.portOpen());
    w.RunPendingCommand(); // day palette
    w.FormKeyDown(54);     // spraying on
    w.RunPendingCommand();
    QElapsedTimer clock;
    clock.start();
    // Points 2 m apart: the first pass, the turn (28 m), 8 m into the second.
    const int start = w.work.state.TrackCount;
    while (clock.elapsed() < 15000 && w.work.state.TrackCount < start + 15)
        f.gps().tGPSreadTimer();
    EXPECT_EQ(w.guide().lLine->text(), "---") << "nothing sprayed ahead on the first pass";
    while (clock.elapsed() < 15000 && w.work.state.TrackCount < start + 38)
        f.gps().tGPSreadTimer();
    ASSERT_GE(w.work.state.TrackCount, start + 38) << "no drive";
    // One boom width beside the first pass: the deviation is small and no
    // lamp is red.
    const QString shown = w.guide().lLine->text();
    bool ok = false;
    const double metres = QString(shown).replace(',', '.').toDouble(&ok);
    ASSERT_TRUE(ok) << shown.toStdString();
    EXPECT_LT(metres, 1.0);
    for (std::size_t k = 0; k < 10; ++k) {
        EXPECT_NE(w.guide().sL[k]->fill(), lampcolor::Red) << k;
        EXPECT_NE(w.guide().sR[k]->fill(), lampcolor::Red) << k;
    }
    w.FormClose();
}

} // namespace
