// The program against the receiver simulator on a pseudo-terminal: start-up
// sends the receiver its commands, a drive with spraying on leaves its track
// file, registry totals and map strips, and the exit key shuts it down.
#include "WorkFixture.h"

#include "work/ui/InfoTiles.h"
#include "work/ui/TileText.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QProcess>
#include <QThread>

#include <functional>
#include <memory>

using namespace kv::work;
using kv::work::test::WorkFixture;

namespace {

class Simulator {
public:
    Simulator(const QString& link, const QString& listen)
    {
        proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proc_.start(QStringLiteral(KV_BIN_DIR "/gnss-sim"),
                    {QStringLiteral("--pty"), link, QStringLiteral("--baud"), QStringLiteral("115200"),
                     QStringLiteral("--rate"), QStringLiteral("10"), QStringLiteral("--scenario"), QStringLiteral("straight"),
                     QStringLiteral("--speed"), QStringLiteral("12"), QStringLiteral("--heading"), QStringLiteral("45"),
                     QStringLiteral("--decimals"), QStringLiteral("6"), QStringLiteral("--listen"), listen,
                     QStringLiteral("--start-time"),
                     QStringLiteral("2026-12-11T09:05:07Z"), QStringLiteral("--duration"), QStringLiteral("60")});
        proc_.waitForStarted(5000);
        // The simulator publishes its end of the line as a symlink; poll for it.
        for (int i = 0; i < 400 && !QFileInfo::exists(link); ++i)
            QThread::msleep(5);
    }
    ~Simulator() { stop(); }
    // The receiver pulled out: the simulator ends and its line hangs up.
    void stop()
    {
        if (proc_.state() == QProcess::NotRunning)
            return;
        proc_.terminate();
        if (!proc_.waitForFinished(3000))
            proc_.kill();
        proc_.waitForFinished(1000);
    }

private:
    QProcess proc_;
};

int recordCount(const QByteArray& file)
{
    return int(file.count("$GBASE;V4;"));
}

} // namespace

