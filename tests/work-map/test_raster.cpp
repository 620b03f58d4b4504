// The filler's pixel rules, which the map's shortcuts rely on: a line is the
// same set of pixels whichever end it starts from, clipping never moves a
// pixel, and a flat polygon paints nothing.
#include "work/map/Raster.h"

#include <QImage>
#include <gtest/gtest.h>
#include <random>
#include <set>

using namespace kv::work;

namespace {

constexpr QRgb kBg = 0xff000000;
constexpr QRgb kInk = 0xff00ff00;
constexpr QRgb kInk2 = 0xffff0000;

QImage blank(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(kBg);
    return img;
}

std::set<std::pair<int, int>> inked(const QImage& img)
{
    std::set<std::pair<int, int>> s;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != kBg)
                s.insert({x, y});
    return s;
}

} // namespace

TEST(Raster, LineIsOnePixelPerStepWithBothEndsWhicheverWayItIsGiven)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> d(2, 61);
    for (int n = 0; n < 300; ++n) {
        const Px a{d(rng), d(rng)}, b{d(rng), d(rng)};
        QImage one = blank(64, 64), two = blank(64, 64);
        Raster r1(one), r2(two);
        r1.line(a, b, kInk);
        r2.line(b, a, kInk);
        ASSERT_EQ(one, two) << a.x << "," << a.y << " - " << b.x << "," << b.y;
        const auto px = inked(one);
        EXPECT_TRUE(px.count({a.x, a.y}));
        EXPECT_TRUE(px.count({b.x, b.y}));
        EXPECT_EQ(px.size(), std::size_t(std::max(std::abs(a.x - b.x), std::abs(a.y - b.y)) + 1));
    }
}

TEST(Raster, LineKnownPixels)
{
    QImage img = blank(8, 4);
    Raster r(img);
    r.line({0, 0}, {4, 1}, kInk); // half-way ties go down
    const std::set<std::pair<int, int>> want{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}};
    EXPECT_EQ(inked(img), want);
}

TEST(Raster, ClippingKeepsEveryPixelWhereItWouldBe)
{
    // Shapes drawn on a small image equal the same shapes drawn on a large
    // one and cut out, also when they start far outside.
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> d(-300, 340);
    const int off = 400;
    for (int n = 0; n < 200; ++n) {
        Px p[4];
        for (auto& v : p)
            v = Px{d(rng), d(rng)};
        QImage small = blank(40, 30), big = blank(1200, 1200);
        Raster rs(small), rb(big);
        Px q[4];
        for (int k = 0; k < 4; ++k)
            q[k] = Px{p[k].x + off, p[k].y + off};
        switch (n % 3) {
        case 0:
            rs.line(p[0], p[1], kInk);
            rb.line(q[0], q[1], kInk);
            break;
        case 1:
            rs.polygon(p, 4, kInk2, kInk);
            rb.polygon(q, 4, kInk2, kInk);
            break;
        case 2:
            rs.thickLine(p[0], p[1], kInk);
            rb.thickLine(q[0], q[1], kInk);
            break;
        }
        ASSERT_EQ(small, big.copy(off, off, 40, 30)) << n;
    }
}

TEST(Raster, PolygonFillsCentresInsideAndOutlinesOnTop)
{
    QImage img = blank(12, 12);
    Raster r(img);
    const Px rect[4] = {{2, 2}, {8, 2}, {8, 6}, {2, 6}};
    r.polygon(rect, 4, kInk2, kInk);
    // Outline on the border rows and columns, fill inside.
    for (int x = 2; x <= 8; ++x) {
        EXPECT_EQ(img.pixel(x, 2), kInk);
        EXPECT_EQ(img.pixel(x, 6), kInk);
    }
    for (int y = 3; y <= 5; ++y) {
        EXPECT_EQ(img.pixel(2, y), kInk);
        EXPECT_EQ(img.pixel(8, y), kInk);
        for (int x = 3; x <= 7; ++x)
            EXPECT_EQ(img.pixel(x, y), kInk2);
    }
    EXPECT_EQ(inked(img).size(), std::size_t(7 * 5));
}

TEST(Raster, FlatPolygonPaintsOnlyItsOutline)
{
    QImage a = blank(20, 20), b = blank(20, 20);
    Raster ra(a), rb(b);
    const Px flat[4] = {{3, 4}, {3, 4}, {15, 9}, {15, 9}};
    ra.polygon(flat, 4, kInk2, kInk);
    rb.line({3, 4}, {15, 9}, kInk);
    EXPECT_EQ(a, b);
}

TEST(Raster, SelfCrossingPolygonUsesEvenOdd)
{
    QImage img = blank(20, 20);
    Raster r(img);
    const Px bow[4] = {{2, 2}, {16, 2}, {2, 16}, {16, 16}}; // an hourglass
    r.fillPolygon(bow, 4, kInk);
    EXPECT_EQ(img.pixel(9, 4), kInk);   // upper triangle
    EXPECT_EQ(img.pixel(9, 14), kInk);  // lower triangle
    EXPECT_EQ(img.pixel(3, 9), kBg);    // left and right wedges are outside
    EXPECT_EQ(img.pixel(15, 9), kBg);
}

TEST(Raster, ThickLineIsThreePixelsAcross)
{
    QImage img = blank(20, 10);
    Raster r(img);
    r.thickLine({3, 5}, {12, 5}, kInk);
    for (int x = 2; x <= 13; ++x)
        for (int y = 4; y <= 6; ++y)
            EXPECT_EQ(img.pixel(x, y), kInk);
    EXPECT_EQ(inked(img).size(), std::size_t(12 * 3));
}

TEST(Raster, FillMatchesThePixelRuleOnRandomPolygons)
{
    // The rule written out per pixel: the centre (x + 0.5, y + 0.5) is inside
    // when an odd number of edges cross its row at or left of it, an edge
    // crossing rows a.y <= y < b.y (exact integer arithmetic).
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> d(-8, 48);
    for (int n = 0; n < 300; ++n) {
        const int count = 3 + n % 6;
        Px p[8];
        for (int k = 0; k < count; ++k)
            p[k] = Px{d(rng), d(rng)};
        QImage img = blank(40, 40);
        Raster r(img);
        r.fillPolygon(p, count, kInk);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                int crossings = 0;
                for (int k = 0; k < count; ++k) {
                    Px a = p[k], b = p[(k + 1) % count];
                    if (a.y == b.y)
                        continue;
                    if (a.y > b.y)
                        std::swap(a, b);
                    if (y < a.y || y >= b.y)
                        continue;
                    const long long dd = 2LL * (b.y - a.y);
                    const long long num = 1LL * a.x * dd + (2LL * y + 1 - 2LL * a.y) * (b.x - a.x);
                    crossings += 2 * num <= (2LL * x + 1) * dd;
                }
                ASSERT_EQ(img.pixel(x, y) == kInk, crossings % 2 == 1) << "polygon " << n << " pixel " << x << "," << y;
            }
    }
}
