// The work screen: key table, command queue, zoom, palette, menu and map
// buttons, info tiles.
#include "WorkFixture.h"

#include "work/ui/Artwork.h"
#include "work/ui/InfoTiles.h"
#include "work/ui/TileText.h"
#include "work/ui/WorkCommands.h"

#include <QKeyEvent>
#include <QApplication>

using namespace kv::work;
using kv::work::test::WorkFixture;

namespace {

// Each test starts from a finished start-up with the queued day palette already run, so DayMode is
// on and the command queue is empty before the test acts.
struct Started : WorkFixture {
    explicit Started(const QString& ini = QString())
    {
        // An empty string means no settings file is written and the defaults apply.
        if (!ini.isEmpty())
            settings(ini);
        create();
        startUp();
        work().RunPendingCommand(); // the day palette queued by the showing
    }
    // FILL holds the spraying state as a number: 0 is off and 1 is on in these tests.
    double fill() { return work().work.aView[view::FILL].Value; }
    // sendEvent delivers the press at once through the form's key handling. Most keys only queue a
    // command, which a later RunPendingCommand carries out.
    void key(Qt::Key k)
    {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(&work(), &press);
    }
};

} // namespace

// The codes are ASCII-valued: 27 is Escape, 13 is Enter, 49 to 54 are the digits '1' to '6', and
// 65 and 69 are 'A' and 'E'. Keys 2, 5 and Enter map to None. ToggleMenu carries no command
// because it acts directly.
TEST(WorkKeys, KeyTable)
{
    struct Case {
        int vk;
        KeyAction::Kind kind;
        QString command;
    };
    const Case cases[] = {
        {27, KeyAction::Queue, command::Exit},    {65, KeyAction::Queue, command::Exit},
        {49, KeyAction::ToggleMenu, {}},          {51, KeyAction::Queue, command::ZoomIn},
        {52, KeyAction::Queue, command::ZoomOut}, {54, KeyAction::Queue, command::Fill},
        {69, KeyAction::Queue, command::DayNight}, {50, KeyAction::None, {}},
        {53, KeyAction::None, {}},                {13, KeyAction::None, {}},
    };
    // The code is streamed into each expectation so a failure names the key that broke.
    for (const Case& c : cases) {
        const KeyAction a = workKeyAction(c.vk);
        EXPECT_EQ(a.kind, c.kind) << c.vk;
        EXPECT_EQ(a.command, c.command) << c.vk;
    }
}

// The queue holds a single pending command, so pressing the same key twice before a tick leaves
// one Fill. Spraying goes 0 to 1 once, not back to 0.
TEST(WorkCommandQueue, KeySixTwiceInOneTickSwitchesSprayingOnce)
{
    Started f;
    EXPECT_EQ(f.fill(), 0);
    f.key(Qt::Key_6);
    f.key(Qt::Key_6);
    f.work().RunPendingCommand();
    EXPECT_EQ(f.fill(), 1);
    EXPECT_TRUE(f.work().commands.empty());
    f.work().RunPendingCommand(); // nothing left
    EXPECT_EQ(f.fill(), 1);
    // This press turns spraying off and the next one turns it on again, which is the state the
    // registry check below expects.
    f.key(Qt::Key_6);
    f.work().RunPendingCommand();
    EXPECT_EQ(f.fill(), 0);
    // Standing still, the redraw writes the spraying state to the registry.
    f.key(Qt::Key_6);
    f.work().RunPendingCommand();
    EXPECT_TRUE(f.readCp1251("_base/base.ini").contains(QStringLiteral("Spray=1")));
}

TEST(WorkCommandQueue, LaterCommandReplacesAndUnknownNamesAreDropped)
{
    Started f;
    f.key(Qt::Key_6);
    // A newer command overwrites the pending one instead of waiting behind it, so Fill never runs.
    // Zoom doubles from 4 to 8.
    f.key(Qt::Key_3); // replaces spraying by zoom in
    f.work().RunPendingCommand();
    EXPECT_EQ(f.fill(), 0);
    EXPECT_EQ(f.work().work.state.Zoom, 8);

    // An unrecognised name is still taken off the queue, so it cannot block later commands, and it
    // changes nothing.
    f.work().commands.queue(QStringLiteral("Нет такой команды"));
    f.work().RunPendingCommand();
    EXPECT_TRUE(f.work().commands.empty());
    EXPECT_EQ(f.work().work.state.Zoom, 8);

    // The button only queues Exit. The test never runs it, so the form stays open.
    f.work().Button1Click();
    EXPECT_EQ(f.work().commands.PendingCommand, command::Exit);
}

