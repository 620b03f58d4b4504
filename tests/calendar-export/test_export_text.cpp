// The small text rules of the export and the fast track readers, held to the
// suite's shared number forms.
#include "calendar/export/ExportText.h"
#include "calendar/core/TrackText.h"
#include "support/TempDir.h"

#include "common/NumberForm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace kv::calendar;

// Each case goes through Translit and must equal the Latin text exactly. Letters missing from the
// table vanish, while a blank becomes an underscore. So "ЙОД 1" gives "OD_1": the Й is dropped, О
// and Д become O and D, and the blank turns into "_".
TEST(Translit, FoldsToCapitalsAndSpellsInLatin)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"ПОЛЕ 2", "POLE_2"},
        {"ЖУК", "GUK"},
        {"ЙОД 1", "OD_1"},
        {"Поле", "POLE"},
        {"абвгдеёжзийклмнопрстуфхцчшщъыьэюя", "ABVGDEEGZIKLMNOPRSTUFHCCHSHSHEEUYA"},
        {"АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ", "ABVGDEEGZIKLMNOPRSTUFHCCHSHSHEEUYA"},
        {"Щи_0123456789", "SHI_0123456789"},
        {"Field-7, №3!", "7_3"},       // Latin letters and signs give nothing
        {"поле\tдва", "POLEDVA"},      // only the blank is a blank
        {"Київ ґ є", "KIV__"},         // other Cyrillic letters of the code page are not in the table
        {"日本 1", "_1"},               // outside the code page
        {"", ""},
    };
    // The Cyrillic input is streamed into the failure message, so a mismatch names its own case.
    for (const auto& c : cases)
        EXPECT_EQ(Translit(QString::fromUtf8(c.in)), QLatin1String(c.out)) << c.in;
}

TEST(ExportText, DotsUnderscoresAndDegrees)
{
    // DotDecimal swaps each comma for a dot and checks nothing else, so "1.5,2" comes out holding
    // two dots.
    EXPECT_EQ(DotDecimal(QStringLiteral("152,4")), QStringLiteral("152.4"));
    EXPECT_EQ(DotDecimal(QStringLiteral("1.5,2")), QStringLiteral("1.5.2"));
    // Only blanks become underscores. Two blanks give two underscores, and Cyrillic letters and
    // existing underscores stay as they are.
    EXPECT_EQ(SpacesToUnderscores(QStringLiteral("ПОЛЕ 1  A_b")), QStringLiteral("ПОЛЕ_1__A_b"));
    // The value is in degrees-and-minutes form: 5530.5 is 55 degrees and 30.5 minutes, 55 +
    // 30.5/60 = 55.508333…, checked to 1e-12.
    EXPECT_NEAR(NmeaToDegrees(5530.5), 55.5083333333333, 1e-12);
    EXPECT_NEAR(NmeaToDegrees(3859.8), 38.9966666666667, 1e-12);
    // With no minutes the result is whole degrees: 3700 gives exactly 37.
    EXPECT_DOUBLE_EQ(NmeaToDegrees(3700), 37.0);
    EXPECT_DOUBLE_EQ(NmeaToDegrees(0), 0.0);
}

TEST(TrackNumbers, ReadRealAgreesWithTheSharedForm)
{
    // The texts cover comma decimals, signs, exponents that overflow or underflow, empty and
    // lone-sign texts, a dot separator, padding blanks and hex. Both readers must accept and
    // refuse the same ones.
    const char* texts[] = {"0", "-0", "499789,358", "6153123,525", "5530,1234", "+12,5", "-3,25", "7,", ",5", "1,5E3",
                           "2e-3", "1E400", "1e-400", "", ",", "-", "1.5", "1,2,3", " 1", "1 ", "abc", "0x10", "1e", "1e+",
                           "123456789012345678901234567890", "00012,50"};
    for (const char* t : texts) {
        const auto a = readReal(std::string_view(t));
        const auto b = kv::parseReal(std::string_view(t));
        // ASSERT stops at the first disagreement on acceptance, so the value check below only ever
        // dereferences two filled results.
        ASSERT_EQ(a.has_value(), b.has_value()) << t;
        if (a) {
            // The values must compare equal as doubles, not merely close.
            EXPECT_EQ(*a, *b) << t;
        }
    }
}

TEST(TrackNumbers, ReadIntegerAgreesWithTheSharedForm)
{
    // The texts sit at the edges of the 32-bit range on either side, plus hexadecimal with either
    // case of prefix, bare or bad prefixes, and stray characters.
    const char* texts[] = {"0", "1", "01", "-7", "+7", "2147483647", "2147483648", "-2147483648", "-2147483649", "0x1F",
                           "0XfF", "0x", "0xG", "0xFFFFFFFF", "0x100000000", "", "-", "1,0", " 1", "1a"};
    for (const char* t : texts) {
        const auto a = readInteger(std::string_view(t));
        // The shared form takes a QString, so the text is widened from Latin-1 before the two
        // results are compared.
        const auto b = kv::parseInteger(QString::fromLatin1(t));
        ASSERT_EQ(a.has_value(), b.has_value()) << t;
        if (a) {
            EXPECT_EQ(*a, *b) << t;
        }
    }
}

