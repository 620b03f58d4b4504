#include "WorkFixture.h"

#include "common/IniFile.h"
#include "work/core/Projection.h"

#include <QFile>

#include <cmath>

using namespace kv::work;
using namespace kv::work::test;

namespace {

// Minutes of arc for metres at 55.5° N (WGS 84): north and east.
constexpr double kMinPerMetreNorth = 60.0 / 111360.0;  // about 1' = 1855.9 m
constexpr double kLat0 = 5530.0;                        // 55°30' N
constexpr double kLon0 = 3900.0;                        // 39°00' E, the central meridian

// Distance between two headings in gons, across north.
double gonsApart(double a, double b)
{
    const double d = std::fmod(std::fabs(a - b), 400);
    return std::min(d, 400 - d);
}

class Pipeline : public WorkFixture {
protected:
    void SetUp() override { start(settingsText); }

    // One fix at (north, east) metres from the start point, roughly.
    void fixAt(double northM, double eastM, double kmh, bool valid = true, double quality = 1)
    {
        const double lat = kLat0 + northM * kMinPerMetreNorth;
        const double minPerMetreEast = kMinPerMetreNorth / std::cos(55.5 * M_PI / 180);
        fixNmea(lat, kLon0 + eastM * minPerMetreEast, kmh, valid, quality);
    }
    void fixNmea(double lat, double lon, double kmh, bool valid = true, double quality = 1)
    {
        v(view::LAT).Value = lat;
        v(view::LONG).Value = lon;
        v(view::SPEED).Value = kmh;
        v(view::QUALITY).Value = quality;
        v(view::DATE).Text = QStringLiteral("111226");
        v(view::TIME).Text = QStringLiteral("0905%1,00").arg(second++ % 60, 2, 10, QLatin1Char('0'));
        w().pipeline.ProcessFix(valid);
    }
    int records()
    {
        QFile f(w().trackPath());
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        return int(f.readAll().count("$GBASE")); // header excluded
    }

    QByteArray settingsText = "[Settings]\r\nWidth=18\r\n";
    int second = 0;
};

class PipelineDebug : public Pipeline {
protected:
    void SetUp() override
    {
        settingsText = "[Settings]\r\nWidth=18\r\n[Mode]\r\nDebug=1\r\n";
        Pipeline::SetUp();
    }
};

class PipelineAprocsi : public Pipeline {
protected:
    void SetUp() override
    {
        settingsText = "[Settings]\r\nWidth=18\r\nAprocsi=5\r\n[Mode]\r\nDebug=1\r\n";
        Pipeline::SetUp();
    }
};

} // namespace

TEST_F(Pipeline, StepsOfTenMetresAddPathAndSetTheHeading)
{
    fixAt(0, 0, 10);
    EXPECT_EQ(v(view::AZIMUT).Value, 0); // first fix: nothing to take a heading from
    const struct {
        double n, e, gons;
    } steps[] = {{10, 0, 0}, {10, 10, 100}, {0, 10, 200}, {0, 0, 300}};
    double path = v(view::PATH).Value;
    for (const auto& s : steps) {
        fixAt(s.n, s.e, 10);
        EXPECT_NEAR(v(view::PATH).Value - path, 10, 0.05);
        EXPECT_LT(gonsApart(v(view::AZIMUT).Value, s.gons), 0.01) << s.gons;
        path = v(view::PATH).Value;
    }
    // On the central meridian a step north is exactly north.
    EXPECT_EQ(w().fix.ZoneMeridian, 39);
    EXPECT_EQ(records(), 5);
    EXPECT_EQ(w().state.TrackCount, 5);
}

TEST_F(Pipeline, AccumulatePathRules)
{
    struct Case {
        double kmh, fill, path, area;
    } cases[] = {
        {10, 1, 10, 0.018}, // 10 m with an 18 m boom
        {10, 0, 10, 0},
        {3.01, 1, 10, 0.018},
        {3, 1, 0, 0},       // not above 3 km/h
        {2.5, 1, 0, 0},
    };
    for (const Case& c : cases) {
        v(view::PATH).Value = 0;
        v(view::AREA).Value = 0;
        v(view::SPEED).Value = c.kmh;
        v(view::FILL).Value = c.fill;
        w().pipeline.AccumulatePath(500000, -6150000, 500000, -6150010);
        EXPECT_DOUBLE_EQ(v(view::PATH).Value, c.path) << c.kmh;
        EXPECT_NEAR(v(view::AREA).Value, c.area, 1e-15) << c.kmh;
    }
    // A zero coordinate is the "no previous point" of the first fix.
    v(view::SPEED).Value = 10;
    v(view::PATH).Value = 0;
    w().pipeline.AccumulatePath(0, -6150000, 500000, -6150010);
    w().pipeline.AccumulatePath(500000, 0, 500000, -6150010);
    EXPECT_EQ(v(view::PATH).Value, 0);
}