TEST(WorkCommandQueue, ZoomStepsStopAtTheEndsAndReachTheRegistry)
{
    Started f;
    TFormWork& w = f.work();
    EXPECT_EQ(w.work.state.Zoom, 4);
    // Zoom halves per step, from 4 to 2 to 1, and the last two presses stay clamped at 1.
    for (int i = 0; i < 4; ++i) {
        f.key(Qt::Key_4);
        w.RunPendingCommand();
    }
    EXPECT_EQ(w.work.state.Zoom, 1);
    EXPECT_TRUE(f.readCp1251("_base/base.ini").contains(QStringLiteral("ZOOM=1")));
    // Doubling from 1 reaches 32 after five steps, and the remaining two presses stay clamped at
    // 32. Each step writes ZOOM to base.ini.
    for (int i = 0; i < 7; ++i) {
        f.key(Qt::Key_3);
        w.RunPendingCommand();
    }
    EXPECT_EQ(w.work.state.Zoom, 32);
    EXPECT_TRUE(f.readCp1251("_base/base.ini").contains(QStringLiteral("ZOOM=32")));
}

TEST(WorkPalette, SwitchSetsEveryPartAndLoadsTheTileBackground)
{
    // VIEW=1 turns on the tile column and SPEED=1 gives it a tile, so the tile background and the
    // SPEED tile take part in the switch.
    Started f(QStringLiteral("[Functions]\r\nVIEW=1\r\n[View]\r\nSPEED=1\r\n"));
    TFormWork& w = f.work();
    // Day after start-up; no background files: bPanel stays the drawn default.
    EXPECT_TRUE(w.map.DayMode);
    EXPECT_EQ(w.palette().color(QPalette::Window), QColor(207, 148, 41));
    EXPECT_EQ(w.pMenu->palette().color(QPalette::Window), QColor(255, 255, 255));
    EXPECT_EQ(w.TileBackColor, 0xffffffffu);
    EXPECT_EQ(w.TileTextColor, 0xff000000u);
    EXPECT_TRUE(w.TileImagePath.endsWith(QStringLiteral("/_imgs/forms/window_.bmp")));
    EXPECT_EQ(w.bPanel.size(), QSize(171, 58));

    // Ship the backgrounds: the next switch (to night) loads the night one.
    ASSERT_TRUE(writeTileBackgrounds(f.dir.file(QStringLiteral("_imgs/forms"))));
    // E queues DayNight, and running it flips DayMode and repaints every part: form, menu, tile
    // colours, panel background and map.
    f.key(Qt::Key_E);
    w.RunPendingCommand();
    EXPECT_FALSE(w.map.DayMode);
    EXPECT_EQ(w.palette().color(QPalette::Window), QColor(0, 0, 0));
    EXPECT_EQ(w.pMenu->palette().color(QPalette::Window), QColor(0, 0, 0));
    EXPECT_EQ(w.TileBackColor, 0xff000000u);
    // The night panel now comes from the shipped file instead of the drawn default.
    EXPECT_EQ(w.bPanel.pixel(85, 30), tileBackground(false, false).pixel(85, 30));
    EXPECT_EQ(w.Map->picture().pixel(50, 50), 0xff000000u) << "night map is black";
    EXPECT_EQ(w.Map->picture().pixel(0, 0), 0xffffffffu) << "with a white frame";
    EXPECT_EQ(w.TileImages[view::SPEED]->picture().size(), QSize(171, 58));

    // A background file that disappears keeps the last one.
    QFile::remove(f.dir.file(QStringLiteral("_imgs/forms/window_.bmp")));
    // Switching back to day looks for window_.bmp, which was just removed. bPanel keeps the
    // background loaded for night rather than falling back to the drawn one.
    f.key(Qt::Key_E);
    w.RunPendingCommand();
    EXPECT_TRUE(w.map.DayMode);
    EXPECT_EQ(w.bPanel.pixel(85, 30), tileBackground(false, false).pixel(85, 30));
}

