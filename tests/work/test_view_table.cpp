/*
 * Checks ViewTable and WorkState as read from an IniDocument. ViewTable builds its 18 tiles in a
 * fixed order. It reads each tile's Show switch from [View] and lays the shown tiles out in one
 * column, with a size that depends on the big-buttons flag. WorkState tests read [Settings],
 * [Mode] and [Functions] and check each value against its default when the key is missing.
 */
#include "work/core/ViewTable.h"
#include "work/core/WorkState.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::work;

namespace {

// Parses literal ini text, with CRLF line ends as in the tests, into a document.
IniDocument ini(const char* text)
{
    return IniDocument::parse(QByteArray(text));
}

} // namespace

TEST(ViewTable, EighteenEntriesInFixedOrderWithKeysAndCaptions)
{
    ViewTable t;
    EXPECT_EQ(t.size(), 0);
    // Even an empty document yields all 18 entries, each hidden.
    t.BuildViewTable(IniDocument(), false);
    ASSERT_EQ(t.size(), 18);
    const char* keys[] = {"SPEED", "PATH", "AREA", "LAT", "LONG", "HEIGHT", "UTM_X", "UTM_Y", "AZIMUT",
                          "FREQ", "DATE", "TIME", "QUALITY", "WIDTH", "FILL", "VCC", "SQUARE", "PDOP"};
    const char* captions[] = {"СКОРОСТЬ (КМ/Ч)", "ПУТЬ (КМ)", "ПЛОЩАДЬ (ГА)", "ШИРОТА", "ДОЛГОТА", "ВЫСОТА",
                              "UTM_X", "UTM_Y", "НАПРАВЛЕНИЕ", "ЧАСТОТА", "ДАТА", "ВРЕМЯ", "КАЧЕСТВО",
                              "ЗАХВАТ", "ЗАЛИВКА", "НАПРЯЖЕНИЕ", "ИЗМЕРЕНИЕ", "ТОЧНОСТЬ (HDOP)"};
    for (int i = 0; i < 18; ++i) {
        EXPECT_EQ(t[i].Key, QString::fromLatin1(keys[i])) << i;
        EXPECT_EQ(t[i].Caption, QString::fromUtf8(captions[i])) << i;
        EXPECT_EQ(t[i].Value, 0);
        EXPECT_TRUE(t[i].Text.isEmpty());
        // No [View] section: every tile hidden.
        EXPECT_FALSE(t[i].Show);
        EXPECT_FALSE(t.tile(i).visible);
    }
    EXPECT_EQ(t[view::PDOP].Key, "PDOP");
    EXPECT_EQ(t[view::SQUARE].Key, "SQUARE");
}

TEST(ViewTable, ShowIsAnIntegerSwitchAndShownTilesStackInTheColumn)
{
    // "true" is not an integer and counts as absent; any non-zero integer shows.
    const IniDocument s = ini("[View]\r\nSPEED=1\r\npath=7\r\nAREA=true\r\nDATE=0x1\r\nTIME=0\r\n");
    for (const bool big : {false, true}) {
        ViewTable t;
        t.BuildViewTable(s, big);
        EXPECT_TRUE(t[view::SPEED].Show);
        EXPECT_TRUE(t[view::PATH].Show);
        EXPECT_FALSE(t[view::AREA].Show);
        EXPECT_TRUE(t[view::DATE].Show);
        EXPECT_FALSE(t[view::TIME].Show);
        // Big buttons double the tile size, from 58 by 171 to 116 by 342 pixels, with a 6-pixel
        // gap between stacked tiles and an 8-pixel margin.
        const int h = big ? 116 : 58;
        const int w = big ? 342 : 171;
        const int tops[] = {8, 8 + h + 6, 8 + 2 * (h + 6)}; // 8, 72, 136 or 8, 130, 252
        EXPECT_EQ(t.tile(view::SPEED).top, tops[0]);
        EXPECT_EQ(t.tile(view::PATH).top, tops[1]);
        EXPECT_EQ(t.tile(view::DATE).top, tops[2]);
        // A hidden tile stands where the next shown one would and takes no place.
        EXPECT_EQ(t.tile(view::AREA).top, tops[2]);
        EXPECT_FALSE(t.tile(view::AREA).visible);
        for (int i = 0; i < 18; ++i) {
            EXPECT_EQ(t.tile(i).left, 8);
            EXPECT_EQ(t.tile(i).width, w);
            EXPECT_EQ(t.tile(i).height, h);
        }
    }
    // A table that was never built has no entries.
    EXPECT_EQ(ViewTable().size(), 0);
}

TEST(ViewTable, ClearEmptiesTheTable)
{
    ViewTable t;
    t.BuildViewTable(IniDocument(), false);
    t[view::PATH].Value = 5;
    t.clear();
    EXPECT_EQ(t.size(), 0);
    // Rebuilding after clear starts every Value from zero again; the 5 written before is gone.
    t.BuildViewTable(IniDocument(), false);
    EXPECT_EQ(t[view::PATH].Value, 0);
}

TEST(WorkState, SettingsWithTheirDefaults)
{
    WorkState s;
    readWorkSettings(IniDocument(), s);
    EXPECT_DOUBLE_EQ(s.WidthK, 1.0);
    EXPECT_EQ(s.TimeShift, 0);
    EXPECT_FALSE(s.DebugMode);
    EXPECT_EQ(s.MapSize, 0);
    // With no keys, the moving threshold is 3.0.
    EXPECT_DOUBLE_EQ(s.movingThreshold(), 3.0);

    readWorkSettings(ini("[Settings]\r\nWidthK=90\r\nTimeShift=3\r\nAprocsi=5\r\nBigButtons=true\r\nMapSize=0x2\r\n"
                         "[Mode]\r\nDebug=1\r\n[Functions]\r\nMIN_SPEED=4\r\nMAX_SPEED=12\r\nCOURSE_LINE=1\r\n"
                         "POI=2\r\nAB=0\r\nVIEW=1\r\nSQUARE=3\r\nLINE=2\r\n"),
                     s);
    // WidthK is read as a percentage: 90 becomes 0.9.
    EXPECT_DOUBLE_EQ(s.WidthK, 0.9);
    EXPECT_EQ(s.TimeShift, 3);
    EXPECT_EQ(s.Aprocsi, 5);
    EXPECT_FALSE(s.BigButtons); // "true" is not an integer
    EXPECT_EQ(s.MapSize, 2);
    EXPECT_TRUE(s.DebugMode);
    // With these settings the moving threshold drops from 3.0 to 0.0.
    EXPECT_DOUBLE_EQ(s.movingThreshold(), 0.0);
    EXPECT_EQ(s.MinSpeed, 4);
    EXPECT_EQ(s.MaxSpeed, 12);
    EXPECT_TRUE(s.CourseLine);
    // POI=2 turns the flag on, since any non-zero integer does; FuncSquare and FuncLine keep their
    // integers (3 and 2).
    EXPECT_TRUE(s.FuncPOI);
    EXPECT_FALSE(s.FuncAB);
    EXPECT_TRUE(s.FuncView);
    EXPECT_EQ(s.FuncSquare, 3);
    EXPECT_EQ(s.FuncLine, 2);
}