TEST(TrackRecord, SplitKeepsFieldsZeroToTwenty)
{
    // The same TrackFields is reused by every split below. A shorter line must leave no fields of
    // a longer one behind, which the loop at the end checks against fresh single-field reads.
    TrackFields f;
    splitRecord("$GBASE;V4;a;;b", f);
    EXPECT_EQ(f[0], "$GBASE");
    EXPECT_EQ(f[2], "a");
    EXPECT_EQ(f[3], "");
    EXPECT_EQ(f[4], "b");
    EXPECT_EQ(f[5], "");
    EXPECT_EQ(f[20], "");

    // The line holds twenty-five fields, 0 to 24, each ended by a semicolon.
    std::string many;
    for (int i = 0; i < 25; ++i)
        many += std::to_string(i) + ";";
    splitRecord(many, f);
    EXPECT_EQ(f[18], "18");
    EXPECT_EQ(f[20], "20"); // 21 and later are dropped

    // One field alone is the same field.
    for (const std::string_view line : {std::string_view(many), std::string_view("$GBASE;V4;a;;b"), std::string_view(""),
                                        std::string_view(";;;"), std::string_view("x")}) {
        // recordField reads one field straight from the line. For each index below kRecordFields
        // it must give what the full split put there, including after the 25-field line.
        splitRecord(line, f);
        for (int i = 0; i < kRecordFields; ++i)
            EXPECT_EQ(recordField(line, i), f[std::size_t(i)]) << line << " " << i;
    }
}

TEST(TrackLines, LineEndsTheLastLineAndVeryLongLines)
{
    kv::test::TempInstall dir;
    // 3u << 20 is 3,145,728 bytes.
    const std::string longLine(3u << 20, 'x'); // longer than the read buffer
    // The file mixes CRLF and bare LF endings, has an empty CRLF line, then the long line, and
    // finally a line with no ending at all.
    dir.write("t.txt", QByteArray("a\r\nb\n\r\n") + QByteArray::fromStdString(longLine) + "\r\nlast");
    TrackLineReader in(dir.file("t.txt"));
    ASSERT_TRUE(in.isOpen());
    std::vector<std::pair<std::string, bool>> got;
    std::string_view line;
    // terminated() is read right after each next(), since it describes the line just returned.
    while (in.next(line))
        got.emplace_back(std::string(line), in.terminated());
    EXPECT_FALSE(in.failed());
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0], std::make_pair(std::string("a"), true));
    EXPECT_EQ(got[1], std::make_pair(std::string("b"), true));
    EXPECT_EQ(got[2], std::make_pair(std::string(), true));
    EXPECT_EQ(got[3].first.size(), longLine.size());
    EXPECT_EQ(got[4], std::make_pair(std::string("last"), false));

    dir.write("empty.txt", "");
    TrackLineReader empty(dir.file("empty.txt"));
    // An empty file yields no line at all, not one empty line.
    EXPECT_FALSE(empty.next(line));
    EXPECT_FALSE(TrackLineReader(dir.file("missing.txt")).isOpen());
}

TEST(TrackLines, TrimRecordsAndTornTails)
{
    // Leading blanks and tabs go, as do the trailing blank and control byte.
    EXPECT_EQ(trimmed(" \t$GBASE;*00 \x01"), "$GBASE;*00");
    EXPECT_TRUE(isRecord("$GBASE"));
    EXPECT_FALSE(isRecord("VERSION;"));
    EXPECT_FALSE(isRecord(""));
    // A record cut mid-way with no line end counts as torn. The same text with its line end is
    // complete.
    EXPECT_TRUE(isTornTail("$GBASE;V4;12,3;15", false));
    EXPECT_FALSE(isTornTail("$GBASE;V4;12,3;15", true));  // a complete line, whatever it holds
    EXPECT_FALSE(isTornTail("$GBASE;V4;;0,9;*00", false)); // complete, only the line end is missing
    EXPECT_FALSE(isTornTail("foreign text", false));
    // Every value there, cut in the closing "*00": a whole record.
    const std::string whole = "$GBASE;V4;12,3;1520,4;2,7;5530,1234;3859,8;152,4;499789,358;6153123,525;103;10;150612;"
                              "123519,00;4;18;1;0;0;0,9;";
    EXPECT_FALSE(isTornTail(whole, false));
    EXPECT_FALSE(isTornTail(whole + "*", false));
    EXPECT_FALSE(isTornTail(whole + "*0", false));
    // Dropping the final semicolon leaves the last value possibly cut, so the line counts as torn.
    EXPECT_TRUE(isTornTail(whole.substr(0, whole.size() - 1), false)); // the last value may be cut
}
