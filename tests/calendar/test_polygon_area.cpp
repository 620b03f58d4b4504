// Areas of measurements read from a field's track file.
#include "CalendarFixture.h"

#include "calendar/core/PolygonArea.h"
#include "common/NumberForm.h"

using namespace kv::calendar;

namespace kv::test {
namespace {

class Area : public CalendarTest {
protected:
    void SetUp() override { writeRegistry(fields(4, 3)); }
};

// Easting and northing of the south-west corner of the test fields, metres.
constexpr double X0 = 499789.25;
constexpr double Y0 = 6153123.5;

TEST_F(Area, TenMetreSquareOnWholePixels)
{
    writeTrack(3, {{X0, Y0, 1}, {X0 + 10, Y0, 1}, {X0 + 10, Y0 + 10, 1}, {X0, Y0 + 10, 1}});
    // 1001 x 1001 pixels at 100 px/m: 100.2 m² less 0.74 per cent.
    EXPECT_EQ(formatGeneral(PolygonArea(1)), "99,45852");
}

TEST_F(Area, TriangleAndRectanglesAtBothScales)
{
    struct Case {
        const char* what;
        std::vector<Corner> corners;
        int scale;
        const char* area; // m²
    } cases[] = {
        // 501501 pixels at 100 px/m: 50.1 m².
        {"right triangle 10 x 10 m", {{X0, Y0, 1}, {X0 + 10, Y0, 1}, {X0, Y0 + 10, 1}}, 100, "49,72926"},
        // A box of exactly 20000 m² still uses 100 px/m: 10001 x 20001 pixels.
        {"100 x 200 m", {{X0, Y0, 1}, {X0 + 100, Y0, 1}, {X0 + 100, Y0 + 200, 1}, {X0, Y0 + 200, 1}}, 100, "19854,977800"},
        // 1011 x 2001 pixels at 10 px/m.
        {"101 x 200 m", {{X0, Y0, 1}, {X0 + 101, Y0, 1}, {X0 + 101, Y0 + 200, 1}, {X0, Y0 + 200, 1}}, 10, "20080,39726"},
    };
    for (const Case& c : cases) {
        std::vector<MetrePoint> v;
        for (const Corner& k : c.corners)
            v.push_back({k.x, k.y});
        EXPECT_EQ(planRaster(v).scale, c.scale) << c.what;
        writeTrack(3, c.corners);
        EXPECT_NEAR(PolygonArea(1), parseReal(QString::fromLatin1(c.area)).value(), 1e-6) << c.what;
    }
}

TEST_F(Area, CountsAreCutToTenthsOfASquareMetreBeforeTheDeduction)
{
    // 10 px/m: a pixel is 0.01 m²; 1019 pixels are 10.19 m², cut to 10.1.
    EXPECT_DOUBLE_EQ(areaFromCount(1019, 10), 10.1 - 10.1 * 74 / 100 / 100);
    // 100 px/m: 0.0001 m² a pixel; 1999 pixels are 0.1999 m², cut to 0.1.
    EXPECT_DOUBLE_EQ(areaFromCount(1999, 100), 0.1 - 0.1 * 74 / 100 / 100);
    EXPECT_EQ(areaFromCount(999, 100), 0.0);
}

TEST_F(Area, OnlyTheMeasurementsOwnRecordsAreCorners)
{
    // Measurement 1 is the 10 m square; records of other measurements, a
    // token "01", a line that is no record and a torn last line are not its.
    QByteArray extra = record("499000", "6150000", "01");  // "01" is not 1
    extra += record("499000", "6150000", "11");
    extra += "\r\nGBASE;V4;no dollar, no record;;;;;;499000;6150000;;;;;;;;;1;\r\n";
    extra += "$GBASE;V4;12,3;1520,4;2,7;5530,1234;3859,8;152,4;4990"; // torn
    writeTrack(3,
               {{X0, Y0, 1}, {X0 - 500, Y0, 0}, {X0 + 10, Y0, 1}, {X0 + 10, Y0 + 10, 1}, {X0, Y0 + 10, 1}, {X0, Y0, 2}},
               extra);
    EXPECT_EQ(formatGeneral(PolygonArea(1)), "99,45852");
    const std::vector<MetrePoint> corners = readMeasurement(install.file("_base/3/GBASE.txt"), 1);
    ASSERT_EQ(corners.size(), 4u);
    EXPECT_DOUBLE_EQ(corners[1].x, X0 + 10);
}

TEST_F(Area, TheCornersAreTheRecordsTheExportTakes)
{
    // A 10 m square whose fifth point was being appended when the power
    // went: the torn record is no corner (with it the area was 215 m²).
    const QByteArray fifth = record("499809,250", "6153143,500", "1");
    const QByteArray torn = fifth.left(fifth.indexOf(";0,9;*00"));
    writeTrack(3, {{X0, Y0, 1}, {X0 + 10, Y0, 1}, {X0 + 10, Y0 + 10, 1}, {X0, Y0 + 10, 1}}, torn);
    EXPECT_EQ(formatGeneral(PolygonArea(1)), "99,45852");
    EXPECT_EQ(readMeasurement(install.file("_base/3/GBASE.txt"), 1).size(), 4u);

    // A measurement whose only record is torn is no measurement of the track.
    writeTrack(3, {{X0, Y0, 1}, {X0 + 10, Y0, 1}, {X0 + 10, Y0 + 10, 1}}, torn.left(torn.size() - 1) + "2");
    EXPECT_TRUE(measurementsInTrack(install.file("_base/3/GBASE.txt")).test(1));
    EXPECT_FALSE(measurementsInTrack(install.file("_base/3/GBASE.txt")).test(2));

    // The same record with its line end came through whole, and a record
    // indented by blanks is read as the export reads it.
    writeTrack(3, {{X0, Y0, 1}, {X0 + 10, Y0, 1}, {X0 + 10, Y0 + 10, 1}}, "  " + record("499789,250", "6153133,500", "1") + fifth);
    EXPECT_EQ(readMeasurement(install.file("_base/3/GBASE.txt"), 1).size(), 5u);
}

TEST_F(Area, FewerThanThreeCornersOrNoTrackGiveZero)
{
    EXPECT_EQ(PolygonArea(1), 0.0); // no file
    writeTrack(3, {{X0, Y0, 1}, {X0 + 50, Y0 + 50, 1}, {X0, Y0, 2}, {X0 + 1, Y0, 2}, {X0, Y0 + 1, 2}});
    EXPECT_EQ(PolygonArea(1), 0.0); // a measurement of two points
    EXPECT_EQ(PolygonArea(3), 0.0); // no such measurement
    EXPECT_GT(PolygonArea(2), 0.0);
    // The current field decides which track is read.
    IniFile(install.file("_base/base.ini")).writeString(u"Fields", u"Current", "0");
    EXPECT_EQ(PolygonArea(2), 0.0);
}

TEST_F(Area, UnreadableCoordinatesOfTheMeasurementStopIt)
{
    QByteArray extra = record("499789,25", "6153123,5", "1");
    extra += record("4997x9", "6153133,5", "1");
    writeTrack(3, {{X0, Y0, 2}, {X0 + 1, Y0, 2}, {X0, Y0 + 1, 2}}, extra + record("bad", "bad", "3"));
    try {
        PolygonArea(1);
        FAIL() << "no error";
    } catch (const PolygonAreaError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("строке 6"))) << e.what();
    }
    EXPECT_GT(PolygonArea(2), 0.0); // other measurements are not touched by it
}

