// Start-up: the three windows, the stages of Timer1 and what they leave.
#include "WorkFixture.h"
#include "work/Refusals.h"
#include "support/Socat.h"

#include "work/ui/WorkLayout.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QProgressBar>
#include <QTimer>
#include <stdexcept>

using namespace kv::work;
using kv::work::test::WorkFixture;

TEST(WorkStartup, EmptyFolderGivesRegistryFieldZeroAndNoReceiver)
{
    WorkFixture f;
    f.create();
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("ОБРАБОТКА"));
    EXPECT_TRUE(f.splash().Timer1->isActive());
    EXPECT_EQ(f.splash().StageCounter, 0);
    EXPECT_FALSE(f.work().isVisible());
    EXPECT_FALSE(f.gps().isVisible());
    // The gauge stands in the middle of the 640 x 480 splash, pb 40 px below.
    EXPECT_EQ(f.splash().pGauge->geometry(), QRect(219, 227, 202, 25));
    EXPECT_EQ(f.splash().pb->geometry().topLeft(), QPoint(219, 267));
    EXPECT_TRUE(f.readCp1251("logFile.txt").contains(QStringLiteral(",\"Включение программы обработки\";")));

    std::vector<QString> statuses;
    std::vector<int> strip;
    for (int i = 0; i < TFormSplash::kStartStages; ++i) {
        f.splash().Timer1Timer();
        statuses.push_back(f.splash().status());
        strip.push_back(f.splash().shape2Width());
        if (f.splash().StageCounter == 11) {
            EXPECT_TRUE(QFileInfo::exists(f.dir.file("_base/base.ini")));
            EXPECT_TRUE(QFileInfo(f.dir.file("_base/0")).isDir());
        }
    }
    EXPECT_EQ(statuses[0], QStringLiteral("Загрузка..."));
    EXPECT_EQ(statuses[10], QStringLiteral("Загрузка сохранений..."));
    EXPECT_EQ(statuses[11], QStringLiteral("Поиск GPS приемника..."));
    EXPECT_EQ(statuses[12], QStringLiteral("Настройка интерфейса..."));
    EXPECT_EQ(statuses[13], QStringLiteral("Загрузка трека..."));
    EXPECT_EQ(statuses[14], QStringLiteral("Загрузка..."));
    EXPECT_EQ(statuses[19], QStringLiteral("Отображаем форму обработки..."));
    EXPECT_EQ(strip[0], 10);
    EXPECT_EQ(strip[19], 200);

    // No port configured: the splash says so in red for 3 s each time, the
    // work screen shows without a receiver.
    EXPECT_FALSE(f.splash().Timer1->isActive());
    EXPECT_TRUE(f.work().tAction->isActive());
    EXPECT_TRUE(f.work().isVisible());
    EXPECT_FALSE(f.splash().isVisible());
    EXPECT_TRUE(f.work().pError->isVisible());
    EXPECT_EQ(f.work().pError->text(), QStringLiteral("НЕ НАЙДЕН GNSS ПРИЕМНИК"));
    EXPECT_EQ(f.splash().statusColour(), QColor(255, 0, 0));
    EXPECT_EQ(std::count(f.fake.waits.begin(), f.fake.waits.end(), 3000), 2);
    EXPECT_FALSE(f.gps().tGPSread->isActive());

    const QString base = f.readCp1251("_base/base.ini");
    EXPECT_TRUE(base.contains(QStringLiteral("Count=1")));
    EXPECT_TRUE(base.contains(QStringLiteral("Current=0")));
    EXPECT_TRUE(base.contains(QStringLiteral("Name=Поле")));
    EXPECT_EQ(f.work().work.state.FieldDir, f.dir.path() + QStringLiteral("/_base/0/"));

    // Showing the work screen created the map and queued the day palette.
    EXPECT_TRUE(f.work().map.hasBuffer());
    EXPECT_EQ(f.work().map.size(), f.work().PMap->size());
    EXPECT_EQ(f.work().commands.PendingCommand, QStringLiteral("День_и_ночь"));
    EXPECT_FALSE(f.work().map.DayMode);
    f.work().RunPendingCommand();
    EXPECT_TRUE(f.work().map.DayMode);
    EXPECT_EQ(f.work().Map->picture().pixel(40, 40), 0xffffffffu) << "day map is white";
}

