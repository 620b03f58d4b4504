// What the info tiles say.
#include "work/ui/InfoTiles.h"
#include "work/ui/TileText.h"

#include "common/IniFile.h"

#include <gtest/gtest.h>

using namespace kv::work;

namespace {

// A view table built from an empty settings document; each test sets only the entries it reads.
ViewTable table()
{
    ViewTable v;
    v.BuildViewTable(kv::IniDocument(), false);
    return v;
}

} // namespace

TEST(TileText, PathInKilometresAndMetres)
{
    struct Case {
        double path; // metres
        const char* text;
    };
    // Path is in metres and shown as whole kilometres, a comma and three digits of metres, cut
    // down rather than rounded: 999.9 gives "0,999", 12005.7 gives "12,005", and the kilometre
    // part is not limited to one digit.
    for (const Case c : {Case{999.9, "0,999"}, Case{1000, "1,000"}, Case{12005.7, "12,005"}, Case{0, "0,000"},
                         Case{45.2, "0,045"}, Case{1234567.8, "1234,567"}}) {
        ViewTable v = table();
        v[view::PATH].Value = c.path;
        // The third argument is an hour shift applied to DATE and TIME; for PATH it has no effect
        // here.
        const TileText t = tileText(v, view::PATH, 0);
        EXPECT_EQ(t.value, QString::fromUtf8(c.text)) << c.path;
        EXPECT_EQ(t.caption, QStringLiteral("ПУТЬ [КМ]"));
    }
}

TEST(TileText, LocalDateAndTimeCarryOverTheYear)
{
    ViewTable v = table();
    v[view::DATE].Text = QStringLiteral("311224");
    v[view::TIME].Text = QStringLiteral("235959,00");
    // Shifting 23:59:59 on 31.12.24 by +3 hours gives 02:59:59, and the date tile moves on to
    // 01.01.25.
    EXPECT_EQ(tileText(v, view::TIME, 3).value, QStringLiteral("02:59:59"));
    EXPECT_EQ(tileText(v, view::DATE, 3).value, QStringLiteral("01.01.25"));
    EXPECT_EQ(tileText(v, view::TIME, 0).value, QStringLiteral("23:59:59"));
    EXPECT_EQ(tileText(v, view::DATE, 0).value, QStringLiteral("31.12.24"));

    // A negative shift goes back over a month's end; a leap day is kept.
    v[view::DATE].Text = QStringLiteral("010324");
    v[view::TIME].Text = QStringLiteral("013005");
    // 01:30:05 on 01.03.24 shifted by −2 hours gives 23:30:05 on 29.02.24, because 2024 has a leap
    // day.
    EXPECT_EQ(tileText(v, view::TIME, -2).value, QStringLiteral("23:30:05"));
    EXPECT_EQ(tileText(v, view::DATE, -2).value, QStringLiteral("29.02.24"));
}

TEST(TileText, ShortOrNonDigitDateAndTimeGiveEmptyTexts)
{
    struct Case {
        const char* date;
        const char* time;
        const char* dateTile;
        const char* timeTile;
    };
    // If either text is missing, too short, not all digits or out of range, both tiles are empty;
    // extra characters after six valid time digits are ignored, as the last row shows.
    const Case cases[] = {
        {"", "", "", ""},
        {"", "000000", "", ""},               // before the first fix: no made-up time
        {"11122", "090507", "", ""},          // date too short: neither
        {"111226", "09050", "", ""},          // time too short: neither
        {"11a226", "090507", "", ""},
        {"111226", "09:507", "", ""},
        {"321226", "090507", "", ""},         // no 32nd day
        {"111226", "250507", "", ""},         // no 25th hour
        {"111226", "000000.000", "11.12.26", "00:00:00"},
    };
    for (const Case& c : cases) {
        ViewTable v = table();
        v[view::DATE].Text = QString::fromLatin1(c.date);
        v[view::TIME].Text = QString::fromLatin1(c.time);
        EXPECT_EQ(tileText(v, view::DATE, 0).value, QString::fromLatin1(c.dateTile)) << c.date << " " << c.time;
        EXPECT_EQ(tileText(v, view::TIME, 0).value, QString::fromLatin1(c.timeTile)) << c.date << " " << c.time;
        // An empty time tile must stay empty when shifted too, so no time is made up from a bad
        // input.
        if (!*c.timeTile) {
            EXPECT_EQ(tileText(v, view::TIME, 3).value, QString()) << c.date << " " << c.time << ", shifted";
        }
    }
}

