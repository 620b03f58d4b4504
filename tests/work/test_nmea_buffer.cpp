/*
 * Tests of the buffer that gathers serial NMEA text and cuts it into sentences, and of the
 * checksum check used on that text. Appended bytes lose their line feeds, and each carriage return
 * becomes ";". takeSentence then removes from the front everything up to and including the oldest
 * complete sentence that starts with "$". field() and sentence() then read that sentence until the
 * next take. newerRmcWaiting looks behind the taken sentence without consuming anything. The
 * checksum check accepts only two upper-case hex digits after "*".
 */
#include "NmeaText.h"

#include "work/core/NmeaBuffer.h"

#include <gtest/gtest.h>

#include <string>

using namespace kv::work;
using kv::work::test::nmea;

TEST(NmeaBuffer, CutsOneSentenceIntoFieldsWithCommaDecimals)
{
    NmeaBuffer b;
    // Fields split at both "," and "*", so this RMC has 14 fields (0 to 13), and any index past
    // the last reads as empty.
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
    // Once both sentences are taken, the buffer holds nothing, ";" ends included.
    EXPECT_EQ(b.size(), 0);
    EXPECT_FALSE(b.takeSentence());
}

TEST(NmeaBuffer, TailOfASentenceBeforeAPartialOneWaitsThenLeavesTogether)
{
    NmeaBuffer b;
    // The tail of a lost sentence (no "$") and the start of a GGA.
    b.append("5.1,M,,*47\r\n$GPGGA,0918");
    // Nothing is taken while the only "$" starts an unfinished sentence, so the leading tail stays
    // in front of it.
    EXPECT_FALSE(b.takeSentence());
    EXPECT_EQ(b.text(), "5.1,M,,*47;$GPGGA,0918");
    b.append("00.00,5530.0000,N*00\r\n");
    ASSERT_TRUE(b.takeSentence());
    EXPECT_EQ(b.field(0), "$GPGGA");
    EXPECT_EQ(b.field(1), "091800,00");
    EXPECT_EQ(b.sentence(), "$GPGGA,091800.00,5530.0000,N*00");
    EXPECT_EQ(b.size(), 0); // the tail went with it
}

// The sentence gets 45 numbered fields after its "$GPXXX" head, which is more than the forty
// separators kept.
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
    // Index 46 is where the checksum would sit if nothing were dropped, and it too reads empty.
    EXPECT_EQ(b.field(46), "");
    // The next sentence is untouched by the surplus.
    ASSERT_TRUE(b.takeSentence());
    EXPECT_EQ(b.field(0), "$GPRMC");
    EXPECT_EQ(b.field(1), "1");
}

TEST(NmeaBuffer, AStartedSentenceRestartsAtTheNextDollar)
{
    NmeaBuffer b;
    // "$GPRMC,1234" meets another "$" before its end, so it is dropped and the GGA is cut instead.
    // Field 3 is its checksum.
    b.append("$GPRMC,1234$GPGGA,1,2*00\r\n");
    ASSERT_TRUE(b.takeSentence());
    EXPECT_EQ(b.field(0), "$GPGGA");
    EXPECT_EQ(b.field(1), "1");
    EXPECT_EQ(b.field(3), "00");
    EXPECT_EQ(b.sentence(), "$GPGGA,1,2*00");
}

TEST(NmeaBuffer, WhenFullTheOldestCharactersGoAndTheNewestStay)
{
    constexpr int cap = NmeaBuffer::kCapacity;
    NmeaBuffer b;
    // append returns how many of the oldest characters it pushed out; none yet, so 10 places stay
    // free.
    EXPECT_EQ(b.append(QByteArray(cap - 10, 'x')), 0);
    EXPECT_EQ(b.room(), 10);
    // Line feeds do not count: they never enter the buffer.
    EXPECT_EQ(b.append(QByteArray(9, 'y') + QByteArray(50, '\n')), 0);
    EXPECT_EQ(b.size(), cap - 1);
    // A whole sentence that does not fit pushes the oldest junk out and is
    // taken whole.
    const QByteArray s = "$GPGGA,1,2*00\r\n";
    // Of the 15 bytes of s, 14 enter once the LF is dropped. With one place free, the 13 oldest
    // characters go, which is 15 - 2.
    EXPECT_EQ(b.append(s), int(s.size()) - 2);
    EXPECT_EQ(b.size(), cap);
    ASSERT_TRUE(b.takeSentence());
    EXPECT_EQ(b.sentence(), "$GPGGA,1,2*00");
    EXPECT_EQ(b.size(), 0);
    // More at once than the buffer holds: only the newest characters.
    b.clear();
    QByteArray flood(cap + 500, 'q');
    flood += s;
    // cap + 500 'q' plus the 14 stored characters of s come to cap + 514, so 514 = 500 + 15 - 1
    // are pushed out and only the newest cap remain.
    EXPECT_EQ(b.append(flood), 500 + int(s.size()) - 1);
    EXPECT_EQ(b.size(), cap);
    ASSERT_TRUE(b.takeSentence());
    EXPECT_EQ(b.sentence(), "$GPGGA,1,2*00");
}

