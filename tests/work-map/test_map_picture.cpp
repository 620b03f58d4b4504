// The whole map picture: buffer, palettes, frame, vehicle marker, course
// lines and the hand-over to the screen.
#include "work/map/CoverageMap.h"

#include <gtest/gtest.h>

using namespace kv::work;

namespace {
// Colour of the vehicle marker and of the course lines, so each check below can tell them apart
// from the background, the frame and the coverage.
constexpr QRgb kMaroon = mapcolor::Vehicle;

// Puts the vehicle at one fixed UTM point and sets only the boom width, its factor and the zoom;
// every other field keeps its default, so course lines stay off unless a test turns them on.
MapInput standing(double width, double widthK, double zoom)
{
    MapInput in;
    in.UTM_X = 500000;
    in.UTM_Y = 6000000;
    in.WIDTH = width;
    in.WidthK = widthK;
    in.Zoom = zoom;
    return in;
}
} // namespace

TEST(MapPicture, BufferStartsAtNightWithTheVehicleInTheMiddle)
{
    CoverageMap map;
    // A fresh map comes up in night mode and centres on the integer halves of the size (1017 / 2 =
    // 508, 561 / 2 = 280); the corners are white frame while pixels one step inside are black
    // background.
    const QImage first = map.CreateMapBuffer(QSize(1017, 561));
    EXPECT_FALSE(map.DayMode);
    EXPECT_EQ(map.MapCenterX, 508);
    EXPECT_EQ(map.MapCenterY, 280);
    EXPECT_EQ(map.size(), QSize(1017, 561));
    EXPECT_EQ(first.pixel(0, 0), 0xffffffffu);
    EXPECT_EQ(first.pixel(1016, 560), 0xffffffffu);
    EXPECT_EQ(first.pixel(1015, 559), 0xff000000u);
    EXPECT_EQ(first.pixel(500, 10), 0xff000000u);
}

TEST(MapPicture, PaletteSetsBackgroundAndFrame)
{
    for (bool day : {false, true}) {
        CoverageMap map;
        map.CreateMapBuffer(QSize(300, 200));
        map.DayMode = day;
        map.Draw(standing(18, 1, 4));
        const QImage img = map.TakePicture();
        // The expected colours come from palette(day), so the same checks hold for whichever
        // palette the flag selects.
        const MapPalette pal = palette(day);
        EXPECT_EQ(img.pixel(0, 0), pal.mapFrame);
        EXPECT_EQ(img.pixel(299, 100), pal.mapFrame);
        EXPECT_EQ(img.pixel(150, 199), pal.mapFrame);
        EXPECT_EQ(img.pixel(20, 20), pal.mapBackground);
        EXPECT_EQ(img.pixel(1, 1), pal.mapBackground);
    }
    EXPECT_EQ(dayPalette().formBackground, qRgb(207, 148, 41));
    EXPECT_EQ(nightPalette().formBackground, qRgb(0, 0, 0));
}

TEST(MapPicture, VehicleCircleIsAsWideAsThePaintedBoom)
{
    struct Case {
        double widthK;
        int r; // pixels at zoom 4 for an 18 m boom
    };
    // The radius is half the painted width in pixels: 18 m × 1.0 × zoom 4 / 2 = 36, and 18 × 0.9 ×
    // 4 / 2 = 32.4, which lands on 32.
    for (const Case c : {Case{1.0, 36}, Case{0.9, 32}}) {
        CoverageMap map;
        map.CreateMapBuffer(QSize(300, 200));
        map.DayMode = true;
        map.Draw(standing(18, c.widthK, 4));
        const QImage img = map.TakePicture();
        const int cx = 150, cy = 100;
        EXPECT_EQ(img.pixel(cx, cy - c.r), kMaroon) << "top of the circle";
        // The lowest marker pixel is checked one row above cy + r.
        EXPECT_EQ(img.pixel(cx, cy + c.r - 1), kMaroon) << "bottom of the circle";
        EXPECT_EQ(img.pixel(cx - c.r, cy), kMaroon) << "boom line";
        EXPECT_EQ(img.pixel(cx + c.r, cy), kMaroon);
        EXPECT_NE(img.pixel(cx, cy - c.r - 3), kMaroon);
        EXPECT_NE(img.pixel(cx + c.r + 3, cy), kMaroon);
        EXPECT_NE(img.pixel(cx + c.r / 2, cy - c.r / 2), kMaroon) << "the circle is hollow";
        // The arrow: 4 m wide and high, pointing up.
        EXPECT_EQ(img.pixel(cx, cy - 6), kMaroon);
        EXPECT_EQ(img.pixel(cx, cy + 7), kMaroon);
        EXPECT_NE(img.pixel(cx, cy - 11), kMaroon);
        // No course lines unless asked.
        EXPECT_NE(img.pixel(cx, 20), kMaroon);
    }
}

