// Guidance, points and measurement on the work screen: the lightbar's
// layout and colours, the point buttons with their 3-second lock and the
// notice, and the measurement buttons.
#include "work-ui/WorkFixture.h"

#include "common/Cp1251.h"
#include "work/map/MapPalette.h"
#include "work/ui/TileText.h"

#include <QFrame>

using namespace kv::work;
using kv::work::test::WorkFixture;

namespace {

struct Started : WorkFixture {
    explicit Started(const QString& ini, QSize screen = QSize(1024, 768))
    {
        settings(ini);
        create(screen);
        startUp();
    }
    void at(double x, double y)
    {
        ViewTable& v = work().work.aView;
        v[view::UTM_X].Value = x;
        v[view::UTM_Y].Value = y;
        v[view::DATE].Text = "111226";
        v[view::TIME].Text = "090507,00";
    }
    QString poiFile() { return readCp1251("_base/0/POI.ini"); }
};

TEST(GuideScreen, LightbarLaidOutAboveTheMapWithThePalettesOutline)
{
    Started f("[Functions]\r\nLINE=1\r\n");
    TFormWork& w = f.work();
    WorkGuide& g = w.guide();
    ASSERT_TRUE(w.pLine->isVisible());
    ASSERT_NE(g.lLine, nullptr);
    const int width = w.pLine->width();
    EXPECT_EQ(width, w.PMap->width());
    const LightbarLayout l = lightbarLayout(width);
    EXPECT_EQ(g.lLine->geometry().left(), l.labelLeft);
    EXPECT_EQ(g.lLine->size(), QSize(96, 31));
    for (std::size_t k = 0; k < 10; ++k) {
        EXPECT_EQ(g.sL[k]->x(), l.left[k]) << k;
        EXPECT_EQ(g.sR[k]->x(), l.right[k]) << k;
        EXPECT_EQ(g.sL[k]->size(), QSize(17, 41));
    }
    // Night at creation: white outlines; the day palette's are black, and
    // blank lamps take the form's colour.
    EXPECT_EQ(g.sL[0]->outline(), 0xffffffffu);
    w.RunPendingCommand(); // day
    EXPECT_EQ(g.sL[0]->outline(), 0xff000000u);
    EXPECT_EQ(g.sR[9]->outline(), 0xff000000u);
    EXPECT_EQ(g.lLine->palette().color(QPalette::WindowText), QColor(0, 0, 0));
    // No fix, no track: nothing to follow.
    EXPECT_EQ(g.lLine->text(), "---");
    EXPECT_EQ(g.sL[0]->fill(), mapcolor::FormDay);
    w.SwitchPalette(); // night
    EXPECT_EQ(g.sL[3]->outline(), 0xffffffffu);
    EXPECT_EQ(g.sL[3]->fill(), 0xff000000u);
}

// The panels in the cabs: every lamp stands wholly on the lightbar, clear
// of the label, with or without big buttons.
TEST(GuideScreen, EveryLampIsOnThePanelOfEveryScreen)
{
    const QSize screens[] = {{800, 600}, {1024, 600}, {1024, 768}, {1280, 800}, {1280, 1024}, {1366, 768}};
    for (const QSize screen : screens) {
        for (const char* big : {"0", "1"}) {
            SCOPED_TRACE(QStringLiteral("%1x%2 BigButtons=%3").arg(screen.width()).arg(screen.height()).arg(big).toStdString());
            Started f(QStringLiteral("[Functions]\r\nLINE=1\r\n[Settings]\r\nBigButtons=%1\r\n").arg(big), screen);
            TFormWork& w = f.work();
            WorkGuide& g = w.guide();
            const QRect panel = w.pLine->rect();
            const QRect label = g.lLine->geometry();
            for (std::size_t k = 0; k < 10; ++k) {
                for (const auto* lamp : {g.sL[k], g.sR[k]}) {
                    EXPECT_TRUE(panel.contains(lamp->geometry())) << k << " at " << lamp->x() << " of " << panel.width();
                    EXPECT_FALSE(lamp->geometry().intersects(label)) << k;
                }
                // Narrower than 600 px (800 x 600 with big buttons) the lamps
                // touch as they always did; wider, they never do.
                if (k > 0 && panel.width() >= 600) {
                    EXPECT_FALSE(g.sL[k]->geometry().intersects(g.sL[k - 1]->geometry())) << k;
                    EXPECT_FALSE(g.sR[k]->geometry().intersects(g.sR[k - 1]->geometry())) << k;
                }
            }
            // The bar stays symmetric about the label.
            EXPECT_EQ(label.left() - (g.sL[9]->x()), g.sR[9]->geometry().right() + 1 - label.right() - 1);
        }
    }
}

TEST(GuideScreen, NoLightbarWithoutALineMode)
{
    Started f("[Functions]\r\nLINE=0\r\n");
    EXPECT_FALSE(f.work().pLine->isVisible());
    EXPECT_EQ(f.work().guide().lLine, nullptr);
    EXPECT_EQ(f.work().PMap->y(), 8);
}

TEST(GuideScreen, PointButtonsTakeOnePointPerNotice)
{
    Started f("[Functions]\r\nPOI=1\r\nAB=1\r\n");
    TFormWork& w = f.work();
    w.RunPendingCommand();
    f.at(1000, 5000);
    w.iPOIClick();
    EXPECT_TRUE(w.tPOI->isActive());
    EXPECT_EQ(w.tPOI->interval(), 3000);
    ASSERT_TRUE(w.pPOI->isVisible());
    EXPECT_EQ(w.lPOIName->text(), "1");
    EXPECT_EQ(w.pPOI->pos(), QPoint(int(std::lrint((w.PMap->width() - 177) / 2.0)), int(std::lrint((w.PMap->height() - 89) / 2.0))));
    // Within the 3 seconds: neither button takes a point.
    w.iPOIClick();
    w.iPOIAClick();
    EXPECT_TRUE(f.poiFile().contains("COUNT=1\r\n"));
    EXPECT_FALSE(w.iPOIB_2->isVisible());

    w.tPOITimer();
    EXPECT_FALSE(w.pPOI->isVisible());
    EXPECT_FALSE(w.tPOI->isActive());
    w.iPOIAClick();
    EXPECT_EQ(w.lPOIName->text(), "A");
    EXPECT_TRUE(w.iPOIB_2->isVisible());
    // B within the lock: no point, but the A button comes back.
    w.iPOIB_2Click();
    EXPECT_FALSE(w.iPOIB_2->isVisible());
    EXPECT_TRUE(w.iPOIA->isVisibleTo(w.pMenu));
    EXPECT_TRUE(f.poiFile().contains("COUNT=2\r\n"));
    EXPECT_FALSE(f.poiFile().contains("TYPE=B"));

    w.tPOITimer();
    w.iPOIAClick();
    w.tPOITimer();
    f.at(1000, 5100);
    w.iPOIB_2Click();
    EXPECT_EQ(w.lPOIName->text(), "B");
    const QString file = f.poiFile();
    EXPECT_TRUE(file.contains("[3]\r\nACTIVE=1\r\nNAME=B\r\nNOTE=4\r\n")) << file.toStdString();
    EXPECT_TRUE(file.contains("COUNT=4\r\n"));
    ASSERT_EQ(w.guide().guidance.aPOI.size(), 4u);
    EXPECT_EQ(w.guide().guidance.aPOI[3].TYPE, "B");
    EXPECT_DOUBLE_EQ(w.guide().guidance.aPOI[3].UTM_Y, 5100);

    // The points come back with the next start.
    w.FormClose();
    EXPECT_TRUE(w.guide().guidance.aPOI.empty());
}

TEST(GuideScreen, MeasurementButtonsToggleAndNumber)
{
    Started f("[Functions]\r\nSQUARE=1\r\nVIEW=1\r\n[View]\r\nSQUARE=1\r\n");
    TFormWork& w = f.work();
    w.RunPendingCommand();
    w.iSquareClick();
    w.RunPendingCommand();
    EXPECT_EQ(w.work.aView[view::SQUARE].Value, 1);
    EXPECT_EQ(tileText(w.work.aView, view::SQUARE, 0).value, "ВКЛ");
    EXPECT_TRUE(f.readCp1251("_base/base.ini").contains("SQUARES=1\r\n"));
    EXPECT_TRUE(w.iSquare_2->isVisible());
    w.iSquare_2Click();
    w.RunPendingCommand();
    EXPECT_EQ(w.work.aView[view::SQUARE].Value, 0);
    EXPECT_EQ(tileText(w.work.aView, view::SQUARE, 0).value, "НЕТ");
    EXPECT_TRUE(w.iSquare->isVisibleTo(w.pMenu));
    w.iSquareClick();
    w.RunPendingCommand();
    EXPECT_EQ(w.work.aView[view::SQUARE].Value, 2);
    EXPECT_TRUE(f.readCp1251("_base/base.ini").contains("SQUARES=2\r\n"));
}

} // namespace
