// The heading-up transform and the zoom steps.
#include "work/map/MapTransform.h"
#include "work/map/MapZoom.h"

#include <gtest/gtest.h>

using namespace kv::work;

TEST(MapTransform, AheadIsUpAndRightIsRightForEveryHeading)
{
    struct Case {
        double azimut;   // gons
        double dx, dy;   // plane offset of the point, metres
        int sx, sy;      // expected pixel offset at zoom 4
    };
    const Case cases[] = {
        {0, 0, 10, 0, -40},    // north, heading north: ahead
        {0, 10, 0, 40, 0},     // east, heading north: right
        {100, 10, 0, 0, -40},  // east, heading east: ahead
        {100, 0, -10, 40, 0},  // south, heading east: right
        {200, 0, -10, 0, -40}, // south, heading south: ahead
        {200, 0, 10, 0, 40},   // north, heading south: behind
        {300, -10, 0, 0, -40}, // west, heading west: ahead
        {300, 0, 10, 40, 0},   // north, heading west: right
        {50, 10, 10, 0, int(std::lrint(-4 * std::sqrt(200.0)))},
    };
    for (const Case& c : cases) {
        const auto t = MapTransform::make(4, c.azimut, 500000, 6000000);
        EXPECT_EQ(t.MapToScreenX(500000 + c.dx, 6000000 + c.dy), c.sx) << c.azimut;
        EXPECT_EQ(t.MapToScreenY(500000 + c.dx, 6000000 + c.dy), c.sy) << c.azimut;
    }
}

TEST(MapTransform, WholeExpressionRoundsToNearestTiesToEven)
{
    const auto t = MapTransform::make(1, 0, 0, 0);
    EXPECT_EQ(t.MapToScreenX(2.5, 0), 2);
    EXPECT_EQ(t.MapToScreenX(3.5, 0), 4);
    EXPECT_EQ(t.MapToScreenX(-2.5, 0), -2);
    EXPECT_EQ(t.MapToScreenY(0, 0.5), 0);  // -0.5 rounds to 0
    EXPECT_EQ(t.MapToScreenY(0, 1.5), -2);
    EXPECT_EQ(t.MapToScreenX(2.49, 0), 2);
    EXPECT_EQ(t.MapToScreenX(2.51, 0), 3);
}

TEST(MapZoom, StepsStopAtOneAndThirtyTwo)
{
    EXPECT_EQ(zoomOut(1), 1);
    EXPECT_EQ(zoomOut(2), 1);
    EXPECT_EQ(zoomOut(32), 16);
    EXPECT_EQ(zoomIn(32), 32);
    EXPECT_EQ(zoomIn(16), 32);
    EXPECT_EQ(zoomIn(1), 2);
    // A scale stored by hand between the steps still moves and stops at the ends.
    EXPECT_EQ(zoomIn(3), 6);
    EXPECT_EQ(zoomIn(40), 40);
    EXPECT_EQ(zoomOut(1.5), 0.75);
    EXPECT_EQ(zoomOut(0.75), 0.75);

    double z = 4;
    for (int i = 0; i < 10; ++i)
        z = zoomIn(z);
    EXPECT_EQ(z, 32);
    for (int i = 0; i < 10; ++i)
        z = zoomOut(z);
    EXPECT_EQ(z, 1);
}

TEST(MapZoom, WindowOfBlocksShrinksWithTheScale)
{
    EXPECT_EQ(viewBlocks(1), 4);
    EXPECT_EQ(viewBlocks(2), 3);
    EXPECT_EQ(viewBlocks(4), 2);
    EXPECT_EQ(viewBlocks(8), 1);
    EXPECT_EQ(viewBlocks(16), 1);
    EXPECT_EQ(viewBlocks(32), 1);
    EXPECT_EQ(viewBlocks(3), 1);
}