TEST_F(Area, ProgressFollowsTrackLinesAndRasterRows)
{
    writeTrack(3, {{X0, Y0, 1}, {X0 + 10, Y0, 1}, {X0 + 10, Y0 + 3, 1}, {X0, Y0 + 3, 1}});
    struct Recorder : AreaProgress {
        std::vector<std::pair<std::int64_t, std::int64_t>> lines;
        int measurement = -1;
        std::int64_t rows = -1;
        std::vector<std::int64_t> rowSteps;
        void trackLine(std::int64_t i, std::int64_t n) override { lines.push_back({i, n}); }
        void rasterStarted(int k, std::int64_t r) override
        {
            measurement = k;
            rows = r;
        }
        void rasterRow(std::int64_t r) override { rowSteps.push_back(r); }
    } rec;
    PolygonArea(1, &rec);
    EXPECT_EQ(rec.lines, (std::vector<std::pair<std::int64_t, std::int64_t>>{{1, 5}, {2, 5}, {3, 5}, {4, 5}}));
    EXPECT_EQ(rec.measurement, 1);
    EXPECT_EQ(rec.rows, 301);
    EXPECT_EQ(rec.rowSteps, (std::vector<std::int64_t>{0, 100, 200, 300}));
}

} // namespace
} // namespace kv::test
