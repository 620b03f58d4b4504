// The catalogue in memory and the arrow steps of the setting rows.
#include "core/GpsCatalogue.h"
#include "core/SettingSteps.h"

#include <gtest/gtest.h>

using namespace kv::gps;

namespace {

kv::IniDocument ini(const char* text)
{
    return kv::IniDocument::parse(QByteArray(text));
}

// Alpha's name carries spaces the catalogue is expected to trim, Beta has an empty FREQ and Gamma
// none, so one file covers the three rate-list cases.
const char* kThree = "[RECEIVER]\r\nCOUNT=3\r\n"
                     "[1]\r\nNAME=  Alpha  \r\nFREQ=1,5,10\r\n"
                     "[2]\r\nNAME=Beta\r\nFREQ=\r\n"
                     "[3]\r\nNAME=Gamma\r\n";

} // namespace

// load takes the CURRENT number as its second argument; entries() holds entry 0 plus one entry per
// receiver, hence four for COUNT=3.
TEST(GpsCatalogue, EntryZeroAndReceiversWithTheirRateLists)
{
    GpsCatalogue c;
    c.load(ini(kThree), 1);
    ASSERT_EQ(c.entries().size(), 4u);
    EXPECT_EQ(c.count(), 3);
    EXPECT_EQ(c.entries()[0].name, "NONAME");
    EXPECT_EQ(c.entries()[0].rates, QStringList{"1"});
    EXPECT_EQ(c.entries()[1].name, "Alpha");
    EXPECT_EQ(c.entries()[1].rates, (QStringList{"1", "5", "10"}));
    EXPECT_TRUE(c.entries()[2].rates.isEmpty()) << "FREQ present but empty gives no labels";
    EXPECT_EQ(c.entries()[3].rates, QStringList{"1"}) << "missing FREQ gives the one label 1";
    EXPECT_EQ(c.entries()[3].number, 3);
    EXPECT_EQ(c.selectedIndex(), 1);
    EXPECT_EQ(c.selected().name, "Alpha");
}

// Any CURRENT outside 1..COUNT, including an empty file or COUNT=0 with sections present, falls
// back to entry 0.
TEST(GpsCatalogue, CurrentOutsideTheCatalogueSelectsEntryZero)
{
    struct Case {
        const char* text;
        int current;
        int selected;
    } cases[] = {
        {kThree, 3, 3},
        {kThree, 4, 0},   // above COUNT
        {kThree, 0, 0},
        {kThree, -2, 0},  // below 0: entry 0
        {"", 1, 0},       // no gps.ini at all
        {"[RECEIVER]\r\nCOUNT=0\r\n[1]\r\nNAME=X\r\n", 1, 0},
    };
    for (const Case& k : cases) {
        GpsCatalogue c;
        c.load(ini(k.text), k.current);
        EXPECT_EQ(c.selectedIndex(), k.selected) << "CURRENT=" << k.current;
        int flagged = 0;
        for (const TGPS& e : c.entries())
            flagged += e.selected ? 1 : 0;
        EXPECT_EQ(flagged, 1) << "exactly one entry is selected";
    }
}

TEST(GpsCatalogue, EntriesRunToCountEvenWhereASectionIsMissing)
{
    // Section 3 was deleted by hand: entry 3 is still there, with empty
    // values, selectable by CURRENT and reached by the arrows.
    const char* gapped = "[RECEIVER]\r\nCOUNT=4\r\n[1]\r\nNAME=Alpha\r\n[2]\r\nNAME=Beta\r\n[4]\r\nNAME=Delta\r\n";
    // Both the gapped file and a file whose COUNT outruns its sections must give the same
    // placeholder entry 3: empty name, rate "1", and a place in the arrow order.
    for (const char* text : {gapped, "[RECEIVER]\r\nCOUNT=3\r\n[1]\r\nNAME=Alpha\r\n[2]\r\nNAME=Beta\r\n"}) {
        GpsCatalogue c;
        c.load(ini(text), 3);
        ASSERT_GE(c.count(), 3) << text;
        EXPECT_EQ(c.selectedIndex(), 3) << text;
        EXPECT_EQ(c.selected().number, 3);
        EXPECT_EQ(c.selected().name, "");
        EXPECT_EQ(c.selected().rates, QStringList{"1"});
        EXPECT_EQ(c.step(-1).name, "Beta");
        EXPECT_EQ(c.step(+1).number, 3) << "the arrows do not skip the entry";
    }
    GpsCatalogue c;
    c.load(ini(gapped), 0);
    EXPECT_EQ(c.step(-1).name, "Delta") << "left from entry 0 selects entry COUNT";

    // A COUNT no catalogue reaches is damage: the list ends at the last section.
    const QByteArray huge = "[RECEIVER]\r\nCOUNT=" + QByteArray::number(GpsCatalogue::kMaxReceivers + 1) + "\r\n[1]\r\nNAME=A\r\n[5]\r\nNAME=E\r\n";
    c.load(kv::IniDocument::parse(huge), 0);
    EXPECT_EQ(c.count(), 5);
    c.load(kv::IniDocument::parse("[RECEIVER]\r\nCOUNT=" + QByteArray::number(GpsCatalogue::kMaxReceivers) + "\r\n"), 0);
    EXPECT_EQ(c.count(), GpsCatalogue::kMaxReceivers);
}

