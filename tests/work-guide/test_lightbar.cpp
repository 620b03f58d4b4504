// The lightbar: lamp colours by side and distance, the label, the side to
// steer, and the lamps' places in the panel.
#include "work/guide/Lightbar.h"

#include <gtest/gtest.h>

using namespace kv::work;

namespace {

// "G" green, "R" red, "o" off, "-" blank; index 0 first.
std::string side(const std::array<Lamp, 10>& lamps)
{
    std::string s;
    for (Lamp l : lamps)
        s += l == Lamp::Green ? 'G' : l == Lamp::Red ? 'R' : l == Lamp::Off ? 'o' : '-';
    return s;
}

TEST(Lightbar, LampsBySideAndDistance)
{
    struct Case {
        char side;
        double a;
        const char* left;
        const char* right;
    };
    const Case cases[] = {
        {'L', 0.4, "Gooooooooo", "oooooooooo"}, {'L', 0, "oooooooooo", "oooooooooo"},
        {'L', 1, "Gooooooooo", "oooooooooo"},   {'L', 1.5, "RRoooooooo", "oooooooooo"},
        {'L', 2, "RRoooooooo", "oooooooooo"},   {'L', 3.5, "RRRRoooooo", "oooooooooo"},
        {'L', 9, "RRRRRRRRRo", "oooooooooo"},   {'L', 9.01, "RRRRRRRRRR", "oooooooooo"},
        {'R', 0.5, "oooooooooo", "Gooooooooo"}, {'R', 2.3, "oooooooooo", "RRRooooooo"},
        {'R', 250, "oooooooooo", "RRRRRRRRRR"}, {'X', 5, "----------", "----------"},
    };
    for (const Case& c : cases) {
        Lightbar bar;
        bar.SetLightbar(QChar(c.side), c.a);
        EXPECT_EQ(side(bar.left), c.left) << c.side << " " << c.a;
        EXPECT_EQ(side(bar.right), c.right) << c.side << " " << c.a;
    }
}

TEST(Lightbar, TargetOffsetLabelAndSideToSteer)
{
    struct Case {
        int mode;
        double minLine, width;
        int sx;
        const char* label;
        const char* left;
        const char* right;
    };
    const Case cases[] = {
        // Mode 1, 17.5 m to the pass on the left with an 18 m boom: 0.5 m too
        // near, steer right.
        {1, 17.5, 18, -70, "0,5", "oooooooooo", "Gooooooooo"},
        // 19.5 m: 1.5 m too far, steer left towards it.
        {1, 19.5, 18, -78, "1,5", "RRoooooooo", "oooooooooo"},
        // The same on the right.
        {1, 19.5, 18, 78, "1,5", "oooooooooo", "RRoooooooo"},
        {1, 17.5, 18, 70, "0,5", "Gooooooooo", "oooooooooo"},
        // Mode 2: the distance itself, truncated to tenths.
        {2, 2.375, 18, -9, "2,3", "RRRooooooo", "oooooooooo"},
        {2, 0.04, 18, 1, "0", "oooooooooo", "Gooooooooo"},
        {1, 18, 18, -72, "0", "oooooooooo", "oooooooooo"},
        {2, 99.99, 18, -400, "99,9", "RRRRRRRRRR", "oooooooooo"},
        // 100 m or more, or none: "---" and blank lamps, whatever the mode.
        {1, 100, 18, -400, "---", "----------", "----------"},
        {2, 100000, 18, 0, "---", "----------", "----------"},
        {3, 100000, 18, 0, "---", "----------", "----------"},
    };
    for (const Case& c : cases) {
        Lightbar bar;
        bar.Update(c.mode, c.minLine, c.width, c.sx);
        EXPECT_EQ(bar.lLine, c.label) << c.mode << " " << c.minLine;
        EXPECT_EQ(side(bar.left), c.left) << c.mode << " " << c.minLine;
        EXPECT_EQ(side(bar.right), c.right) << c.mode << " " << c.minLine;
    }
}

TEST(Lightbar, TargetStraightAheadKeepsTheLampsAndModeZeroDoesNothing)
{
    Lightbar bar;
    bar.Update(1, 19.5, 18, -78);
    bar.Update(1, 25, 18, 0);
    EXPECT_EQ(bar.lLine, "7");
    EXPECT_EQ(side(bar.left), "RRoooooooo") << "lamps as before";
    bar.Update(0, 3, 18, 10);
    EXPECT_EQ(bar.lLine, "7");
    EXPECT_EQ(side(bar.left), "RRoooooooo");
}

TEST(Lightbar, LayoutOfA600PixelPanel)
{
    const LightbarLayout l = lightbarLayout(600);
    EXPECT_EQ(l.spacing, 18);
    EXPECT_EQ(l.labelLeft, 252);
    // Innermost lamps 18 px from the label, then one pixel between lamps.
    EXPECT_EQ(l.left[0], 252 - 18 - 17);
    EXPECT_EQ(l.right[0], 252 + 96 + 18);
    for (int k = 1; k < 10; ++k) {
        EXPECT_EQ(l.left[k - 1] - (l.left[k] + 17), 1) << k;
        EXPECT_EQ(l.right[k] - (l.right[k - 1] + 17), 1) << k;
    }
    // Centred: as much room outside the outermost lamps on either side.
    EXPECT_EQ(l.left[9], 55);
    EXPECT_EQ(600 - (l.right[9] + 17), 55);
    // A wider panel spreads the lamps as far as the panel's edges.
    const LightbarLayout w = lightbarLayout(1000);
    EXPECT_EQ(w.labelLeft, 452);
    EXPECT_EQ(w.spacing, (452 - 17) / 10);
    EXPECT_EQ(w.left[9], 452 - 430 - 17);
    EXPECT_EQ(w.right[9] + 17, 452 + 96 + 430 + 17);
}

TEST(Lightbar, EveryLampInsideEveryPanelWidth)
{
    // Down to the narrowest map a cab panel leaves with BigButtons and the
    // tiles beside it (174 px), and below.
    for (int width = 130; width <= 1400; ++width) {
        const LightbarLayout l = lightbarLayout(width);
        const int room = l.labelLeft - 17; // beside the label, on the narrower side
        EXPECT_GE(l.spacing, std::min(18, room / 10)) << width << ": lamps apart as far as the room allows";
        if (room >= 180) {
            EXPECT_GE(l.spacing, 18) << width << ": lamps never overlap";
        }
        if (width >= 600) {
            EXPECT_LE(l.spacing, (width - 96 - 340) / 9) << width << ": never wider than the formula";
        }
        EXPECT_GE(l.left[9], 0) << width;
        EXPECT_LE(l.right[9] + 17, width) << width;
        // Never over the label.
        EXPECT_LE(l.left[0] + 17, l.labelLeft) << width;
        EXPECT_GE(l.right[0], l.labelLeft + 96) << width;
        // From where the formula lays the lamps side by side to where it
        // would put them past the edges, it is the formula.
        if (width >= 600 && width <= 620) {
            EXPECT_EQ(l.spacing, (width - 96 - 340) / 9) << width;
        }
    }
}

} // namespace
