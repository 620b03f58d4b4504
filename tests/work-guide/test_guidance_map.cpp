// Guidance on the coverage map: the target each mode finds during a redraw,
// what the lightbar then shows, and what is drawn (lines, chosen line, pins,
// the debug target line).
#include "work/WorkFixture.h"

#include "work/guide/Guidance.h"

#include <QPainter>
#include <limits>

using namespace kv::work;

namespace {

class GuidanceMap : public kv::work::test::WorkFixture {
protected:
    void begin(const QByteArray& settings)
    {
        start(settings);
        guide = std::make_unique<Guidance>(w());
        map.CreateMapBuffer(QSize(600, 400));
        v(view::WIDTH).Value = 18;
        v(view::UTM_X).Value = 1000;
        v(view::UTM_Y).Value = 5000;
        v(view::AZIMUT).Value = 0; // facing north
        w().aGBASE.reset(100);
    }
    void point(double x, double y, bool fill = true)
    {
        TGBASE& p = w().aGBASE.at(std::size_t(w().state.TrackCount++));
        p.X = p.LeftX = p.RightX = x;
        p.Y = p.LeftY = p.RightY = y;
        p.FillOn = fill;
    }
    void poi(const char* type, double x, double y)
    {
        TPOI p;
        p.ACTIVE = true;
        p.NAME = p.TYPE = type;
        p.UTM_X = x;
        p.UTM_Y = y;
        guide->aPOI.push_back(p);
    }
    void redraw()
    {
        MapInput in;
        in.track = &w().aGBASE;
        in.trackCount = std::size_t(w().state.TrackCount);
        in.UTM_X = v(view::UTM_X).Value;
        in.UTM_Y = v(view::UTM_Y).Value;
        in.AZIMUT = v(view::AZIMUT).Value;
        in.WIDTH = v(view::WIDTH).Value;
        in.WidthK = w().state.WidthK;
        in.Zoom = w().state.Zoom;
        in.FuncLine = w().state.FuncLine;
        in.FuncSquare = w().state.FuncSquare;
        in.DebugMode = w().state.DebugMode;
        map.debugLabel = [this](int n, const QString& t) { labels[n] = t; };
        map.Draw(in, guide.get());
    }
    int count(QRgb colour) const
    {
        int n = 0;
        const QImage& img = map.buffer();
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += img.pixel(x, y) == colour;
        return n;
    }
    std::string lamps() const
    {
        std::string s;
        for (int k = 9; k >= 0; --k)
            s += guide->lightbar.left[std::size_t(k)] == Lamp::Red ? 'R' : guide->lightbar.left[std::size_t(k)] == Lamp::Green ? 'G' : guide->lightbar.left[std::size_t(k)] == Lamp::Off ? 'o' : '-';
        s += '|';
        for (int k = 0; k < 10; ++k)
            s += guide->lightbar.right[std::size_t(k)] == Lamp::Red ? 'R' : guide->lightbar.right[std::size_t(k)] == Lamp::Green ? 'G' : guide->lightbar.right[std::size_t(k)] == Lamp::Off ? 'o' : '-';
        return s;
    }