TEST(WorkEndToEnd, DriveWithTheSimulatorAndLeaveByTheExitKey)
{
    WorkFixture f;
    const QString link = f.dir.file(QStringLiteral("gps"));
    const QString listen = f.dir.file(QStringLiteral("listen.bin"));
    f.settings(QStringLiteral("[CommPort]\r\nPort=%1\r\nBaudRate=115200\r\n"
                              "[Settings]\r\nWidth=18\r\n"
                              "[Functions]\r\nVIEW=1\r\n[View]\r\nSPEED=1\r\nPATH=1\r\nAREA=1\r\n"
                              "[GPS]\r\nCURRENT=1\r\nFREQ=10\r\n")
                   .arg(link));
    f.dir.write(QStringLiteral("gps.ini"), QByteArray("[RECEIVER]\r\nCOUNT=1\r\n[1]\r\nNAME=Simulated\r\nFREQ=1,5,10\r\n"
                                                      "FREQ_CONFIG[10]=$PSIM,RATE,10\r\nBASE_CONFIG[0]=$PSIM,GGA,ON\r\n"
                                                      "BASE_CONFIG[2]=#B5#62#06#08\r\n"));
    Simulator sim(link, listen);
    ASSERT_TRUE(QFileInfo::exists(link)) << "gnss-sim did not start";

    f.create();
    f.startUp();
    TFormWork& w = f.work();
    ASSERT_TRUE(w.work.reader.portOpen());
    EXPECT_TRUE(f.gps().tGPSread->isActive());
    EXPECT_FALSE(w.pError->isVisible() && w.pError->text() == QStringLiteral("НЕ НАЙДЕН GNSS ПРИЕМНИК"));
    w.RunPendingCommand(); // day palette
    w.FormKeyDown(54);     // spraying on
    w.RunPendingCommand();

    // The reader's ticks, called in place of its 10 ms timer (a read waits
    // at most 10 ms for bytes), until a dozen points are stored.
    const QString track = f.dir.file(QStringLiteral("_base/0/GBASE.txt"));
    QElapsedTimer clock;
    clock.start();
    int ticks = 0;
    while (clock.elapsed() < 8000) {
        f.gps().tGPSreadTimer();
        if (++ticks % 5 == 0)
            w.RunPendingCommand();
        if (w.work.state.TrackCount >= 12)
            break;
    }
    ASSERT_GE(w.work.state.TrackCount, 12) << "no drive recorded in 8 s";

    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&w, &esc);
    w.RunPendingCommand();
    EXPECT_FALSE(w.work.reader.portOpen());
    for (int i = 0; i < TFormSplash::kStopStages; ++i)
        f.splash().Timer2Timer();
    EXPECT_TRUE(w.closed());

    // Track file: the header and one record per stored point, spraying on.
    QFile tf(track);
    ASSERT_TRUE(tf.open(QIODevice::ReadOnly));
    const QByteArray text = tf.readAll();
    const QList<QByteArray> lines = text.split('\n');
    EXPECT_EQ(lines[0].trimmed(),
              QByteArray("VERSION;C_SPEED;C_PATH;C_AREA;C_LAT;C_LONG;C_HEIGHT;C_UTM_X;C_UTM_Y;C_AZIMUT;C_FREQ;C_DATE;C_TIME;"
                         "C_QUALITY;C_WIDTH;C_FILL;C_VCC;C_SQUARE;C_PDOP;"));
    const int records = recordCount(text);
    EXPECT_GE(records, 12);
    for (int i = 1; i <= records; ++i) {
        const QList<QByteArray> tok = lines[i].trimmed().split(';');
        ASSERT_GE(tok.size(), 20);
        EXPECT_EQ(tok[12], QByteArray("111226")) << "C_DATE";
        EXPECT_EQ(tok[15], QByteArray("18")) << "C_WIDTH";
        EXPECT_EQ(tok[16], QByteArray("1")) << "C_FILL";
        EXPECT_TRUE(lines[i].trimmed().endsWith("*00"));
    }

    // Registry: the field's totals and, after the close, spraying off.
    const QString base = f.readCp1251("_base/base.ini");
    EXPECT_TRUE(base.contains(QStringLiteral("SIZE=%1").arg(records))) << base.toStdString();
    EXPECT_TRUE(base.contains(QStringLiteral("Zone=39")));
    EXPECT_TRUE(base.contains(QStringLiteral("EndDate=11.12.2026")));
    EXPECT_TRUE(base.contains(QStringLiteral("Spray=0")));
    EXPECT_FALSE(base.contains(QStringLiteral("Put=0\r\n"))) << "the drive counted its path";

    // The receiver was sent its rate and base commands.
    QFile lf(listen);
    ASSERT_TRUE(lf.open(QIODevice::ReadOnly));
    const QByteArray sent = lf.readAll();
    EXPECT_TRUE(sent.contains("$PSIM,RATE,10\r\n$PSIM,GGA,ON\r\n\xB5\x62\x06\x08")) << sent.toHex().toStdString();

    const QString log = f.readCp1251("logFile.txt");
    EXPECT_TRUE(log.contains(QStringLiteral("\"Включение программы обработки\";")));
    EXPECT_TRUE(log.contains(QStringLiteral("\"Завершение программы обработки\";")));
}

TEST(WorkEndToEnd, DrawnStripIsOnTheMapAfterAFewFixes)
{
    // The same drive, watched on the map: green appears under the vehicle.
    WorkFixture f;
    const QString link = f.dir.file(QStringLiteral("gps"));
    f.settings(QStringLiteral("[CommPort]\r\nPort=%1\r\nBaudRate=115200\r\n[Settings]\r\nWidth=18\r\n").arg(link));
    Simulator sim(link, f.dir.file(QStringLiteral("listen.bin")));
    ASSERT_TRUE(QFileInfo::exists(link));
    f.create();
    f.startUp();
    TFormWork& w = f.work();
    w.RunPendingCommand();
    w.FormKeyDown(54);
    w.RunPendingCommand();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 8000 && w.work.state.TrackCount < 22)
        f.gps().tGPSreadTimer();
    ASSERT_GE(w.work.state.TrackCount, 22);
    const QImage pic = w.Map->picture();
    const int cx = w.map.MapCenterX, cy = w.map.MapCenterY;
    auto green = [&](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                n += pic.pixel(x, y) == 0xff008000u;
        return n;
    };
    // Behind the vehicle (below its marker) lies the worked strip, 18 m
    // wide (72 px at zoom 4) and about 7 m long by now; nothing is ahead.
    EXPECT_GT(green(cx - 30, cy + 10, cx + 30, cy + 20), 11 * 61 * 3 / 4);
    EXPECT_EQ(green(cx - 30, cy - 150, cx + 30, cy - 60), 0);
    w.FormClose();
}