TEST_F(Pipeline, SlowFixesAreNotRecordedInNormalMode)
{
    fixAt(0, 0, 10);
    fixAt(10, 0, 10);
    const double azimut = v(view::AZIMUT).Value;
    const double path = v(view::PATH).Value;
    fixAt(10, 10, 2.5);
    EXPECT_EQ(records(), 2);
    EXPECT_EQ(v(view::AZIMUT).Value, azimut);
    EXPECT_EQ(v(view::PATH).Value, path);
    EXPECT_EQ(w().state.TrackCount, 2);
}

TEST_F(PipelineDebug, DebugModeRecordsSlowFixesButCountsNoPath)
{
    fixAt(0, 0, 2.5);
    fixAt(5, 0, 2.5);
    EXPECT_EQ(records(), 2);
    EXPECT_EQ(v(view::PATH).Value, 0);
    EXPECT_EQ(w().state.TrackCount, 2);
    EXPECT_TRUE(ui.labels.count(4));
    EXPECT_TRUE(ui.labels[4].startsWith("вр.отр PrepareGo: "));
}

TEST_F(Pipeline, IdenticalPointsKeepTheHeading)
{
    fixAt(0, 0, 10);
    fixAt(0, 10, 10);
    ASSERT_NEAR(v(view::AZIMUT).Value, 100, 0.01);
    const double before = v(view::AZIMUT).Value;
    fixAt(0, 10, 10); // the receiver repeats its position
    EXPECT_EQ(v(view::AZIMUT).Value, before);
    EXPECT_EQ(records(), 3);
}

TEST_F(PipelineAprocsi, HeadingIsHeldWithinTheApproximationDistance)
{
    fixAt(0, 0, 10);  // the first anchor; no heading from (0, 0)
    EXPECT_EQ(v(view::AZIMUT).Value, 0);
    fixAt(0, 2, 10);
    EXPECT_EQ(v(view::AZIMUT).Value, 0);
    EXPECT_NEAR(ui.labels[8].replace(',', '.').toDouble(), 2, 0.05);
    fixAt(0, 4, 10);
    EXPECT_EQ(v(view::AZIMUT).Value, 0);
    fixAt(0, 6, 10); // 6 m from the anchor: heading from it, new anchor
    EXPECT_LT(gonsApart(v(view::AZIMUT).Value, 100), 0.01);
    fixAt(3, 6, 10);
    EXPECT_LT(gonsApart(v(view::AZIMUT).Value, 100), 0.01);
    fixAt(6, 6, 10);
    EXPECT_LT(gonsApart(v(view::AZIMUT).Value, 0), 0.01);
}

TEST_F(Pipeline, NoPositionYetSearchesForSatellites)
{
    fixAt(0, 0, 10);
    fixNmea(0, 3900, 10);
    EXPECT_EQ(ui.statuses.value(ui.statuses.size() - 1), "ПОИСК СПУТНИКОВ...");
    EXPECT_EQ(w().state.FixCount, 0);
    EXPECT_EQ(records(), 1);
    EXPECT_EQ(ui.tiles, 2);
}

TEST_F(Pipeline, BadSignalAndInvalidDataAreShownButTheFixGoesOn)
{
    fixAt(0, 0, 10, true, 0);
    EXPECT_EQ(ui.statuses, QStringList({"ПЛОХОЙ СИГНАЛ GNSS"}));
    EXPECT_EQ(records(), 1);
    ui.events.clear();
    fixAt(10, 0, 10, false, 1);
    // Hidden by the good quality, written, drawn, then the invalid status.
    EXPECT_EQ(ui.events, QStringList({"hide", "map", "tiles", "status:ДАННЫЕ НЕ ДОСТОВЕРНЫ"}));
    EXPECT_EQ(records(), 2);
    EXPECT_EQ(w().state.FixCount, 0);
}