TEST(WorkMenu, ToggleOpensBesideTheMapsRightEdge)
{
    Started f(QStringLiteral("[Functions]\r\nPOI=1\r\nAB=1\r\nSQUARE=1\r\n"));
    TFormWork& w = f.work();
    EXPECT_FALSE(w.pMenu->isVisible());
    f.key(Qt::Key_1);
    EXPECT_TRUE(w.pMenu->isVisible()) << "at once, not through the queue";
    // 136 is the menu's width and 8 is the margin, so the menu's right edge sits 8 px inside the
    // map's right edge.
    EXPECT_EQ(w.pMenu->pos(), QPoint(w.PMap->width() - 136 - 8, 8));
    f.key(Qt::Key_1);
    EXPECT_FALSE(w.pMenu->isVisible());
}

// The POI, AB and SQUARE settings put three buttons in the menu, stacked 120 px apart from y = 8.
TEST(WorkMenu, MapButtonsStandLeftOfTheMenuAndOfEachOther)
{
    Started f(QStringLiteral("[Functions]\r\nPOI=1\r\nAB=1\r\nSQUARE=1\r\n"));
    TFormWork& w = f.work();
    const int mapWidth = w.PMap->width();
    w.ToggleMenu();
    w.iSquareClick();
    EXPECT_EQ(w.commands.PendingCommand, command::Measure);
    EXPECT_FALSE(w.pMenu->isVisible());
    EXPECT_TRUE(w.iSquare_2->isVisible());
    EXPECT_FALSE(w.iSquare->isVisibleTo(w.pMenu));
    EXPECT_EQ(w.iSquare_2->pos(), QPoint(mapWidth - 264, 16));
    // The menu closes up: the remaining buttons stack from the top.
    EXPECT_EQ(w.iPOIA->pos(), QPoint(8, 128));

    w.ToggleMenu();
    w.iPOIAClick();
    EXPECT_TRUE(w.iPOIB_2->isVisible());
    EXPECT_FALSE(w.iPOIA->isVisibleTo(w.pMenu));
    // A second map button stands another 128 px to the left of the one already shown, so the
    // buttons never overlap.
    EXPECT_EQ(w.iPOIB_2->pos(), QPoint(mapWidth - 264 - 128, 16));

    // B within the notice time stores nothing but still brings A back.
    w.tPOI->start();
    // With tPOI running, the click is inside the notice time.
    w.iPOIB_2Click();
    EXPECT_FALSE(w.iPOIB_2->isVisible());
    EXPECT_TRUE(w.iPOIA->isVisibleTo(w.pMenu));
    w.tPOITimer();
    EXPECT_FALSE(w.tPOI->isActive());

    w.iSquare_2Click();
    EXPECT_FALSE(w.iSquare_2->isVisible());
    EXPECT_TRUE(w.iSquare->isVisibleTo(w.pMenu));
    w.RunPendingCommand();

    // Alone on the map, B stands just left of where the menu opens.
    w.iPOIAClick();
    // With iSquare_2 gone, B takes the first slot, mapWidth - 264, instead of staying 128 px
    // further left.
    EXPECT_EQ(w.iPOIB_2->pos(), QPoint(mapWidth - 264, 16));
}

TEST(WorkMenu, PointButtonsReachTheFeaturesOnlyOutsideTheNoticeTime)
{
    struct Recorder : WorkFeatures {
        std::vector<QString> kinds;
        int measures = 0;
        void AddPoi(const QString& kind) override { kinds.push_back(kind); }
        void Measure() override { ++measures; }
    } rec;
    Started f(QStringLiteral("[Functions]\r\nPOI=1\r\nAB=1\r\nSQUARE=1\r\n"));
    TFormWork& w = f.work();
    // The recorder replaces the features so that the POI kinds and measure calls can be counted.
    w.setFeatures(&rec);
    // A plain point records an empty kind, while A and B record "A" and "B".
    w.iPOIClick();
    w.tPOI->start();
    w.iPOIClick(); // within 3 s: ignored
    w.iPOIAClick(); // ignored too
    EXPECT_FALSE(w.iPOIB_2->isVisible());
    w.tPOITimer();
    w.iPOIAClick();
    w.iPOIB_2Click();
    EXPECT_EQ(rec.kinds, (std::vector<QString>{QString(), QStringLiteral("A"), QStringLiteral("B")}));
    w.iSquareClick();
    w.RunPendingCommand();
    EXPECT_EQ(rec.measures, 1);
    // The recorder is detached before the fixture tears down the form.
    w.setFeatures(nullptr);
}

