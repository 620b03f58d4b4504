#include "Refusals.h"
#include "WorkFixture.h"

#include "common/IniFile.h"
#include "work/core/Projection.h"

#include <QDir>
#include <QFile>

#include <cerrno>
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
    void SetUp() override
    {
        start(settingsText);
        // One fix at a time, on a clock that stands: each record is synced
        // at once, so SIZE follows every point (the grouping of syncs is
        // test_reliability_durable's).
        w().trackWriter.setSyncPolicy({1000, 1, 300});
    }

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

TEST_F(Pipeline, ARefusedTrackLineIsNotStoredButTheScreenFollowsAndRecordingResumes)
{
    const QString refused = QStringLiteral("ОШИБКА ЗАПИСИ НА ДИСК");
    const QString track = w().trackPath();
    const QString kept = track + QStringLiteral(".kept");
    // A folder where the track file should be: every append is refused,
    // whoever runs the test. The file waits aside meanwhile.
    auto refuse = [&] { return QFile::rename(track, kept) && QDir().mkpath(track); };
    auto allow = [&] { return QDir(track).removeRecursively() && QFile::rename(kept, track); };
    fixAt(0, 0, 10);
    fixAt(10, 0, 10);
    ASSERT_TRUE(refuse());
    ui.events.clear();
    fixAt(20, 0, 10);
    fixAt(30, 0, 10);
    // Hidden by the good fix first, so the error stays up; the map is still
    // drawn (the vehicle moves on the screen), and the error is the fix's
    // last word. Logged once for the spell.
    ASSERT_EQ(ui.logLines.size(), 1);
    EXPECT_TRUE(ui.logLines[0].startsWith(QStringLiteral("Ошибка записи на диск: ") + track)) << ui.logLines[0].toStdString();
    const QStringList firstFix{"hide", "status:" + refused, "log:" + ui.logLines[0], "map", "tiles", "status:" + refused};
    const QStringList secondFix{"hide", "status:" + refused, "map", "tiles", "status:" + refused};
    EXPECT_EQ(ui.events, firstFix + secondFix);
    EXPECT_TRUE(ui.statusVisible);
    // Nothing of the refused points is stored or counted.
    EXPECT_EQ(w().state.TrackCount, 2);
    EXPECT_EQ(kv::IniFile(w().registry.path()).readInteger(u"0", u"SIZE", -1), 2);
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_TRUE(platform.errors.empty());

    // The fault goes: the next point is recorded and the bar stays hidden.
    // The line that ends the spell says what it cost: two fixes over the
    // 0.3 s from the first refusal to the first record written again.
    ASSERT_TRUE(allow());
    ui.events.clear();
    platform.advance(300);
    fixAt(40, 0, 10);
    EXPECT_EQ(ui.events, QStringList({"hide", "log:Запись на диск восстановлена; потеряно точек трека: 2 за 0,3 с", "map", "tiles"}));
    EXPECT_FALSE(ui.statusVisible);
    EXPECT_EQ(records(), 3);
    EXPECT_EQ(w().state.TrackCount, 3);
    const kv::IniDocument reg = kv::IniFile(w().registry.path()).load();
    EXPECT_EQ(reg.readInteger(u"0", u"SIZE", -1), 3);
    // The refused fixes added nothing to the path: 10 m before the spell and
    // the 10 m step from the last refused fix to the first recorded one.
    EXPECT_NEAR(v(view::PATH).Value, 20, 0.1);
    EXPECT_EQ(reg.readInteger(u"0", u"Put", -1), int(v(view::PATH).Value));
    QFile file(w().trackPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray lastPath = file.readAll().trimmed().split('\n').last().split(';').value(3);
    EXPECT_NEAR(lastPath.replace(',', '.').toDouble(), 20, 0.2) << "C_PATH of the record after the spell";

    // A later spell is shown and logged again.
    ASSERT_TRUE(refuse());
    fixAt(50, 0, 10);
    EXPECT_EQ(ui.statuses.last(), refused);
    EXPECT_EQ(ui.logLines.size(), 3);
    ASSERT_TRUE(allow());
    EXPECT_EQ(records(), 3);
}

TEST_F(Pipeline, ARefusedRegistryKeepsCountingWhatTheFileHolds)
{
    const QString refused = QStringLiteral("ОШИБКА ЗАПИСИ НА ДИСК");
    fixAt(0, 0, 10);
    fixAt(10, 0, 10);
    ui.logWritable = false; // the log is on the same failing disk
    {
        RefusedRegistry registry(w().registry.path());
        ASSERT_TRUE(registry.ok());
        fixAt(20, 0, 10);
        fixAt(30, 0, 10, false); // invalid data: its message comes later in the fix
        fixAt(40, 0, 10);
        // Every record is in the file and every point counted; the registry
        // keeps its last totals until it takes a write again.
        EXPECT_EQ(records(), 5);
        EXPECT_EQ(w().state.TrackCount, 5);
        EXPECT_EQ(kv::IniFile(w().registry.path()).readInteger(u"0", u"SIZE", -1), 2);
        const QStringList lastFix = ui.events.mid(ui.events.lastIndexOf("hide"));
        EXPECT_EQ(lastFix, QStringList({"hide", "status:" + refused, "map", "tiles", "status:" + refused}));
        const qsizetype invalid = ui.statuses.indexOf("ДАННЫЕ НЕ ДОСТОВЕРНЫ");
        ASSERT_GE(invalid, 0);
        EXPECT_EQ(ui.statuses.value(invalid + 1), refused) << "not covered by the later message";
        EXPECT_EQ(ui.logLines.size(), 1) << "one try at a log that cannot be written, not one per fix";
    }
    fixAt(50, 0, 10);
    EXPECT_FALSE(ui.statusVisible);
    EXPECT_EQ(records(), 6);
    EXPECT_EQ(w().state.TrackCount, 6);
    EXPECT_EQ(kv::IniFile(w().registry.path()).readInteger(u"0", u"SIZE", -1), 6);
    EXPECT_EQ(ui.logLines.value(1), "Запись на диск восстановлена; потеряно точек трека: 0 за 0 с") << "every point kept";
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_TRUE(platform.errors.empty());
}

TEST_F(Pipeline, StatusTextNamesTheCauseTheOperatorCanActOn)
{
    const struct {
        int error;
        const char* text;
    } cases[] = {
        {ENOSPC, "ОШИБКА ЗАПИСИ НА ДИСК: НЕТ МЕСТА"},
        {EDQUOT, "ОШИБКА ЗАПИСИ НА ДИСК: НЕТ МЕСТА"},
        {EROFS, "ОШИБКА ЗАПИСИ НА ДИСК: ЗАПИСЬ ЗАПРЕЩЕНА"},
        {EACCES, "ОШИБКА ЗАПИСИ НА ДИСК: ЗАПИСЬ ЗАПРЕЩЕНА"},
        {EFBIG, "ОШИБКА ЗАПИСИ НА ДИСК: ФАЙЛ СЛИШКОМ ВЕЛИК"},
        {EIO, "ОШИБКА ЗАПИСИ НА ДИСК"},
        {0, "ОШИБКА ЗАПИСИ НА ДИСК"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WriteErrors::statusFor(c.error), QString::fromUtf8(c.text)) << c.error;

    // A real full disk's errno reaches the bar: the file-size limit refuses
    // the track record as a full disk would.
    {
        FileSizeLimit limit(0);
        ASSERT_TRUE(limit.ok());
        fixAt(0, 0, 10);
    }
    EXPECT_EQ(ui.statuses.last(), "ОШИБКА ЗАПИСИ НА ДИСК: ФАЙЛ СЛИШКОМ ВЕЛИК");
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