TEST(WorkStartup, StatusBarSitsOnTheMapsTopLeftCorner)
{
    WorkFixture f;
    f.create();
    f.startUp();
    const QRect m = f.work().PMap->geometry();
    EXPECT_EQ(f.work().pError->geometry().topLeft(), m.topLeft() + QPoint(1, 1));
    EXPECT_EQ(f.work().pError->width(), m.width() - 2);
    EXPECT_EQ(f.work().pError->font().pixelSize(), 21);
    EXPECT_TRUE(f.work().pError->font().bold());
    f.work().HideStatus();
    EXPECT_FALSE(f.work().pError->isVisible());
    f.work().ShowStatus(QStringLiteral("ПОИСК СПУТНИКОВ..."));
    EXPECT_TRUE(f.work().pError->isVisible());
    EXPECT_EQ(f.work().pError->text(), QStringLiteral("ПОИСК СПУТНИКОВ..."));
}

TEST(WorkStartup, DebugModeShowsTheLabelsAndDropsStayOnTop)
{
    for (bool debug : {false, true}) {
        WorkFixture f;
        f.settings(debug ? QStringLiteral("[Mode]\r\nDebug=1\r\n") : QStringLiteral("[Mode]\r\nDebug=0\r\n"));
        f.create();
        EXPECT_EQ(f.work().windowFlags().testFlag(Qt::WindowStaysOnTopHint), !debug);
        EXPECT_TRUE(f.work().windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_TRUE(f.splash().windowFlags().testFlag(Qt::FramelessWindowHint));
        f.startUp();
        for (QLabel* label : f.work().l)
            EXPECT_EQ(label->isVisible(), debug);
        if (debug) {
            // A redraw fills the read-outs: cycle time, processor load, frame time.
            f.fake.load = {12, 40};
            f.fake.advance(250);
            f.work().RedrawMap();
            EXPECT_EQ(f.work().l[1]->text(), QStringLiteral("Загрузка процессора: ,12,40"));
            EXPECT_TRUE(f.work().l[0]->text().startsWith(QStringLiteral("Время отрисовки цикла: ")));
            EXPECT_TRUE(f.work().l[2]->text().startsWith(QStringLiteral("Время отрисовки кадра: ")));
            EXPECT_EQ(f.work().l[0]->font().pixelSize(), 27);
            EXPECT_EQ(f.work().l[5]->font().pixelSize(), 21);
        }
    }
}

TEST(WorkStartup, WindowGeometryFromTheScreen)
{
    struct Case {
        bool big;
        bool view;
        int line;
        QRect window; // after start-up (centred)
        QRect map;
    };
    const Case cases[] = {
        {false, false, 0, QRect(80, 0, 864, 768), QRect(8, 8, 848, 752)},
        {true, false, 0, QRect(130, 0, 764, 768), QRect(8, 8, 748, 752)},
        {false, true, 0, QRect(80, 0, 864, 768), QRect(185, 8, 671, 752)},
        {true, true, 0, QRect(130, 0, 764, 768), QRect(358, 8, 398, 752)},
        {false, true, 1, QRect(80, 0, 864, 768), QRect(185, 8 + layout::kLightbarHeight + 8, 671, 752 - layout::kLightbarHeight - 8)},
    };
    for (const Case& c : cases) {
        WorkFixture f;
        f.settings(QStringLiteral("[Settings]\r\nBigButtons=%1\r\n[Functions]\r\nVIEW=%2\r\nLINE=%3\r\n")
                       .arg(int(c.big))
                       .arg(int(c.view))
                       .arg(c.line));
        f.create(QSize(1024, 768));
        // Created at 0, 0; centred by the stage "Настройка интерфейса...".
        EXPECT_EQ(f.work().geometry(), QRect(QPoint(0, 0), c.window.size()));
        f.startUp();
        EXPECT_EQ(f.work().geometry(), c.window) << c.big << c.view << c.line;
        EXPECT_EQ(f.work().PMap->geometry(), c.map) << c.big << c.view << c.line;
        EXPECT_EQ(f.work().pLine->isVisibleTo(&f.work()), c.line > 0);
        if (c.line > 0) {
            EXPECT_EQ(f.work().pLine->geometry(), QRect(185, 8, 671, layout::kLightbarHeight));
        }
    }
}

TEST(WorkStartup, MenuButtonsAndTilesFollowTheSettings)
{
    WorkFixture f;
    f.settings(QStringLiteral("[Functions]\r\nPOI=0\r\nAB=1\r\nSQUARE=2\r\nVIEW=1\r\n"
                              "[View]\r\nSPEED=1\r\nPATH=1\r\nDATE=1\r\n"));
    f.create();
    TFormWork& w = f.work();
    EXPECT_FALSE(w.iPOI->isVisibleTo(w.pMenu));
    EXPECT_TRUE(w.iPOIA->isVisibleTo(w.pMenu));
    EXPECT_TRUE(w.iSquare->isVisibleTo(w.pMenu));
    // Visible buttons stack from the top of the menu.
    EXPECT_EQ(w.iPOIA->pos(), QPoint(8, 8));
    EXPECT_EQ(w.iSquare->pos(), QPoint(8, 128));
    EXPECT_EQ(w.pMenu->size(), QSize(136, 537));

    ASSERT_EQ(w.TileImages.size(), 18u);
    EXPECT_TRUE(w.TileImages[view::SPEED]->isVisibleTo(&w));
    EXPECT_EQ(w.TileImages[view::SPEED]->geometry(), QRect(8, 8, 171, 58));
    EXPECT_EQ(w.TileImages[view::PATH]->geometry(), QRect(8, 72, 171, 58));
    EXPECT_EQ(w.TileImages[view::DATE]->geometry(), QRect(8, 136, 171, 58));
    EXPECT_FALSE(w.TileImages[view::AREA]->isVisibleTo(&w));
    // No tile background in the installation: the drawn default.
    EXPECT_EQ(w.bPanel.size(), QSize(171, 58));
    EXPECT_TRUE(w.TileImagePath.endsWith(QStringLiteral("/_imgs/forms/window.bmp")));
}

TEST(WorkStartup, ARegistryThatCannotBeWrittenNeitherStopsTheStartNorTheExit)
{
    WorkFixture f;
    kv::work::test::RefusedRegistry refused(f.dir.file("_base/base.ini"));
    ASSERT_TRUE(refused.ok());
    f.create();
    bool ended = false;
    f.splash().onProgramEnd = [&] { ended = true; };
    f.startUp();
    // No box anywhere: the red splash line, then the work screen with the
    // error on its status bar (the showing redraw was refused as well).
    EXPECT_TRUE(f.fake.errors.empty()) << f.fake.errors.front().toStdString();
    EXPECT_TRUE(f.work().isVisible());
    EXPECT_TRUE(f.work().pError->isVisible());
    EXPECT_EQ(f.work().pError->text(), QStringLiteral("ОШИБКА ЗАПИСИ НА ДИСК"));
    EXPECT_EQ(std::count(f.fake.waits.begin(), f.fake.waits.end(), 3000), 3) << "the registry's, then the port's two";
    EXPECT_TRUE(f.readCp1251("logFile.txt").contains(QStringLiteral("Ошибка записи на диск: ")));
    f.work().RunPendingCommand(); // the palette's redraw, refused too

    // The exit key takes the program out; the close's refused write is no box either.
    f.work().FormKeyDown(27);
    f.work().RunPendingCommand();
    for (int i = 0; i < TFormSplash::kStopStages; ++i)
        f.splash().Timer2Timer();
    EXPECT_TRUE(f.work().closed());
    EXPECT_TRUE(ended);
    EXPECT_TRUE(f.fake.errors.empty());
    EXPECT_FALSE(QFileInfo::exists(f.dir.file("_base/base.ini")));
}

TEST(WorkStartup, AStageThatFailsDoesNotLeaveTheProgramOnTheSplash)
{
    // Whatever a stage throws goes to the application's error report; the
    // stages go on behind it, so the exit command (run from the last stage
    // on) can still come.
    WorkFixture f;
    f.create();
    f.fake.onProcessEvents = [&] {
        if (f.splash().StageCounter == 14) {
            f.fake.onProcessEvents = nullptr;
            throw std::runtime_error("the track could not be read");
        }
    };
    for (int i = 0; i < 13; ++i)
        f.splash().Timer1Timer();
    EXPECT_THROW(f.splash().Timer1Timer(), std::runtime_error);
    EXPECT_TRUE(f.splash().Timer1->isActive());
    for (int i = 14; i < TFormSplash::kStartStages; ++i)
        f.splash().Timer1Timer();
    EXPECT_TRUE(f.work().tAction->isActive());
    EXPECT_TRUE(f.work().isVisible());
}

// Why the receiver was not found: the splash keeps its short texts, each in
// red for its whole pause; the log names the COM port, its device and the
// system's reason; a port that opens but takes no line settings shows only
// the set-up message.
TEST(WorkStartup, APortThatFailsSaysWhichDeviceAndWhy)
{
    struct Case {
        const char* what;
        QString device;
        std::vector<QString> messages; // on the splash, one per 3 s pause
        QString logged;
    };
    const QString missing = QStringLiteral("/nonexistent/kvwork-test/ttyUSB0");
    const Case cases[] = {
        {"no such device", missing,
         {QStringLiteral("Не удалось открыть порт GPS..."), QStringLiteral("Не удалось настроить порт GPS...")},
         QStringLiteral("Приемник GPS не найден: порт COM3 не открыт: %1: нет такого устройства").arg(missing)},
        {"opens, but is no serial line", QStringLiteral("/dev/null"), {QStringLiteral("Не удалось настроить порт GPS...")},
         QStringLiteral("Приемник GPS не найден: порт COM3 не настроен: /dev/null: не последовательный порт, скорость 4800 не устанавливается")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkFixture f;
        f.settings(QStringLiteral("[CommPort]\r\nPort=COM3\r\nBaudRate=4800\r\n[Ports]\r\nCOM3=%1\r\n").arg(c.device));
        f.create();
        std::vector<QString> shown;
        f.fake.onWait = [&](int ms) {
            if (ms != 3000)
                return;
            shown.push_back(f.splash().status());
            EXPECT_EQ(f.splash().statusColour(), QColor(255, 0, 0)) << shown.back().toStdString();
        };
        f.startUp();
        EXPECT_EQ(shown, c.messages);
        EXPECT_EQ(f.work().pError->text(), QStringLiteral("НЕ НАЙДЕН GNSS ПРИЕМНИК"));
        const QString log = f.readCp1251("logFile.txt");
        EXPECT_TRUE(log.contains(QStringLiteral(",\"%1\";").arg(c.logged))) << log.toStdString();
        EXPECT_EQ(log.count(QStringLiteral("Приемник GPS не найден")), 1) << "one line per start-up";
    }
}

// A field left by power cuts: damage inside the track and a torn last line.
// The torn line is no box, only a log line; the box for the damage inside
// comes once the reader runs, so recording never waits for a touch.
TEST(WorkStartup, ADamagedTrackNeverHoldsOffTheReceiver)
{
    WorkFixture f;
    kv::test::SocatPair line(f.dir.path());
    ASSERT_TRUE(line.ready());
    f.settings(QStringLiteral("[CommPort]\r\nPort=COM3\r\nBaudRate=4800\r\n[Ports]\r\nCOM3=%1\r\n").arg(line.a()));
    const QByteArray rec = "$GBASE;V4;12,3;1520,4;2,7;5530,1234;3859,8;152,4;499789,358;6153123,525;103;10;150612;"
                           "123519,00;4;18;1;0;0;0,9;*00";
    f.dir.write(QStringLiteral("_base/0/GBASE.txt"),
                "VERSION;C_SPEED;C_PATH;C_AREA;C_LAT;C_LONG;C_HEIGHT;C_UTM_X;C_UTM_Y;C_AZIMUT;C_FREQ;C_DATE;C_TIME;"
                "C_QUALITY;C_WIDTH;C_FILL;C_VCC;C_SQUARE;C_PDOP;\r\n"
                    + rec + "\r\n" + QByteArray(rec).replace("12,3", "x") + "\r\n" + rec + "\r\n" + rec.left(50));
    f.create();
    std::vector<bool> readerRunning;
    f.fake.onError = [&](const QString&) { readerRunning.push_back(f.gps().tGPSread->isActive()); };
    f.startUp();
    EXPECT_EQ(f.fake.errors, std::vector<QString>{QStringLiteral("Трек прочитан не полностью: пропущено повреждённых записей: 1")});
    EXPECT_EQ(readerRunning, std::vector<bool>{true}) << "the box came before the receiver was read";
    EXPECT_TRUE(f.work().isVisible());
    EXPECT_EQ(f.work().work.state.TrackCount, 2);
    const QString log = f.readCp1251("logFile.txt");
    EXPECT_TRUE(log.contains(QStringLiteral("Последняя запись трека оборвана (сбой питания)"))) << log.toStdString();
}