TEST(NmeaBuffer, ANewerRmcWaitsOnlyWhenCompleteWithARightChecksum)
{
    const QByteArray rmc1 = nmea("GPRMC,120000.00,A,5530.1234,N,03859.8000,E,6.5,45.0,150612,,,A");
    const QByteArray rmc2 = nmea("GNRMC,120001.00,A,5530.1240,N,03859.8000,E,6.5,45.0,150612,,,A");
    const QByteArray gga = nmea("GPGGA,120000.00,5530.1234,N,03859.8000,E,1,08,0.9,150.0,M,14.0,M,,");
    QByteArray badSum = rmc2;
    // Changing one character near the end of the second RMC leaves it complete but makes its sum
    // wrong.
    badSum[badSum.size() - 3] = badSum[badSum.size() - 3] == '0' ? '1' : '0';
    struct Case {
        const char* what;
        QByteArray behind; // what follows the first RMC
        bool newer;
    } cases[] = {
        {"nothing", "", false},
        {"the rest of the same second", gga + nmea("GPGSV,3,1,12,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45"),
         false},
        {"a newer RMC", gga + rmc2, true},
        {"a newer RMC not yet complete", gga + rmc2.left(rmc2.size() - 2), false},
        {"a newer RMC with a wrong checksum", badSum, false},
        {"a newer RMC after a broken start", "$GPGGA,12" + rmc2, true},
    };
    for (const Case& c : cases) {
        NmeaBuffer b;
        b.append(rmc1 + c.behind);
        ASSERT_TRUE(b.takeSentence()) << c.what;
        EXPECT_EQ(b.field(1), "120000,00") << c.what;
        EXPECT_EQ(b.newerRmcWaiting(), c.newer) << c.what;
        // Asking does not consume anything or change the state, so a second call gives the same
        // answer.
        EXPECT_EQ(b.newerRmcWaiting(), c.newer) << c.what << " (asked again)";
    }
    // The last one of several is not stale; the ones before it are.
    NmeaBuffer b;
    b.append(rmc1 + gga + rmc2 + gga);
    ASSERT_TRUE(b.takeSentence());
    // The GGA and the newer RMC are still waiting behind the first RMC.
    EXPECT_TRUE(b.newerRmcWaiting());
    ASSERT_TRUE(b.takeSentence()); // GGA
    EXPECT_TRUE(b.newerRmcWaiting());
    ASSERT_TRUE(b.takeSentence()); // the newer RMC
    EXPECT_EQ(b.field(1), "120001,00");
    // With the last RMC taken, only a GGA remains, so nothing newer waits.
    EXPECT_FALSE(b.newerRmcWaiting());
    // Completed by a later read.
    b.clear();
    b.append(rmc1 + rmc2.left(20));
    ASSERT_TRUE(b.takeSentence());
    // Only the first 20 characters of the newer RMC have arrived, so it does not count yet.
    EXPECT_FALSE(b.newerRmcWaiting());
    b.append(rmc2.mid(20));
    // The check looks at the buffer as it stands now, so the later append completes the RMC and
    // turns the answer to true.
    EXPECT_TRUE(b.newerRmcWaiting());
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
    // The table shows that one hex digit or a missing "*" fails, leading "$" characters are
    // skipped, and text after the two digits is ignored.
    for (const Case& c : cases)
        EXPECT_EQ(NmeaChecksumOk(std::string_view(c.text.constData(), std::size_t(c.text.size()))), c.ok)
            << c.text.constData();
}

TEST(NmeaChecksum, RightValueInLowerCaseIsRejected)
{
    // Find a sentence whose checksum holds a letter.
    QByteArray upper, lower;
    // Tries up to 100 bodies, each with a different time, until the lower-case form differs from
    // the upper-case one. That happens when the checksum holds a hex letter.
    for (int i = 0; i < 100; ++i) {
        const QByteArray body = "GPRMC,1200" + QByteArray::number(10 + i) + ".00,A,5530.0000,N,03736.0000,E,5.0,0.0,111226,,,A";
        upper = nmea(body, false, false);
        lower = nmea(body, true, false);
        if (upper != lower)
            break;
    }
    // Fails if none of the 100 sums held a letter.
    ASSERT_NE(upper, lower);
    EXPECT_TRUE(NmeaChecksumOk(std::string_view(upper.constData(), std::size_t(upper.size()))));
    EXPECT_FALSE(NmeaChecksumOk(std::string_view(lower.constData(), std::size_t(lower.size()))));
}
