// Reading a position report's values: the position texts kvGPS sends
// ("5502,1234 N") to degrees, and what comes from the RMC sentence.
#include "office/protocol/RtkReport.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(OfficeRtkReport, PositionTexts)
{
    struct Case {
        const char* text;
        bool latitude;
        std::optional<double> degrees;
    };
    const Case cases[] = {
        {"5502,1234 N", true, 55 + 2.1234 / 60},
        {"5502,1234 S", true, -(55 + 2.1234 / 60)},
        {"03712,5678 E", false, 37 + 12.5678 / 60},
        {"03712,5678 W", false, -(37 + 12.5678 / 60)},
        {"0000,0000 N", true, 0.0},
        {"5502 N", true, 55 + 2.0 / 60},
        {"5502.1234 N", true, std::nullopt},   // the unit writes ","
        {"5502,1234 E", true, std::nullopt},   // a longitude's hemisphere
        {"03712,5678 N", false, std::nullopt},
        {"5502,1234", true, std::nullopt},     // no hemisphere
        {"5502,1234  N", true, std::nullopt},
        {" N", true, std::nullopt},
        {"", true, std::nullopt},
        {"-5502,1234 N", true, std::nullopt},  // the sign is the hemisphere's
        {"9100,0000 N", true, std::nullopt},   // beyond the pole
        {"18100,0000 E", false, std::nullopt},
        {"nan N", true, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = kv::office::reportDegrees(c.text, c.latitude);
        ASSERT_EQ(got.has_value(), c.degrees.has_value()) << c.text;
        if (got) {
            EXPECT_NEAR(*got, *c.degrees, 1e-12) << c.text;
        }
    }
}

std::map<std::string, QByteArray> parts(const QByteArray& rmc)
{
    return {{"val", "\xC2\xE0\xEB"}, {"num", "17"}, {"wgs84_lat", "5502,1234 N"}, {"wgs84_long", "03712,5678 E"},
            {"wgs84_date", "11.12.2026"}, {"wgs84_time", "09:05:07"}, {"nmea_rmc", rmc},
            {"nmea_gpgsv", "$GPGSV,12,45,123,40,25,30,210,38,*02;"}, {"nmea_glgsv", "$GLGSV,*00;"}};
}

TEST(OfficeRtkReport, RecordFromTheParts)
{
    const auto r = kv::office::readRtkReport(parts("$GNRMC,090507.00,A,5502.1234,N,03712.5678,E,10.0,45.5,111226,,,R*6C\r\n"));
    EXPECT_EQ(r.unit.val, QStringLiteral("Вал")); // the unit's 8-bit code page
    EXPECT_EQ(r.unit.num, QStringLiteral("17"));
    ASSERT_TRUE(r.fixTime);
    EXPECT_EQ(*r.fixTime, QDateTime(QDate(2026, 12, 11), QTime(9, 5, 7), Qt::UTC).toMSecsSinceEpoch());
    EXPECT_EQ(r.status, QStringLiteral("A"));
    EXPECT_EQ(r.mode, QStringLiteral("R"));
    ASSERT_TRUE(r.speedKmh);
    EXPECT_DOUBLE_EQ(*r.speedKmh, 18.52);
    EXPECT_EQ(r.courseDeg, 45.5);
    EXPECT_EQ(r.gpsSats, 2);
    EXPECT_EQ(r.glonassSats, 0);

    // An RMC without speed or course, a date that is none: unknown, not 0.
    const auto bare = kv::office::readRtkReport(parts("$GNRMC,090507.00,A,5502.1234,N,03712.5678,E,,,111226,,,A*00\r\n"));
    EXPECT_FALSE(bare.speedKmh);
    EXPECT_FALSE(bare.courseDeg);
    auto noDate = parts("");
    noDate["wgs84_date"] = "";
    EXPECT_FALSE(kv::office::readRtkReport(noDate).fixTime);
}

} // namespace