TEST(MapPicture, CourseLinesRunTheHeightOfTheMap)
{
    CoverageMap map;
    map.CreateMapBuffer(QSize(300, 200));
    map.DayMode = true;
    // At zoom 2 the half boom is 9 m × 2 = 18 px, so the side lines fall at x = 150 ± 18; rows 2
    // and 197 lie just inside the 1 px frame, which shows the lines reach the top and bottom.
    MapInput in = standing(18, 1, 2);
    in.CourseLine = true;
    map.Draw(in);
    const QImage img = map.TakePicture();
    for (int y : {2, 50, 150, 197}) {
        EXPECT_EQ(img.pixel(150 - 18, y), kMaroon) << y;
        EXPECT_EQ(img.pixel(150 + 18, y), kMaroon) << y;
        EXPECT_EQ(img.pixel(149, y), kMaroon) << "centre line is 3 px";
        EXPECT_EQ(img.pixel(151, y), kMaroon);
        EXPECT_NE(img.pixel(150 - 20, y), kMaroon);
    }
}

TEST(MapPicture, TakePictureHandsOverAndReusesTheSpare)
{
    CoverageMap map;
    QImage shown = map.CreateMapBuffer(QSize(64, 48));
    map.DayMode = true;
    map.Draw(standing(6, 1, 4));
    // Handing the previously shown picture back lets the map keep it as its next drawing buffer,
    // so the map still has a buffer after giving one away.
    QImage first = map.TakePicture(std::move(shown));
    ASSERT_TRUE(map.hasBuffer());
    const uchar* spareBits = first.constBits();
    map.Draw(standing(6, 1, 8));
    const QImage second = map.TakePicture(std::move(first));
    EXPECT_EQ(second.size(), QSize(64, 48));
    EXPECT_EQ(second.pixel(10, 10), 0xffffffffu);
    map.Draw(standing(6, 1, 8));
    const QImage third = map.TakePicture();
    // The image passed in with the second hand-over is the one drawn into and returned here, which
    // proves the buffer was reused rather than a new one allocated.
    EXPECT_EQ(third.constBits(), spareBits) << "the screen's previous picture is drawn into next";
    EXPECT_EQ(second, third);
}

TEST(MapPicture, CoverageResetsTheGuidanceTargetAndCallsTheLayersInOrder)
{
    // Records the order in which Draw calls the layers and the MinLine value seen by the search
    // and by the lightbar.
    struct Layers : MapLayers {
        std::vector<std::string> calls;
        std::vector<double> seen; // MinLine at the search and at the lightbar
        void SearchCoverage(CoverageMap& m) override
        {
            calls.push_back("search");
            seen.push_back(m.target.MinLine);
            // Writing 12 here shows that the lightbar reads the target the search left behind.
            m.target.MinLine = 12;
        }
        void DrawPoisAndLines(QPainter&, CoverageMap&) override { calls.push_back("pois"); }
        void UpdateLightbar(QPainter&, CoverageMap& m) override
        {
            calls.push_back("lightbar");
            seen.push_back(m.target.MinLine);
        }
    } layers;
    TrackStore track;
    track.reset(10);
    track.at(0).LeftX = 500000;
    CoverageMap map;
    map.CreateMapBuffer(QSize(64, 48));
    MapInput in = standing(6, 1, 4);
    in.track = &track;
    in.trackCount = 1;
    // A stale value of 3 must be replaced by GuidanceTarget::kNone before the search runs.
    map.target.MinLine = 3;
    map.Draw(in, &layers);
    EXPECT_EQ(layers.calls, (std::vector<std::string>{"search", "pois", "lightbar"}));
    EXPECT_EQ(layers.seen, (std::vector<double>{GuidanceTarget::kNone, 12}));

    // With no stored points the search is not run, but the target is reset.
    layers.calls.clear();
    layers.seen.clear();
    // With no stored points the search is skipped, yet the lightbar still sees the reset target
    // rather than any earlier value.
    in.trackCount = 0;
    map.Draw(in, &layers);
    EXPECT_EQ(layers.calls, (std::vector<std::string>{"pois", "lightbar"}));
    EXPECT_EQ(layers.seen, (std::vector<double>{GuidanceTarget::kNone}));
}