TEST_F(Pipeline, TheTenthFixRedrawsTheMapEvenWhenStanding)
{
    fixNmea(0, 0, 0); // resets FixCount
    for (int i = 1; i <= 12; ++i) {
        fixAt(0, 0, 0);
        EXPECT_EQ(ui.maps, i >= 10 ? 1 : 0) << i;
    }
    // The standing redraw wrote the spraying state and zoom only.
    const kv::IniDocument reg = kv::IniFile(w().registry.path()).load();
    EXPECT_EQ(reg.readString(u"0", u"Spray", "-"), "0");
    EXPECT_EQ(reg.readString(u"0", u"ZOOM", "-"), "4");
    EXPECT_FALSE(reg.hasKey(u"0", u"SIZE"));
}

TEST_F(Pipeline, TheTenthFixWhileMovingStoresItsPointOnce)
{
    for (int i = 0; i < 12; ++i)
        fixAt(10 * i, 0, 10);
    EXPECT_EQ(records(), 12);
    EXPECT_EQ(w().state.TrackCount, 12);
    EXPECT_EQ(ui.maps, 12);
    EXPECT_EQ(kv::IniFile(w().registry.path()).readInteger(u"0", u"SIZE", -1), 12);
}

TEST_F(Pipeline, NewTrackWarningFromFiveSixthsOfTheCapacity)
{
    ASSERT_EQ(w().aGBASE.length(), 90000u);
    w().state.TrackCount = 75000;
    fixAt(0, 0, 0);
    EXPECT_FALSE(ui.statuses.contains("НАЧНИТЕ НОВЫЙ ТРЕК"));
    w().state.TrackCount = 75001;
    fixAt(0, 0, 0);
    EXPECT_TRUE(ui.statuses.contains("НАЧНИТЕ НОВЫЙ ТРЕК"));
}

TEST_F(Pipeline, AFullTrackKeepsWritingTheFileButStoresNoMore)
{
    w().aGBASE.reset(2);
    for (int i = 0; i < 4; ++i)
        fixAt(10 * i, 0, 10);
    EXPECT_EQ(w().state.TrackCount, 2);
    EXPECT_EQ(records(), 4);
    const kv::IniDocument reg = kv::IniFile(w().registry.path()).load();
    EXPECT_EQ(reg.readInteger(u"0", u"SIZE", -1), 2);
    EXPECT_EQ(reg.readInteger(u"0", u"Put", -1), int(v(view::PATH).Value)); // totals still kept
    EXPECT_NEAR(v(view::PATH).Value, 30, 0.1);
}

TEST_F(Pipeline, ATrackFileThatCannotBeWrittenDropsTheRestOfTheFix)
{
    w().trackWriter.setPath(install.file("missing-folder/GBASE.txt"));
    fixAt(0, 0, 10);
    EXPECT_EQ(ui.statuses.value(ui.statuses.size() - 1), "ОШИБКА ЗАПИСИ ТРЕКА");
    EXPECT_EQ(ui.maps, 0);
    EXPECT_EQ(w().state.TrackCount, 0);
}

TEST_F(Pipeline, ZoneMeridianFromTheSettingsStaysForTheRun)
{
    // [Mode] Zone fixes it; without it the first fix chooses it and it stays.
    w().fix.ZoneMeridian = 33;
    fixNmea(5530, 3736, 10);
    EXPECT_EQ(w().fix.ZoneMeridian, 33);
    EXPECT_GT(v(view::UTM_X).Value, 770000); // 4.6° east of 33°
    fixNmea(5530, 4200, 10); // 42° E, another zone: same meridian
    EXPECT_EQ(w().fix.ZoneMeridian, 33);
}

TEST_F(Pipeline, MissingDateAndTimeAreFilledIn)
{
    v(view::LAT).Value = 5530;
    v(view::LONG).Value = 3900;
    v(view::SPEED).Value = 10;
    v(view::DATE).Text.clear();
    v(view::TIME).Text.clear();
    w().pipeline.ProcessFix(true);
    EXPECT_EQ(v(view::TIME).Text, "000000.000");
    EXPECT_EQ(v(view::DATE).Text, "111226"); // the fake clock's today
}
