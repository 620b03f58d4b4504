// The drawing rules of the worked strips, on small tracks.
#include "CoverageFixture.h"

using namespace kv::work;
using kv::work::test::CoverageFixture;
using kv::work::test::countColour;

namespace {
constexpr QRgb kGreen = mapcolor::Strip;
constexpr QRgb kRed = mapcolor::StripOutOfRange;
constexpr QRgb kBlue = mapcolor::Measurement;
constexpr QRgb kBg = CoverageFixture::kBg;
} // namespace

TEST(CoverageRules, FirstPointIsNeverDrawnAndTheSecondOnlyAsItsCrossLine)
{
    CoverageFixture f;
    f.add(1000, 1000, 0);
    EXPECT_EQ(countColour(f.draw(), kBg), 200 * 200) << "a track of one point shows nothing";

    f.add(1000, 1010, 1);
    const QImage img = f.draw();
    // Only the boom line of point 1, 19 pixels from x-9 to x+9.
    EXPECT_EQ(countColour(img, kGreen), 19);
    for (int dx = -9; dx <= 9; ++dx)
        EXPECT_EQ(img.pixel(CoverageFixture::px(1000 + dx, 1010)), kGreen);
}

TEST(CoverageRules, ConsecutivePointsJoinIntoAStripAsWideAsTheBoom)
{
    CoverageFixture f;
    for (int k = 0; k < 5; ++k)
        f.add(1000, 990 + 5 * k, k);
    const QImage img = f.draw();
    // From the cross line of point 1 to point 4: 16 rows of 19 pixels.
    EXPECT_EQ(countColour(img, kGreen), 16 * 19);
    EXPECT_EQ(img.pixel(CoverageFixture::px(1000, 1003)), kGreen);
    EXPECT_EQ(img.pixel(CoverageFixture::px(1010, 1003)), kBg);
    EXPECT_EQ(img.pixel(CoverageFixture::px(1000, 992)), kBg) << "nothing between points 0 and 1";
}

TEST(CoverageRules, TwoSecondsBetweenPointsBreakTheStrip)
{
    struct Case {
        int gap;        // seconds between points 1 and 2
        bool filled;    // the strip between 1010 and 1030 is filled
    };
    for (const Case c : {Case{1, true}, Case{0, true}, Case{2, false}, Case{3, false}}) {
        CoverageFixture f;
        f.add(1000, 1000, 0);
        f.add(1000, 1010, 1);
        f.add(1000, 1020, 1 + c.gap);
        f.add(1000, 1030, 2 + c.gap);
        f.add(1000, 1040, 3 + c.gap);
        const QImage img = f.draw();
        EXPECT_EQ(img.pixel(CoverageFixture::px(1000, 1015)) == kGreen, c.filled) << c.gap;
        EXPECT_EQ(img.pixel(CoverageFixture::px(1000, 1025)) == kGreen, c.filled) << c.gap;
        // After the gap the strip starts again with the cross line of the
        // point after the late one, and goes on from there.
        EXPECT_EQ(img.pixel(CoverageFixture::px(1000, 1030)), kGreen) << c.gap;
        EXPECT_EQ(img.pixel(CoverageFixture::px(1000, 1035)), kGreen) << c.gap;
        if (!c.filled) {
            EXPECT_EQ(img.pixel(CoverageFixture::px(1000, 1020)), kBg) << "the late point itself is not drawn";
        }
    }
}

TEST(CoverageRules, SpeedLimitsColourTheFill)
{
    struct Case {
        int minSpeed, maxSpeed; // km/h, 0 = off
        double speed;           // of the point that closes the quad
        QRgb fill;
    };
    const Case cases[] = {
        {0, 0, 1, kGreen},     {0, 0, 60, kGreen},    {5, 0, 4.9, kRed},  {5, 0, 5, kGreen},
        {0, 12, 12, kGreen},   {0, 12, 12.1, kRed},   {5, 12, 13, kRed},  {5, 12, 3, kRed},
        {5, 12, 8, kGreen},    {0, 12, 1, kGreen},
    };
    for (const Case& c : cases) {
        CoverageFixture f;
        f.in.minSpeed = c.minSpeed;
        f.in.maxSpeed = c.maxSpeed;
        f.add(1000, 1000, 0);
        f.add(1000, 1010, 1);
        f.add(1000, 1020, 2, c.speed);
        const QImage img = f.draw();
        EXPECT_EQ(img.pixel(CoverageFixture::px(1000, 1015)), c.fill) << c.minSpeed << "/" << c.maxSpeed << " at " << c.speed;
        // The outline stays green in every case.
        EXPECT_EQ(img.pixel(CoverageFixture::px(991, 1015)), kGreen);
        EXPECT_EQ(img.pixel(CoverageFixture::px(1000, 1020)), kGreen);
    }
}