    CoverageMap map;
    std::unique_ptr<Guidance> guide;
    std::map<int, QString> labels;
};

TEST_F(GuidanceMap, ModeOneFollowsThePassOnTheLeft)
{
    // WidthK 90: the strips are 16.2 m wide, the ideal distance stays 18 m.
    begin("[Functions]\r\nLINE=1\r\n[Settings]\r\nWidthK=90\r\n[Mode]\r\nDebug=1\r\n");
    point(1000 - 10.5, 5000 + 14);      // 17.5 m, ahead on the left
    point(1000 - 3, 5000 + 1, false);   // nearer, but not sprayed
    point(1000 + 4, 5000 - 3);          // nearer, but behind
    point(1000, 5000 + 2);              // the newest point: never counts
    redraw();
    EXPECT_EQ(map.target.MinLine, 17.5);
    EXPECT_EQ(guide->lightbar.lLine, "0,5");
    EXPECT_EQ(lamps(), "oooooooooo|Gooooooooo") << "steer right, away from the pass";
    // Debug mode: the yellow line from the vehicle towards the target.
    EXPECT_EQ(map.buffer().pixel(map.MapCenterX - 21, map.MapCenterY - 28), 0xffffff00u);

    v(view::UTM_X).Value = 1000 + 3;    // 19.5 m from a point 7.5 m across, 18 m ahead
    v(view::UTM_Y).Value = 5000 - 4;
    w().state.TrackCount = 0;
    point(1000 + 3 - 7.5, 5000 - 4 + 18);
    point(1000, 4990);
    redraw();
    EXPECT_EQ(map.target.MinLine, 19.5);
    EXPECT_EQ(guide->lightbar.lLine, "1,5");
    EXPECT_EQ(lamps(), "ooooooooRR|oooooooooo") << "steer left, towards the pass";

    // The pass 100 m away or more: nothing shown.
    w().state.TrackCount = 0;
    point(1000 + 3 - 60, 5000 - 4 + 80);
    point(1000, 4990);
    redraw();
    EXPECT_EQ(guide->lightbar.lLine, "---");
    EXPECT_EQ(lamps(), "----------|----------");
}

TEST_F(GuidanceMap, ModeTwoSteersToTheNearestLineOfTheLastPair)
{
    begin("[Functions]\r\nLINE=2\r\nAB=1\r\n[Mode]\r\nDebug=1\r\n");
    // The first pair runs east-west somewhere else; the last runs north
    // through x = 1000, so the line f = 0 is 2.375 m left of the vehicle.
    poi("A", 800, 4000);
    poi("B", 900, 4000);
    poi("A", 1000, 4950);
    poi("B", 1000, 5050);
    v(view::UTM_X).Value = 1002.375;
    v(view::UTM_Y).Value = 5050;
    redraw();
    EXPECT_EQ(map.target.MinLine, 2.375);
    EXPECT_EQ(map.target.NearestX, 1000);
    EXPECT_EQ(map.target.NearestY, 5050);
    EXPECT_EQ(guide->lightbar.lLine, "2,3") << "truncated, not rounded";
    EXPECT_EQ(lamps(), "oooooooRRR|oooooooooo");
    EXPECT_DOUBLE_EQ(guide->calcAzimut, 300);
    EXPECT_EQ(labels[10], "0 calcAzimut=300");
    EXPECT_TRUE(labels[5].startsWith("minline: "));
    // The chosen line in orange 2.375 m left of the vehicle (-9.5 px, drawn
    // at -10), the next lines in fuchsia 18 m further on either side
    // (62.5 and -81.5 px, drawn at 62 and -82).
    const QImage& img = map.buffer();
    EXPECT_EQ(img.pixel(map.MapCenterX - 10, map.MapCenterY - 100), 0xffff8000u);
    EXPECT_EQ(img.pixel(map.MapCenterX + 62, map.MapCenterY - 100), 0xffff00ffu);
    EXPECT_EQ(img.pixel(map.MapCenterX - 82, map.MapCenterY - 100), 0xffff00ffu);
    // Both pairs' lines are drawn: the first pair's run east-west.
    EXPECT_GT(count(0xffff00ff), 0);

    // Without AB the lines are neither drawn nor followed.
    w().state.FuncAB = false;
    redraw();
    EXPECT_EQ(guide->lightbar.lLine, "---");
    EXPECT_EQ(count(0xffff00ff), 0);
}

TEST_F(GuidanceMap, FarFromTheLinesTheOutermostIsTheNearest)
{
    begin("[Functions]\r\nLINE=2\r\nAB=1\r\n");
    v(view::WIDTH).Value = 0.5; // spacing 0.5 m: line f = 100 is 50 m right
    poi("A", 1000, 4950);
    poi("B", 1000, 5050);
    v(view::UTM_X).Value = 1000 + 57.5;
    v(view::UTM_Y).Value = 5000;
    redraw();
    EXPECT_NEAR(map.target.NearestX, 1050, 1e-9);
    EXPECT_NEAR(map.target.MinLine, 7.5, 1e-9);
    EXPECT_EQ(guide->lightbar.lLine, "7,5");
    EXPECT_EQ(lamps(), "ooRRRRRRRR|oooooooooo");

    // Mode 1 draws the lines too but does not follow them.
    w().state.FuncLine = 1;
    redraw();
    EXPECT_EQ(guide->lightbar.lLine, "---");
    EXPECT_GT(count(0xffff00ff), 0);
    EXPECT_EQ(count(0xffff8000), 0);
}

TEST_F(GuidanceMap, PointsNoPixelCanHoldAreSkippedAndCounted)
{
    // Values a hand-edited or damaged POI.ini can hold.
    begin("[Functions]\r\nLINE=2\r\nAB=1\r\nPOI=1\r\n");
    poi("A", 1000, 5000);
    poi("B", 1e300, 5000);
    poi("", std::numeric_limits<double>::infinity(), 5000);
    redraw();
    EXPECT_EQ(guide->lineErrors, 201);
    EXPECT_EQ(guide->lightbar.lLine, "---");
    // A pair 4000 km apart: 84 million samples, not walked one by one.
    guide->aPOI.clear();
    poi("A", 1000, 5000);
    poi("B", 1000, 5000 + 4e6);
    v(view::UTM_X).Value = 1003.5;
    redraw();
    EXPECT_EQ(guide->lineErrors, 0);
    EXPECT_NEAR(map.target.MinLine, 3.5, 0.6);
    EXPECT_EQ(guide->lightbar.lLine.left(1), "3");
}

TEST_F(GuidanceMap, ZoomingInKeepsTheChosenLine)
{
    // A 150 m pair: its lines are 3900 m long, over 100000 px at 32 px/m.
    begin("[Functions]\r\nLINE=2\r\nAB=1\r\n");
    poi("A", 1000, 4950);
    poi("B", 1000, 5100);
    v(view::UTM_X).Value = 1000 + 18 + 1.25;
    for (double zoom : {1.0, 4.0, 32.0}) {
        w().state.Zoom = zoom;
        redraw();
        EXPECT_EQ(map.target.NearestX, 1018) << zoom;
        EXPECT_EQ(guide->lightbar.lLine, "1,2") << zoom;
    }
}

TEST_F(GuidanceMap, PinsKeepTheirSizeAtEveryZoomAndWaitForAFix)
{
    begin("[Functions]\r\nPOI=1\r\n");
    poi("", 1000, 5000 + 25); // 25 m ahead
    int red[2] = {};
    const double zooms[2] = {1, 32};
    for (int i = 0; i < 2; ++i) {
        w().state.Zoom = zooms[i];
        redraw();
        red[i] = count(0xffff0000);
        const int py = map.MapCenterY - int(25 * zooms[i]);
        if (py - 60 > 0) {
            // Triangle under the head, the white disc above it.
            EXPECT_EQ(map.buffer().pixel(map.MapCenterX, py - 10), 0xffff0000u);
            EXPECT_EQ(map.buffer().pixel(map.MapCenterX + 20, py - 66), 0xffffffffu);
        }
    }
    EXPECT_GT(red[0], 1000);
    // At zoom 32 the pin stands 800 px ahead, off the map.
    EXPECT_LT(red[1], 10);

    // No fix yet (UTM 0): nothing of the points is drawn.
    w().state.Zoom = 1;
    v(view::UTM_X).Value = 0;
    redraw();
    EXPECT_EQ(count(0xffff0000), 0);
}

} // namespace
