// The fast coverage pass (block index, shapes that change no pixel left out)
// draws exactly the picture of the plain per-point loop.
#include "FieldGen.h"
#include "CoverageFixture.h"

#include <random>

using namespace kv::work;
using namespace kv::work::bench;

namespace {

struct Compared {
    std::size_t drawn = 0;
    std::size_t painted = 0;
    std::size_t paintedPlain = 0;
};

// Draws both passes on w x h pictures and requires the same pixels.
Compared compare(const TrackStore& track, std::size_t count, const Pose& pose, double zoom, double azimut, int w, int h,
                 const CoverageInput& extra, BlockIndex& index, CoveragePass& pass, const std::string& what)
{
    CoverageInput in = extra;
    in.track = &track;
    in.trackCount = count;
    in.utmX = pose.x;
    in.utmY = pose.y;
    in.transform = MapTransform::make(zoom, azimut, pose.x, pose.y);
    in.centerX = w / 2;
    in.centerY = h / 2;
    QImage fast(w, h, QImage::Format_RGB32), plain(w, h, QImage::Format_RGB32);
    fast.fill(0xffffffff);
    plain.fill(0xffffffff);
    Raster rf(fast), rp(plain);
    CoverageStats sf, sp;
    pass.draw(rf, in, index, &sf);
    drawCoverageReference(rp, in, &sp);
    EXPECT_EQ(sf.drawn, sp.drawn) << what;
    if (fast != plain) {
        int diff = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                diff += fast.pixel(x, y) != plain.pixel(x, y);
        ADD_FAILURE() << what << ": " << diff << " pixels differ";
    }
    return Compared{sf.drawn, sf.painted, sp.painted};
}

} // namespace

TEST(CoverageExact, GeneratedFieldsAtEveryZoomAndManyPlaces)
{
    std::mt19937 rng(20261211);
    std::uniform_real_distribution<double> unit(0, 1);
    std::size_t skipped = 0, total = 0;
    for (int variant = 0; variant < 6; ++variant) {
        FieldSpec spec;
        spec.passLength = 150 + 60 * variant;
        spec.width = variant % 2 ? 18 : 24.5;
        spec.widthK = variant == 3 ? 0.9 : 1.0;
        spec.headingGons = 37.5 * variant;
        spec.speed = 8 + 2 * variant;
        spec.rateHz = variant == 4 ? 5 : 10;
        spec.sprayInTurns = variant == 2;
        spec.fastEvery = 70;
        spec.fastLength = 12;
        spec.gapEvery = variant >= 3 ? 37 : 0;
        spec.gapLength = 2 + variant % 3;
        spec.squareFrom = 300;
        spec.squareTo = 2600;
        TrackStore track;
        const std::size_t count = 9000;
        makeField(spec, count, track);

        CoverageInput extra;
        extra.minSpeed = 9;
        extra.maxSpeed = 14;
        extra.funcSquare = variant % 3;
        BlockIndex index;
        CoveragePass pass;
        for (int place = 0; place < 6; ++place) {
            // Sometimes the newest point, sometimes one inside the field, and
            // headings along the passes or anywhere.
            const std::size_t at = place == 0 ? count - 1 : std::size_t(unit(rng) * double(count - 1));
            const Pose pose = poseAt(spec, at);
            const double azimut = place % 2 ? pose.azimut : unit(rng) * 400;
            for (double zoom : {1.0, 2.0, 4.0, 8.0, 16.0, 32.0}) {
                const int w = place % 3 == 0 ? 1016 : 257, h = place % 3 == 0 ? 560 : 181;
                const std::string what = "variant " + std::to_string(variant) + " place " + std::to_string(place) +
                                         " zoom " + std::to_string(int(zoom));
                const Compared c = compare(track, at + 1, pose, zoom, azimut, w, h, extra, index, pass, what);
                skipped += c.paintedPlain - c.painted;
                total += c.paintedPlain;
                if (HasFailure())
                    return;
            }
        }
    }
    // The shortcuts were really taken (otherwise this test proves nothing).
    EXPECT_GT(skipped, total / 4);
}

TEST(CoverageExact, PointsOnBlockBordersAndRunsLeavingTheWindow)
{
    // Hand-made: left ends exactly on 100 m borders, a path that leaves the
    // window and comes back, repeated identical points, measurement runs
    // across the window edge, spraying switched on and off.
    TrackStore track;
    track.reset(4000);
    std::size_t n = 0;
    auto put = [&](double x, double y, std::int64_t t, bool fill, int sq, double speed) {
        TGBASE& p = track.at(n++);
        const double hw = fill ? 6 : 0;
        p.X = x;
        p.Y = y;
        p.LeftX = std::round((x - hw) * 100) / 100;
        p.LeftY = y;
        p.RightX = std::round((x + hw) * 100) / 100;
        p.RightY = y;
        p.FillOn = fill;
        p.SquareNo = sq;
        p.Speed = speed;
        p.Time = 1796979907 + t;
    };
    std::int64_t t = 0;
    for (int k = 0; k < 3000; ++k) {
        const double x = 10006 + (k % 7 == 0 ? 0 : 0.37 * (k % 40)) + (k / 400) * 50.0; // left ends on 10000
        const double y = 10000 - 300 + k * 0.25 + (k % 500 == 0 ? 0.5 : 0);
        if (k % 211 == 0)
            t += 2;
        if (k % 3 == 0)
            ++t;
        put(x, y, t, (k / 97) % 4 != 0, (k / 150) % 3 == 1 ? 1 + (k / 450) % 2 : 0, 5 + (k % 17));
        if (k % 50 == 0) // a repeated point
            put(x, y, t, (k / 97) % 4 != 0, 0, 10);
    }
    BlockIndex index;
    CoveragePass pass;
    CoverageInput extra;
    extra.minSpeed = 8;
    extra.maxSpeed = 18;
    extra.funcSquare = 1;
    for (const Pose pose : {Pose{10000, 10000, 0}, Pose{10099.99, 9900, 0}, Pose{10100, 10100.01, 0}, Pose{10050, 10150, 0}}) {
        for (double zoom : {1.0, 2.0, 4.0, 8.0, 16.0, 32.0})
            for (double az : {0.0, 100.0, 233.3})
                compare(track, n, pose, zoom, az, 300, 200, extra, index, pass,
                        "pose " + std::to_string(pose.x) + "," + std::to_string(pose.y) + " zoom " + std::to_string(zoom));
    }
}

