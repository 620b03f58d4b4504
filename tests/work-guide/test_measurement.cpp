// Area measurement: numbering per field, the registry key, the toggle.
#include "work/WorkFixture.h"

#include "common/Cp1251.h"
#include "work/guide/Measurement.h"

using namespace kv::work;

namespace {

class Measurement : public kv::work::test::WorkFixture {};

QByteArray record(const char* square)
{
    return QByteArray("$GBASE;V4;12;1520,4;2,7;5530,1234;3859,8;152,4;499789,358;6153123,525;103;10;111226;090507;4;18;1;0;")
        + square + ";0,9;*00";
}

TEST_F(Measurement, FieldWithMeasurementsOneToThreeGetsFour)
{
    install.write("_base/0/GBASE.txt",
                  "VERSION;C_SPEED;C_PATH;C_AREA;C_LAT;C_LONG;C_HEIGHT;C_UTM_X;C_UTM_Y;C_AZIMUT;C_FREQ;C_DATE;C_TIME;"
                  "C_QUALITY;C_WIDTH;C_FILL;C_VCC;C_SQUARE;C_PDOP;\r\n"
                      + record("1") + "\r\n" + record("3") + "\r\n" + record("2") + "\r\n" + record("0") + "\r\n");
    start("[Functions]\r\nSQUARE=1\r\n");
    ASSERT_EQ(w().state.MaxSquare, 3);
    EXPECT_EQ(Measure(w()), 4);
    EXPECT_EQ(v(view::SQUARE).Value, 4);
    EXPECT_TRUE(kv::fromCp1251(install.read("_base/base.ini")).contains("SQUARES=4\r\n"));
    // The next press ends it; the registry keeps the number.
    EXPECT_EQ(Measure(w()), 0);
    EXPECT_EQ(v(view::SQUARE).Value, 0);
    EXPECT_EQ(w().state.MaxSquare, 4);
    EXPECT_TRUE(kv::fromCp1251(install.read("_base/base.ini")).contains("SQUARES=4\r\n"));
}

// After a restart the next number is one more than the largest the track
// holds (any number of digits) or the registry remembers, so no two
// boundaries share a number.
TEST_F(Measurement, NextNumberAfterARestartIsNeverOneAlreadyUsed)
{
    struct Case {
        const char* what;
        std::vector<const char*> squares; // of the track's records
        const char* registry;             // [0] SQUARES, nullptr for none
        int next;
    };
    const Case cases[] = {
        {"ten and more in the track", {"9", "10", "11", "0", "12"}, "12", 13},
        {"the track ahead of the registry", {"1", "15"}, "3", 16},
        {"the registry ahead of the track", {"2", "3"}, "14", 15},
        {"numbers without points", {}, "11", 12},
        {"neither", {}, nullptr, 1},
        // A damaged number tags no measurement for the calendar: the next one
        // must not be numbered after it, or it would never be exported.
        {"a damaged number in the track", {"2", "150612", "3"}, "3", 4},
        {"a damaged registry", {"2", "5"}, "150612", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray track = "VERSION;C_SPEED;C_PATH;C_AREA;C_LAT;C_LONG;C_HEIGHT;C_UTM_X;C_UTM_Y;C_AZIMUT;C_FREQ;C_DATE;"
                           "C_TIME;C_QUALITY;C_WIDTH;C_FILL;C_VCC;C_SQUARE;C_PDOP;\r\n";
        for (const char* sq : c.squares)
            track += record(sq) + "\r\n";
        install.write("_base/0/GBASE.txt", track);
        install.write("_base/base.ini", QByteArray("[Fields]\r\nCount=1\r\nCurrent=0\r\n[0]\r\nName=x\r\n")
                                            + (c.registry ? QByteArray("SQUARES=") + c.registry + "\r\n" : QByteArray()));
        start("[Functions]\r\nSQUARE=1\r\n");
        EXPECT_EQ(Measure(w()), c.next);
        EXPECT_TRUE(kv::fromCp1251(install.read("_base/base.ini")).contains(QStringLiteral("SQUARES=%1\r\n").arg(c.next)));
    }
}

TEST_F(Measurement, StartAndStopWithoutMovingUsesUpANumber)
{
    start("[Functions]\r\nSQUARE=1\r\n");
    EXPECT_EQ(Measure(w()), 1);
    EXPECT_EQ(Measure(w()), 0);
    EXPECT_EQ(Measure(w()), 2);
    EXPECT_EQ(w().state.TrackCount, 0) << "nothing stored";
    const QString base = kv::fromCp1251(install.read("_base/base.ini"));
    EXPECT_TRUE(base.contains("[0]")) << base.toStdString();
    EXPECT_TRUE(base.contains("SQUARES=2\r\n"));
    // Points stored now carry the number.
    v(view::SPEED).Value = 10;
    v(view::DATE).Text = "111226";
    v(view::TIME).Text = "090507";
    w().RedrawMap();
    ASSERT_EQ(w().state.TrackCount, 1);
    EXPECT_EQ(w().aGBASE[0].SquareNo, 2);
}

} // namespace
