/*
 * Checks the receiver catalogue read from gps.ini: how a rate list is split, how a command string
 * becomes the bytes sent, how a receiver section is read into a ReceiverType, and which commands
 * are longer than the reader keeps. Each test builds its document in memory with
 * IniDocument::parse, so no file is touched.
 */
#include "common/ReceiverCatalogue.h"

#include <gtest/gtest.h>

using namespace kv;

TEST(Catalogue, FreqListsAreSplitExactly)
{
    EXPECT_EQ(parseFreqList(QStringLiteral("1,5,10")), (QStringList{"1", "5", "10"}));
    EXPECT_EQ(parseFreqList(QStringLiteral("")), QStringList{});
    // An absent FREQ value stands for the single rate "1", while a present but empty one gives no
    // rates at all.
    EXPECT_EQ(parseFreqList(std::nullopt), QStringList{"1"});
    // Pieces are not trimmed and empty pieces are kept, so "1" and " 5" stay distinct and ",,"
    // yields an empty rate.
    EXPECT_EQ(parseFreqList(QStringLiteral(" 1, 5,,10 ")), (QStringList{"1", " 5", "", "10"}));
    EXPECT_EQ(parseFreqList(QStringLiteral(",")), (QStringList{"", ""}));
}

TEST(Catalogue, CommandEncodingTable)
{
    struct Case { const char* value; bool valid; QByteArray bytes; };
    // As the table shows, "#" with two hex digits of either case gives one byte and the text after
    // it is kept as written; a value not starting with "#" gets CRLF appended; an incomplete or
    // non-hex escape rejects the whole value.
    const Case cases[] = {
        {"#B5#62#06#08", true, QByteArray("\xB5\x62\x06\x08", 4)},
        {"#24AB#0D#0A", true, QByteArray("$AB\r\n")},
        {"#b5#6a", true, QByteArray("\xB5\x6A", 2)},
        {"$PMTK220,100*2F", true, QByteArray("$PMTK220,100*2F\r\n")},
        {"", true, QByteArray()},
        {"#", false, {}},
        {"#4", false, {}},
        {"#4G", false, {}},
        {"#B5#6", false, {}},
        {"#ZZ", false, {}},
    };
    for (const auto& c : cases) {
        const auto b = encodeCommand(QString::fromLatin1(c.value));
        EXPECT_EQ(b.has_value(), c.valid) << c.value;
        // Bytes are compared only for the valid rows; an invalid row must give no value at all.
        if (b && c.valid) {
            EXPECT_EQ(*b, c.bytes) << c.value;
        }
    }
}

TEST(Catalogue, ReadsAReceiverWithGapsAndRates)
{
    const IniDocument gps = IniDocument::parse("[RECEIVER]\r\nCOUNT=2\r\n"
                                               "[1]\r\nNAME=  Simulated L1  \r\nFREQ=1,5,10\r\n"
                                               "FREQ_CONFIG[10]=#B5#62\r\nBASE_CONFIG[2]=$PX,1\r\nTEST_CONFIG[20]=$T\r\n"
                                               "[2]\r\nNAME=Other\r\n");
    EXPECT_EQ(receiverCount(gps), 2);
    const ReceiverType r = readReceiver(gps, 1);
    // The name is stored trimmed of the spaces around it.
    EXPECT_EQ(r.name, QStringLiteral("Simulated L1"));
    EXPECT_EQ(r.rates, (QStringList{"1", "5", "10"}));
    EXPECT_EQ(rateCommand(gps, 1, QStringLiteral("10")), QStringLiteral("#B5#62"));
    // Rate "5" has no FREQ_CONFIG[5] entry, so its command is empty.
    EXPECT_TRUE(rateCommand(gps, 1, QStringLiteral("5")).isEmpty());
    // Slots are indexed by the number in brackets, so only slot 2 of BASE_CONFIG and slot 20 of
    // TEST_CONFIG are filled.
    for (int i = 0; i < kCommandSlots; ++i) {
        EXPECT_EQ(r.baseConfig[i].isEmpty(), i != 2);
        EXPECT_EQ(r.testConfig[i].isEmpty(), i != 20);
    }
    EXPECT_EQ(readReceiver(gps, 2).rates, QStringList{"1"}); // FREQ missing
    EXPECT_EQ(receiverCount(IniDocument()), 0);
}

TEST(Catalogue, CommandsLongerThanTheReaderTakesAreNamed)
{
    // fits is exactly the longest value the reader keeps; cut is one character longer.
    const QByteArray fits(IniDocument::kMaxValueLength, 'A');
    const QByteArray cut = fits + "B";
    const IniDocument gps = IniDocument::parse("[4]\r\nFREQ_CONFIG[10]=" + cut + "\r\nFREQ_CONFIG[5]=" + cut
                                               + "\r\nBASE_CONFIG[0]=  " + fits + "  \r\nBASE_CONFIG[20]=" + cut
                                               + "\r\nTEST_CONFIG[3]=" + cut + "\r\n[5]\r\nBASE_CONFIG[1]=" + cut + "\r\n");
    // For rate "10" only FREQ_CONFIG[10] and the base commands count; FREQ_CONFIG[5] is for
    // another rate, and BASE_CONFIG[0] is not listed because the spaces around it do not count
    // towards the length.
    EXPECT_EQ(cutCommands(gps, 4, QStringLiteral("10"), false),
              QStringList({QStringLiteral("[4] FREQ_CONFIG[10]"), QStringLiteral("[4] BASE_CONFIG[20]")}));
    // With the last argument true the TEST_CONFIG commands are checked as well; FREQ_CONFIG[5]
    // still does not match rate "1".
    EXPECT_EQ(cutCommands(gps, 4, QStringLiteral("1"), true),
              QStringList({QStringLiteral("[4] BASE_CONFIG[20]"), QStringLiteral("[4] TEST_CONFIG[3]")}));
    // Section 6 does not exist, so nothing is listed.
    EXPECT_TRUE(cutCommands(gps, 6, QStringLiteral("1"), true).isEmpty());
    EXPECT_EQ(cutCommandLine(QStringLiteral("[5] BASE_CONFIG[1]")), QStringLiteral("gps.ini [5] BASE_CONFIG[1]: команда длиннее 2047 символов обрезана"));
}