TEST(CoverageExact, IndexGrownPointByPointEqualsOneBuiltAtOnce)
{
    FieldSpec spec;
    spec.passLength = 220;
    TrackStore track;
    const std::size_t count = 12000;
    makeField(spec, count, track);

    BlockIndex grown;
    for (std::size_t k = 1; k <= count; k += 1 + k % 13)
        grown.sync(track, k);
    grown.sync(track, count);
    BlockIndex once;
    once.sync(track, count);
    EXPECT_EQ(grown.runCount(), once.runCount());
    std::vector<BlockIndex::Run> a, b;
    grown.collect(-10000000, -9000000, 0, 0, a); // nothing there
    EXPECT_TRUE(a.empty());
    std::int64_t bx, by;
    ASSERT_TRUE(BlockIndex::blockOf(spec.originX, spec.originY, &bx, &by));
    grown.collect(bx - 5, bx + 5, by - 5, by + 5, a);
    once.collect(bx - 5, bx + 5, by - 5, by + 5, b);
    ASSERT_EQ(a.size(), b.size());
    std::size_t covered = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].begin, b[i].begin);
        EXPECT_EQ(a[i].end, b[i].end);
        covered += a[i].end - a[i].begin;
        if (i > 0) {
            EXPECT_LE(a[i - 1].end, a[i].begin) << "runs ascending and apart";
        }
    }
    // Every point within the blocks is in some run and in the right block.
    std::size_t inBlocks = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::int64_t px, py;
        ASSERT_TRUE(BlockIndex::blockOf(track[i].LeftX, track[i].LeftY, &px, &py));
        EXPECT_LE(px * 100.0, track[i].LeftX);
        EXPECT_GT((px + 1) * 100.0, track[i].LeftX);
        inBlocks += std::llabs(px - bx) <= 5 && std::llabs(py - by) <= 5;
    }
    EXPECT_EQ(covered, inBlocks);

    // A shorter track (a new field) starts the index again.
    grown.sync(track, 10);
    EXPECT_EQ(grown.indexed(), 10u);
    std::vector<BlockIndex::Run> c;
    grown.collect(bx - 5, bx + 5, by - 5, by + 5, c);
    std::size_t in10 = 0;
    for (const auto& r : c) {
        EXPECT_LE(r.end, 10u);
        in10 += r.end - r.begin;
    }
    EXPECT_EQ(in10, 10u);
}

TEST(CoverageExact, EqualCrossLineIsRepaintedOverAMeasurementLine)
{
    // Points 1 to 3 share their boom ends while the antenna jumps sideways:
    // the measurement line of point 2 covers the cross line, and point 3's
    // cross line must paint it green again even though its pixels did not move.
    kv::work::test::CoverageFixture f;
    f.in.funcSquare = 1;
    f.add(1000, 990, 0);
    f.add(1000, 1000, 1, 10, true, 9, 1);
    TGBASE& p2 = f.add(1000, 1000, 2, 10, true, 9, 1);
    p2.X = 1008;
    TGBASE& p3 = f.add(1000, 1000, 3, 10, true, 9, 1);
    p3.X = 1008;
    const QImage img = f.draw(); // also compares with the plain pass
    EXPECT_EQ(img.pixel(kv::work::test::CoverageFixture::px(1003, 1000)), mapcolor::Strip);
    EXPECT_EQ(img.pixel(kv::work::test::CoverageFixture::px(1003, 1001)), mapcolor::Measurement);
}

TEST(CoverageExact, ClosingEdgeIsRepaintedOverAMeasurementLine)
{
    // The measurement line of point 2 crosses point 2's cross line away
    // from the antenna; point 3's green quad must paint its closing edge
    // (that cross line) again, though a green quad after a green quad may
    // leave it out.
    kv::work::test::CoverageFixture f;
    f.in.funcSquare = 1;
    f.add(1000, 990, 0);
    TGBASE& p1 = f.add(1000, 1000, 1, 10, true, 9, 1);
    TGBASE& p2 = f.add(1000, 1003, 2, 10, true, 9, 1);
    TGBASE& p3 = f.add(1000, 1006, 3, 10, true, 9, 1);
    p1.X = 1000;
    p1.Y = 1000;
    p2.X = 1006;
    p2.Y = 1010;
    p3.X = 1000;
    p3.Y = 1020;
    const QImage img = f.draw(); // also compares with the plain pass
    int blueOnRow = 0;
    for (int x = 991; x <= 1009; ++x)
        blueOnRow += img.pixel(kv::work::test::CoverageFixture::px(x, 1003)) == mapcolor::Measurement;
    EXPECT_EQ(blueOnRow, 0) << "the cross line of point 2 is green again";
}