TEST(CoverageRules, SprayingOffLeavesAThinGreenLineAtAnySpeed)
{
    CoverageFixture f;
    f.in.minSpeed = 5;
    f.in.maxSpeed = 12;
    for (int k = 0; k < 6; ++k)
        f.add(1000, 1000 + 4 * k, k, k % 2 ? 30 : 1, false);
    const QImage img = f.draw();
    EXPECT_EQ(countColour(img, kRed), 0);
    // One pixel wide along the path from point 1 to point 5.
    EXPECT_EQ(countColour(img, kGreen), 17);
    for (int y = 1004; y <= 1020; ++y)
        EXPECT_EQ(img.pixel(CoverageFixture::px(1000, y)), kGreen);
}

TEST(CoverageRules, OnlyLeftEndsStrictlyInsideTheBlockWindowAreDrawn)
{
    // Vehicle block (10, 10) at zoom 32 (V = 1): the window is 900 < x < 1200.
    CoverageFixture f;
    f.in.transform = MapTransform::make(32, 0, 1000, 1000);
    auto addAt = [&](double leftX, double y, int s) {
        TGBASE& p = f.add(leftX + 0.1, y, s, 10, true, 0.1);
        p.LeftX = leftX;
    };
    addAt(1000, 1000, 0);
    addAt(1000, 1000.5, 1);  // drawn: cross line
    addAt(900, 1001, 2);     // on the window's edge: not drawn
    addAt(900.01, 1001.5, 3); // just inside: drawn, a new start
    addAt(1199.99, 1002, 4); // inside
    addAt(1200, 1002.5, 5);  // on the far edge: not drawn
    f.in.trackCount = f.count;
    CoverageStats st;
    QImage img(200, 200, QImage::Format_RGB32);
    img.fill(kBg);
    Raster r(img);
    drawCoverageReference(r, f.in, &st);
    EXPECT_EQ(st.viewBlocks, 1);
    EXPECT_EQ(st.blockX, 10);
    EXPECT_EQ(st.drawn, 3u);
    BlockIndex index;
    CoveragePass pass;
    CoverageStats fast;
    QImage img2(200, 200, QImage::Format_RGB32);
    img2.fill(kBg);
    Raster r2(img2);
    pass.draw(r2, f.in, index, &fast);
    EXPECT_EQ(fast.drawn, 3u);
    EXPECT_EQ(img, img2);
}

TEST(CoverageRules, MeasurementOutlineIsBlueAndClosesWhenTheRunEnds)
{
    for (int funcSquare : {0, 1}) {
        CoverageFixture f;
        f.in.funcSquare = funcSquare;
        f.add(1000, 980, 0);
        // A square run around a 40 x 40 m patch, then an untagged point.
        const double pts[][2] = {{1000, 980}, {1040, 980}, {1040, 1020}, {1000, 1020}};
        int s = 1;
        for (const auto& p : pts)
            f.add(p[0], p[1], s++, 10, false, 0, 1);
        f.add(990, 1020, s++, 10, false, 0, 0);
        const QImage img = f.draw();
        if (funcSquare == 0) {
            EXPECT_EQ(countColour(img, kBlue), 0);
            continue;
        }
        // Three sides from point to point, the fourth (closing) from the
        // first to the last point of the run; 3 pixels wide.
        EXPECT_EQ(img.pixel(CoverageFixture::px(1020, 980)), kBlue);
        EXPECT_EQ(img.pixel(CoverageFixture::px(1040, 1000)), kBlue);
        EXPECT_EQ(img.pixel(CoverageFixture::px(1020, 1020)), kBlue);
        EXPECT_EQ(img.pixel(CoverageFixture::px(1000, 1000)), kBlue) << "closing line";
        EXPECT_EQ(img.pixel(CoverageFixture::px(1001, 1000)), kBlue);
        EXPECT_EQ(img.pixel(CoverageFixture::px(1002, 1000)), kBg);
        EXPECT_EQ(img.pixel(CoverageFixture::px(1020, 1000)), kBg);
    }
}

TEST(CoverageRules, OpenMeasurementRunStaysOpen)
{
    CoverageFixture f;
    f.in.funcSquare = 1;
    f.add(1000, 980, 0);
    const double pts[][2] = {{1000, 980}, {1040, 980}, {1040, 1020}, {1000, 1020}};
    int s = 1;
    for (const auto& p : pts)
        f.add(p[0], p[1], s++, 10, false, 0, 2);
    const QImage img = f.draw();
    EXPECT_EQ(img.pixel(CoverageFixture::px(1020, 1020)), kBlue);
    EXPECT_NE(img.pixel(CoverageFixture::px(1000, 1000)), kBlue) << "no closing line while the run goes on";
}
