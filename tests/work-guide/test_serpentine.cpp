// A driver on the second pass of a serpentine (passes north and south, the
// second 18 m east of the first), a little off his ideal line on either side:
// the lightbar tells him which way to steer, following the first pass (mode
// 1) and following the A-B lines laid along it (mode 2).
#include "work/WorkFixture.h"

#include "FieldGen.h"
#include "work/guide/Guidance.h"

using namespace kv::work;
using namespace kv::work::bench;

namespace {

class Serpentine : public kv::work::test::WorkFixture {
protected:
    void begin(const QByteArray& settings)
    {
        start(settings);
        guide = std::make_unique<Guidance>(w());
        map.CreateMapBuffer(QSize(600, 400));
        spec.passLength = 200;
        spec.fastEvery = 0;
        const double step = spec.speed / 3.6 / spec.rateHz;
        // Half way along the second pass, driving south.
        vehicle = std::size_t((spec.passLength + M_PI * spec.width / 2 + spec.passLength / 2) / step);
        makeField(spec, vehicle + 1, w().aGBASE);
        w().state.TrackCount = int(vehicle + 1);
        v(view::WIDTH).Value = spec.width;
    }
    // east: metres east of the second pass (negative: towards the first).
    void driveAt(double east)
    {
        const Pose p = poseAt(spec, vehicle);
        ASSERT_NEAR(p.azimut, 200, 1e-9);
        MapInput in;
        in.track = &w().aGBASE;
        in.trackCount = vehicle + 1;
        in.UTM_X = p.x + east;
        in.UTM_Y = p.y;
        in.AZIMUT = p.azimut;
        in.WIDTH = spec.width;
        in.Zoom = 4;
        in.FuncLine = w().state.FuncLine;
        map.Draw(in, guide.get());
    }
    // "L3": left side lit, three lamps on; "-" blank.
    std::string lit() const
    {
        const Lightbar& b = guide->lightbar;
        auto on = [](const std::array<Lamp, 10>& s) {
            int n = 0;
            for (Lamp l : s)
                n += l == Lamp::Green || l == Lamp::Red;
            return n;
        };
        if (b.left[0] == Lamp::Blank)
            return "-";
        const int l = on(b.left), r = on(b.right);
        if (l && r)
            return "both";
        return l ? "L" + std::to_string(l) : r ? "R" + std::to_string(r) : "0";
    }

    FieldSpec spec;
    std::size_t vehicle = 0;
    CoverageMap map;
    std::unique_ptr<Guidance> guide;
};

TEST_F(Serpentine, FollowingThePreviousPass)
{
    begin("[Functions]\r\nLINE=1\r\n");
    // Facing south, the first pass is on the right (west).
    struct Case {
        double east;
        const char* label;
        const char* lit;
    } const cases[] = {
        {-0.55, "0,5", "L1"}, // too near the first pass: steer left, away from it
        {-4.25, "4,2", "L5"},
        {1.55, "1,5", "R2"},  // too far: steer right, towards it
        {12.35, "12,3", "R10"},
    };
    for (const Case& c : cases) {
        driveAt(c.east);
        EXPECT_NEAR(map.target.NearestX, spec.originX, 1e-6) << c.east << ": a point of the first pass";
        EXPECT_LT(map.target.NearestY, poseAt(spec, vehicle).y) << "ahead, to the south";
        EXPECT_EQ(guide->lightbar.lLine, c.label) << c.east;
        EXPECT_EQ(lit(), c.lit) << c.east;
    }
}

TEST_F(Serpentine, FollowingTheABLinesOfTheFirstPass)
{
    begin("[Functions]\r\nLINE=2\r\nAB=1\r\n");
    TPOI a, b;
    a.TYPE = "A";
    a.UTM_X = spec.originX;
    a.UTM_Y = spec.originY + 10;
    b.TYPE = "B";
    b.UTM_X = spec.originX;
    b.UTM_Y = spec.originY + 110;
    guide->aPOI = {a, b};
    // The line one spacing east of A-B runs along the second pass.
    driveAt(3.05); // east of it: the line is on the right
    EXPECT_NEAR(map.target.NearestX, spec.originX + 18, 1e-6);
    EXPECT_EQ(lit().substr(0, 1), "R");
    EXPECT_TRUE(guide->lightbar.lLine == "3" || guide->lightbar.lLine == "3,1") << guide->lightbar.lLine.toStdString();
    driveAt(-0.3); // west of it: steer left
    EXPECT_EQ(lit().substr(0, 1), "L");
    driveAt(-11); // past the middle between two lines: the first pass's line, on the right
    EXPECT_NEAR(map.target.NearestX, spec.originX, 1e-6);
    EXPECT_EQ(lit(), "R8");
}

} // namespace