TEST(WorkTiles, DrawnOnlyWithTheColumnOn)
{
    {
        Started f(QStringLiteral("[View]\r\nSPEED=1\r\n"));
        f.work().DrawInfoTiles();
        EXPECT_TRUE(f.work().TileImages[view::SPEED]->picture().isNull());
        EXPECT_FALSE(f.work().TileImages[view::SPEED]->isVisibleTo(&f.work()));
    }
    {
        // The tile is drawn only with VIEW=1. Without it, as above, the SPEED setting alone leaves
        // no picture.
        Started f(QStringLiteral("[Functions]\r\nVIEW=1\r\n[View]\r\nSPEED=1\r\n"));
        f.work().work.aView[view::SPEED].Value = 11.6;
        f.work().DrawInfoTiles();
        const QImage a = f.work().TileImages[view::SPEED]->picture();
        EXPECT_FALSE(a.isNull());
        f.work().work.aView[view::SPEED].Value = 7;
        f.work().DrawInfoTiles();
        EXPECT_NE(f.work().TileImages[view::SPEED]->picture(), a) << "the value is drawn";
        // Hidden tiles are drawn too.
        EXPECT_FALSE(f.work().TileImages[view::AREA]->picture().isNull());
    }
}

// Before the first fix the date is empty and TIME holds the start-up
// placeholder: the TIME tile stays empty instead of showing the placeholder
// plus TimeShift (03:00:00), and fills once a fix brings the date.
TEST(WorkTiles, NoTimeBeforeTheFirstFix)
{
    Started f(QStringLiteral("[Functions]\r\nVIEW=1\r\n[View]\r\nDATE=1\r\nTIME=1\r\n[Settings]\r\nTimeShift=3\r\n"));
    TFormWork& w = f.work();
    w.DrawInfoTiles();
    // The expected image is drawn with the same helper and style as the form, so the comparison is
    // exact to the pixel.
    const TileStyle style{w.TileBackColor, w.TileTextColor, false};
    const QImage empty = drawTile(w.bPanel, TileText{QStringLiteral("ВРЕМЯ"), QString()}, false, style);
    EXPECT_EQ(w.TileImages[view::TIME]->picture(), empty);
    EXPECT_EQ(tileText(w.work.aView, view::TIME, 3).value, QString());

    // The time 09:05:07 plus TimeShift 3 gives 12:05:07 once a date is present.
    w.work.aView[view::DATE].Text = QStringLiteral("111226");
    w.work.aView[view::TIME].Text = QStringLiteral("090507,00");
    w.DrawInfoTiles();
    EXPECT_EQ(w.TileImages[view::TIME]->picture(),
              drawTile(w.bPanel, TileText{QStringLiteral("ВРЕМЯ"), QStringLiteral("12:05:07")}, false, style));
}

TEST(WorkCommandQueue, CommandWhileMovingDrawsWithoutStoringTheFixAgain)
{
    Started f;
    TFormWork& w = f.work();
    ViewTable& v = w.work.aView;
    v[view::SPEED].Value = 10;
    v[view::UTM_X].Value = 411537.087;
    v[view::UTM_Y].Value = 6153798.969;
    v[view::DATE].Text = QStringLiteral("111226");
    v[view::TIME].Text = QStringLiteral("090507,00");
    // A speed of 10 counts as moving, so this redraw appends one track point and rewrites SIZE in
    // base.ini.
    w.work.RedrawMap(); // the pipeline's redraw of this moving fix stores it
    ASSERT_EQ(w.work.state.TrackCount, 1);
    const QString registry = f.readCp1251("_base/base.ini");
    EXPECT_TRUE(registry.contains(QStringLiteral("SIZE=1")));

    const QImage before = w.Map->picture();
    // The zoom command redraws the map from the same fix.
    f.key(Qt::Key_3); // zoom in while moving
    w.RunPendingCommand();
    EXPECT_EQ(w.work.state.TrackCount, 1) << "no second point for the same fix";
    // The registry stays byte-identical, which shows that the command's redraw wrote nothing for
    // the fix.
    EXPECT_EQ(f.readCp1251("_base/base.ini"), registry);
    EXPECT_NE(w.Map->picture(), before) << "but the map is drawn at the new scale";
    EXPECT_EQ(w.work.state.Zoom, 8);
}