TEST(WorkEndToEnd, AReceiverPulledOutAndPluggedBackIsReadAgainWithoutARestart)
{
    WorkFixture f;
    const QString link = f.dir.file(QStringLiteral("gps"));
    f.settings(QStringLiteral("[CommPort]\r\nPort=%1\r\nBaudRate=115200\r\n[Settings]\r\nWidth=18\r\n"
                              "[Functions]\r\nVIEW=1\r\n[View]\r\nSPEED=1\r\nQUALITY=1\r\nTIME=1\r\nPATH=1\r\n")
                   .arg(link));
    auto sim = std::make_unique<Simulator>(link, f.dir.file(QStringLiteral("listen.bin")));
    ASSERT_TRUE(QFileInfo::exists(link));
    f.create();
    f.startUp();
    TFormWork& w = f.work();
    GnssReader& reader = w.work.reader;
    const QString track = f.dir.file(QStringLiteral("_base/0/GBASE.txt"));
    auto records = [&] {
        QFile tf(track);
        return tf.open(QIODevice::ReadOnly) ? recordCount(tf.readAll()) : 0;
    };
    auto tickUntil = [&](const std::function<bool()>& done) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 8000)
            f.gps().tGPSreadTimer();
        return done();
    };
    const TileStyle style{w.TileBackColor, w.TileTextColor, false};
    auto blank = [&](int entry) {
        return w.TileImages[std::size_t(entry)]->picture()
            == drawTile(w.bPanel, TileText{w.work.aView[entry].Caption, QString()}, false, style);
    };

    ASSERT_TRUE(tickUntil([&] { return w.work.state.TrackCount >= 5; }));
    EXPECT_FALSE(blank(view::SPEED));
    EXPECT_FALSE(blank(view::QUALITY));

    // Pulled out: the program lets the line go, says so and blanks what only
    // the receiver knows; the path stays.
    sim->stop();
    ASSERT_TRUE(tickUntil([&] { return reader.waitingForReceiver(); }));
    const int before = records();
    EXPECT_FALSE(reader.portOpen());
    EXPECT_TRUE(w.pError->isVisible());
    EXPECT_EQ(w.pError->text(), QStringLiteral("НЕТ СИГНАЛА ОТ GNSS ПРИЕМНИКА"));
    EXPECT_TRUE(blank(view::SPEED));
    EXPECT_TRUE(blank(view::QUALITY));
    EXPECT_TRUE(blank(view::TIME));
    EXPECT_FALSE(blank(view::PATH));
    EXPECT_TRUE(f.readCp1251("logFile.txt").contains(QStringLiteral("\"Связь с приемником GNSS потеряна: порт ") + link));

    // Plugged back: the same name, a new line. Found on the next look, and
    // recording goes on into the same field.
    sim = std::make_unique<Simulator>(link, f.dir.file(QStringLiteral("listen2.bin")));
    ASSERT_TRUE(QFileInfo::exists(link));
    f.fake.advance(GnssReader::kReopenMs);
    f.gps().tGPSreadTimer();
    ASSERT_TRUE(reader.portOpen());
    EXPECT_TRUE(f.readCp1251("logFile.txt").contains(QStringLiteral("\"Приемник GNSS подключен: порт ") + link));
    ASSERT_TRUE(tickUntil([&] { return records() >= before + 5; }));
    EXPECT_FALSE(blank(view::SPEED));
    EXPECT_FALSE(blank(view::QUALITY));
    EXPECT_FALSE(w.pError->isVisible()) << w.pError->text().toStdString();
    EXPECT_EQ(w.work.state.FieldNumber, 0);
    w.FormClose();
}