TEST(TileText, ValueRulesByEntry)
{
    ViewTable v = table();
    // Speed rounds to the nearest whole number with ties to even (12.5 gives 12, 13.5 gives 14),
    // area is cut to one decimal (2.77 gives "2,7"), and azimuth 399.97 is cut to 399 rather than
    // rounded up to 400.
    v[view::SPEED].Value = 12.5;   // ties to even
    v[view::AREA].Value = 2.77;    // cut, not rounded
    v[view::UTM_X].Value = 500123.5;
    v[view::UTM_Y].Value = 6150234.51;
    v[view::AZIMUT].Value = 399.97;
    v[view::FILL].Value = 1;
    v[view::SQUARE].Value = 2;
    v[view::HEIGHT].Value = 152.3;
    v[view::FREQ].Value = 10;
    v[view::WIDTH].Value = 18;
    struct Case {
        int entry;
        const char* value;
    };
    for (const Case c : {Case{view::SPEED, "12"}, Case{view::AREA, "2,7"}, Case{view::UTM_X, "500124"},
                         Case{view::UTM_Y, "6150235"}, Case{view::AZIMUT, "399"}, Case{view::FILL, "ВКЛ"},
                         Case{view::SQUARE, "ВКЛ"}, Case{view::HEIGHT, "152,3"}, Case{view::FREQ, "10"},
                         Case{view::WIDTH, "18"}, Case{view::VCC, "0"}, Case{view::PDOP, ""}}) {
        EXPECT_EQ(tileText(v, c.entry, 0).value, QString::fromUtf8(c.value)) << c.entry;
        if (c.entry != view::PATH) {
            EXPECT_EQ(tileText(v, c.entry, 0).caption, ViewTable::caption(c.entry));
        }
    }
    v[view::FILL].Value = 0;
    v[view::SQUARE].Value = 0;
    v[view::SPEED].Value = 13.5;
    v[view::PDOP].Text = QStringLiteral("0,9");
    EXPECT_EQ(tileText(v, view::FILL, 0).value, QStringLiteral("НЕТ"));
    EXPECT_EQ(tileText(v, view::SQUARE, 0).value, QStringLiteral("НЕТ"));
    EXPECT_EQ(tileText(v, view::SPEED, 0).value, QStringLiteral("14"));
    EXPECT_EQ(tileText(v, view::PDOP, 0).value, QStringLiteral("0,9"));
}

TEST(InfoTiles, TextsStandOnTheirCellsAndTheValueEndsNearTheRightEdge)
{
    // The default panel is 171 × 58; its corner takes the second colour and its inside takes the
    // first.
    const QImage panel = defaultTilePanel(0xff000000, 0xffffffff);
    EXPECT_EQ(panel.size(), QSize(171, 58));
    EXPECT_EQ(panel.pixel(0, 0), 0xffffffffu);
    EXPECT_EQ(panel.pixel(80, 30), 0xff000000u);

    // Day colours on a night panel make the text cells easy to find.
    const QImage tile = drawTile(panel, TileText{QStringLiteral("ПУТЬ [КМ]"), QStringLiteral("12,005")}, false,
                                 TileStyle{0xffffffff, 0xff000000, false});
    EXPECT_EQ(tile.size(), panel.size());
    // Counts the white pixels in an inclusive box; with day colours on a night panel, white
    // appears only where text was drawn.
    auto whiteIn = [&](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                n += tile.pixel(x, y) == 0xffffffffu;
        return n;
    };
    EXPECT_GT(whiteIn(5, 2, 40, 12), 50) << "caption cell at 5,2";
    EXPECT_GT(whiteIn(120, 22, 163, 45), 200) << "value cell";
    // The value ends before x = 165, which leaves the rightmost columns of the panel free.
    EXPECT_EQ(whiteIn(165, 20, 169, 50), 0) << "7 px free at the right";
    EXPECT_EQ(whiteIn(2, 25, 20, 50), 0) << "a short value leaves the left free";
}
