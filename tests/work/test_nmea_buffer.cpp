#include "NmeaText.h"

#include "work/core/NmeaBuffer.h"

#include <gtest/gtest.h>

#include <string>

using namespace kv::work;
using kv::work::test::nmea;

TEST(NmeaBuffer, CutsOneSentenceIntoFieldsWithCommaDecimals)
{
    NmeaBuffer b;
    b.append("$GPRMC,123519.00,A,5530.1234,N,03859.8000,E,6.5,45.0,150612,,,A*6C\r\n$GPGGA,1");
    ASSERT_TRUE(b.takeSentence());
    EXPECT_EQ(b.field(0), "$GPRMC");
    EXPECT_EQ(b.field(1), "123519,00");
    EXPECT_EQ(b.field(2), "A");
    EXPECT_EQ(b.field(3), "5530,1234");
    EXPECT_EQ(b.field(5), "03859,8000");
    EXPECT_EQ(b.field(9), "150612");
    EXPECT_EQ(b.field(13), "6C"); // the checksum digits are the last field
    EXPECT_EQ(b.field(14), "");
    // The text keeps "." and the "*", without the line end.
    EXPECT_EQ(b.sentence(), "$GPRMC,123519.00,A,5530.1234,N,03859.8000,E,6.5,45.0,150612,,,A*6C");
    // Only that sentence left the buffer; the next one waits incomplete.
    EXPECT_EQ(b.text(), "$GPGGA,1");
    EXPECT_FALSE(b.takeSentence());
    EXPECT_EQ(b.text(), "$GPGGA,1");
}

TEST(NmeaBuffer, LineEndsAndOneSentencePerTake)
{
    NmeaBuffer b;
    b.append("$A,1\r\n$B,2\r\n");
    EXPECT_EQ(b.text(), "$A,1;$B,2;"); // LF dropped, CR becomes ";"
    ASSERT_TRUE(b.takeSentence());
    EXPECT_EQ(b.field(0), "$A");
    EXPECT_EQ(b.text(), "$B,2;");
    ASSERT_TRUE(b.takeSentence());
    EXPECT_EQ(b.field(0), "$B");
    EXPECT_EQ(b.size(), 0);
    EXPECT_FALSE(b.takeSentence());
}

TEST(NmeaBuffer, TailOfASentenceBeforeAPartialOneWaitsThenLeavesTogether)
{
    NmeaBuffer b;
    // The tail of a lost sentence (no "$") and the start of a GGA.
    b.append("5.1,M,,*47\r\n$GPGGA,0918");
    EXPECT_FALSE(b.takeSentence());
    EXPECT_EQ(b.text(), "5.1,M,,*47;$GPGGA,0918");
    b.append("00.00,5530.0000,N*00\r\n");
    ASSERT_TRUE(b.takeSentence());
    EXPECT_EQ(b.field(0), "$GPGGA");
    EXPECT_EQ(b.field(1), "091800,00");
    EXPECT_EQ(b.sentence(), "$GPGGA,091800.00,5530.0000,N*00");
    EXPECT_EQ(b.size(), 0); // the tail went with it
}

TEST(NmeaBuffer, SurplusFieldsAfterFortySeparatorsAreDropped)
{
    QByteArray s = "$GPXXX";
    for (int i = 1; i <= 45; ++i)
        s += "," + QByteArray::number(i);
    s += "*00\r\n$GPRMC,1*00\r\n";
    NmeaBuffer b;
    b.append(s);
    ASSERT_TRUE(b.takeSentence());
    EXPECT_EQ(b.field(40), "40");
    EXPECT_EQ(b.field(41), "");
    EXPECT_EQ(b.field(46), "");
    // The next sentence is untouched by the surplus.
    ASSERT_TRUE(b.takeSentence());
    EXPECT_EQ(b.field(0), "$GPRMC");
    EXPECT_EQ(b.field(1), "1");
}

TEST(NmeaBuffer, AStartedSentenceRestartsAtTheNextDollar)
{
    NmeaBuffer b;
    b.append("$GPRMC,1234$GPGGA,1,2*00\r\n");
    ASSERT_TRUE(b.takeSentence());
    EXPECT_EQ(b.field(0), "$GPGGA");
    EXPECT_EQ(b.field(1), "1");
    EXPECT_EQ(b.field(3), "00");
    EXPECT_EQ(b.sentence(), "$GPGGA,1,2*00");
}

TEST(NmeaBuffer, MoreThanAThousandCharactersEmptyTheBuffer)
{
    NmeaBuffer b;
    EXPECT_FALSE(b.append(QByteArray(1000, 'x')));
    EXPECT_EQ(b.size(), 1000);
    EXPECT_TRUE(b.append("y"));
    EXPECT_EQ(b.size(), 0);
    // Line feeds do not count: they never enter the buffer.
    EXPECT_FALSE(b.append(QByteArray(999, 'x') + QByteArray(50, '\n') + "z"));
    EXPECT_EQ(b.size(), 1000);
    b.clear();
    EXPECT_TRUE(b.append(QByteArray(1500, 'q')));
    EXPECT_EQ(b.size(), 0);
}

TEST(NmeaChecksum, Table)
{
    const QByteArray good = nmea("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", false, false);
    struct Case {
        QByteArray text;
        bool ok;
    } cases[] = {
        {good, true},
        {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47", true},
        {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*48", false},
        {"$GPRMC,225446,A,4916.45,N,12311.12,W,000.5,054.7,191194,020.3,E*68", true},
        {"$GPRMC,225446,A,4916.45,N,12311.12,W,000.5,054.7,191194,020.3,E*6", false}, // one digit
        {"$GPRMC,225446,A,4916.45,N,12311.12,W,000.5,054.7,191194,020.3,E", false},   // no "*"
        {"$$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47", true}, // every "$" skipped
        {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47XX", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NmeaChecksumOk(std::string_view(c.text.constData(), std::size_t(c.text.size()))), c.ok)
            << c.text.constData();
}

TEST(NmeaChecksum, RightValueInLowerCaseIsRejected)
{
    // Find a sentence whose checksum holds a letter.
    QByteArray upper, lower;
    for (int i = 0; i < 100; ++i) {
        const QByteArray body = "GPRMC,1200" + QByteArray::number(10 + i) + ".00,A,5530.0000,N,03736.0000,E,5.0,0.0,111226,,,A";
        upper = nmea(body, false, false);
        lower = nmea(body, true, false);
        if (upper != lower)
            break;
    }
    ASSERT_NE(upper, lower);
    EXPECT_TRUE(NmeaChecksumOk(std::string_view(upper.constData(), std::size_t(upper.size()))));
    EXPECT_FALSE(NmeaChecksumOk(std::string_view(lower.constData(), std::size_t(lower.size()))));
}