// Steps wrap through entry 0: from 0 left goes to COUNT, and from COUNT right returns to 0, as the
// sequence 3, 0, 1, 2 shows.
TEST(GpsCatalogue, ReceiverStepsWrapOverEntryZero)
{
    GpsCatalogue c;
    c.load(ini(kThree), 0);
    EXPECT_EQ(c.step(-1).number, 3) << "left from entry 0 selects entry COUNT";
    EXPECT_EQ(c.step(+1).number, 0);
    EXPECT_EQ(c.step(+1).number, 1);
    EXPECT_EQ(c.step(+1).number, 2);
    EXPECT_EQ(c.selectedIndex(), 2);

    GpsCatalogue empty;
    empty.load(ini(""), 0);
    EXPECT_EQ(empty.step(+1).number, 0) << "only entry 0: stays there";
    EXPECT_EQ(empty.step(-1).name, "NONAME");
}

// Upward wraps after COM29 to COM1, while downward from COM1, COM0 or an unreadable name lands on
// COM9.
TEST(GpsSettingSteps, PortNames)
{
    struct Case {
        const char* from;
        const char* next;
        const char* previous;
    } cases[] = {
        {"COM4", "COM5", "COM3"},
        {"COM29", "COM1", "COM28"},
        {"COM30", "COM1", "COM29"},
        {"COM1", "COM2", "COM9"},   // down from 1 goes to COM9, not COM29
        {"COM2", "COM3", "COM1"},
        {"COM0", "COM1", "COM9"},
        {"COMx", "COM1", "COM9"},   // unreadable number steps as 0
        {"", "COM1", "COM9"},
        {"/dev/ttyUSB0", "COM1", "COM9"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(nextPortName(k.from), k.next) << k.from;
        EXPECT_EQ(previousPortName(k.from), k.previous) << k.from;
    }
    EXPECT_EQ(portNumber("COM12"), 12);
    EXPECT_EQ(portNumber("COM1x"), 0);
}

// The speed list runs 4800 to 115200 and wraps; an unknown speed such as 2400 counts as 4800, so
// +1 gives 9600 and -1 gives 115200.
TEST(GpsSettingSteps, SpeedsWrapAndUnknownSpeedsCountAsTheFirst)
{
    EXPECT_EQ(steppedSpeed(4800, +1), 9600);
    EXPECT_EQ(steppedSpeed(115200, +1), 4800);
    EXPECT_EQ(steppedSpeed(4800, -1), 115200);
    EXPECT_EQ(steppedSpeed(38400, -1), 19200);
    EXPECT_EQ(steppedSpeed(2400, +1), 9600);
    EXPECT_EQ(steppedSpeed(2400, -1), 115200);
}

// Stepping starts from the last position holding the label: in 1, 5, 1, 2 the label 1 is found at
// position 2, so +1 gives 2.
TEST(GpsSettingSteps, RatesStepFromTheLastMatchAndWrap)
{
    const QStringList rates{"1", "5", "10"};
    EXPECT_EQ(steppedRate(rates, "1", +1), "5");
    EXPECT_EQ(steppedRate(rates, "10", +1), "1");
    EXPECT_EQ(steppedRate(rates, "1", -1), "10");
    EXPECT_EQ(steppedRate(rates, "20", +1), "5") << "a label not in the list counts as position 0";
    EXPECT_EQ(steppedRate(QStringList{"1", "5", "1", "2"}, "1", +1), "2") << "last match";
    EXPECT_EQ(steppedRate(QStringList{"1", "", "5"}, "", +1), "5") << "an empty label is a label";
    EXPECT_EQ(steppedRate(QStringList{"7"}, "7", -1), "7");
    EXPECT_FALSE(steppedRate({}, "1", +1).has_value()) << "no labels: the arrows do nothing";
}

// Modes clamp instead of wrapping, and validMode clamps out-of-range numbers to the nearer end: 7
// to ROVER, -1 to GNSS.
TEST(GpsSettingSteps, ModeStopsAtBothEnds)
{
    EXPECT_EQ(steppedMode(ModeRover, +1), ModeRover);
    EXPECT_EQ(steppedMode(ModeGnss, -1), ModeGnss);
    EXPECT_EQ(steppedMode(ModeGnss, +1), ModeRtk);
    EXPECT_EQ(steppedMode(ModeRover, -1), ModeRtk);
    EXPECT_EQ(modeText(ModeGnss), "GNSS");
    EXPECT_EQ(modeText(ModeRtk), "RTK");
    EXPECT_EQ(modeText(ModeRover), "ROVER");
    EXPECT_EQ(validMode(7), ModeRover);
    EXPECT_EQ(validMode(-1), ModeGnss);
}
