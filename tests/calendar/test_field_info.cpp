// The lines of the information screen and the start of the preview program.
#include "CalendarFixture.h"

#include "calendar/core/FieldInfo.h"
#include "calendar/core/Preview.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace kv::calendar;

namespace kv::test {
namespace {

// Runs readFieldInfo with the real PolygonArea for each measurement number and gathers every
// reported error, so tests can check that none was told.
class Info : public CalendarTest {
protected:
    FieldInfo read()
    {
        return readFieldInfo([](int k) { return PolygonArea(k); }, [this](const QString& e) { errors << e; });
    }
    QStringList errors;
};

// Only the current field 2 is summed up; field 0's SIZE=999 must not show.
TEST_F(Info, ShowsTheCurrentFieldsSummaryAndMeasuredAreas)
{
    QStringList r = fields(3, 2);
    r << field(0, "Другое", "01.06.2026", "8:00:00") << QStringLiteral("SIZE=999")
      << field(2, "Клин у реки", "02.06.2026", "8:00:00", "03.06.2026 18:20:00")
      << QStringList{"SIZE=1532", "EndDate=02.06.2026", "EndTime=16:07:45", "Put=20300", "Ploshad=2,789", "SQUARES=3"};
    writeRegistry(r);
    constexpr double x = 499789, y = 6153123;
    // 1: 200 x 100 m (1.98 ha), 2: the 10 m square (99 m²), 3: two points.
    writeTrack(2, {{x, y, 1}, {x + 200, y, 1}, {x + 200, y + 100, 1}, {x, y + 100, 1}, {x, y, 2}, {x + 10, y, 2},
                   {x + 10, y + 10, 2}, {x, y + 10, 2}, {x, y, 3}, {x + 5, y, 3}});

    const FieldInfo info = read();

    EXPECT_EQ(info.name, "Клин у реки");
    EXPECT_EQ(info.size, "Размер трека: 1532 точек");
    EXPECT_EQ(info.lastWork, "Дата и время последней обработки: 02.06.2026 16:07:45");
    // Put is in metres: 20300 / 1000 = 20,3 km with a decimal comma; SIZE is shown as it stands.
    EXPECT_EQ(info.distance, "Пройденный путь: 20,3 км");
    EXPECT_EQ(info.worked, "Обработанная площадь: 2,7 га"); // cut, not rounded
    // 200 by 100 m reads 1,9 once cut to one decimal; the 99 m² square is 0,0099 ha and reads 0,
    // as does the two-point measurement, which encloses nothing.
    EXPECT_EQ(info.measured, "Измеренные площади полей: 1,9 ГА / 0 ГА / 0 ГА");
    EXPECT_EQ(info.sync, "Дата и время экспорта: 03.06.2026 18:20:00");
    EXPECT_TRUE(errors.isEmpty());
}

// Field 1's section holds only an empty Name, so each line falls back: zeros for size, path and
// area, "---" without SQUARES, the no-export text without Sync.
TEST_F(Info, MissingKeysReadAsTheirDefaults)
{
    QStringList r = fields(2, 1);
    r << field(0, "a", "01.06.2026", "8:00:00") << QStringList{"[1]", "Name="};
    writeRegistry(r);
    const FieldInfo info = read();
    EXPECT_EQ(info.name, "");
    EXPECT_EQ(info.size, "Размер трека: 0 точек");
    // The empty EndDate and EndTime are joined by a space after the label's own, leaving two.
    EXPECT_EQ(info.lastWork, "Дата и время последней обработки:  ");
    EXPECT_EQ(info.distance, "Пройденный путь: 0 км");
    EXPECT_EQ(info.worked, "Обработанная площадь: 0 га");
    EXPECT_EQ(info.measured, "Измеренные площади полей: ---");
    EXPECT_EQ(info.sync, "Экспорт не производился.");
}

// Square metres become hectares cut to one decimal: 12345 gives 1,2, 24690 gives 2,4, 49380 gives
// 4,9; a count of -1 reads "---" and 0 an empty text.
TEST_F(Info, MeasuredAreasList)
{
    auto area = [](int k) -> double {
        if (k == 3)
            throw PolygonAreaError("строка 7 испорчена");
        return k * 12345.0;
    };
    QStringList told;
    auto onError = [&](const QString& e) { told << e; };
    EXPECT_EQ(measuredAreas(-1, area, onError), "---");
    EXPECT_EQ(measuredAreas(0, area, onError), "");
    EXPECT_EQ(measuredAreas(1, area, onError), "1,2 ГА");
    EXPECT_EQ(measuredAreas(2, area, onError), "1,2 ГА / 2,4 ГА");
    EXPECT_TRUE(told.isEmpty());
    // One bad measurement is shown as unknown and told once; the rest stand.
    EXPECT_EQ(measuredAreas(4, area, onError), "1,2 ГА / 2,4 ГА / ? ГА / 4,9 ГА");
    EXPECT_EQ(told, QStringList{"строка 7 испорчена"});
}

// The track has points for measurements 1 and 3 only, and area must be called for exactly those;
// measurement 1 is a 50 m² triangle, which reads 0.
TEST_F(Info, OnlyRecordedMeasurementsAreComputedAndADamagedCountIsBounded)
{
    constexpr double x = 499789, y = 6153123;
    writeTrack(1, {{x, y, 1}, {x + 10, y, 1}, {x + 10, y + 10, 1}, {x, y, 3}, {x + 200, y, 3}, {x + 200, y + 200, 3}});
    std::vector<int> computed;
    const auto area = [&](int k) {
        computed.push_back(k);
        return PolygonArea(k);
    };
    const auto measured = [&](const char* squares) {
        QStringList r = fields(2, 1);
        r << field(0, "a", "01.06.2026", "8:00:00") << field(1, "b", "01.06.2026", "8:00:00") << QStringLiteral("SQUARES=%1").arg(squares);
        writeRegistry(r);
        computed.clear();
        return readFieldInfo(area, [](const QString&) {}).measured;
    };

    // Measurement 2 was started and ended without moving: no track pass.
    EXPECT_EQ(measured("3"), "Измеренные площади полей: 0 ГА / 0 ГА / 1,9 ГА");
    EXPECT_EQ(computed, (std::vector<int>{1, 3}));

    // A count no field reaches lists no more than the largest measurement number.
    const QString huge = measured("2000000000");
    EXPECT_EQ(huge.count(QStringLiteral("ГА")), kMaxMeasurement);
    EXPECT_EQ(computed, (std::vector<int>{1, 3}));
}

// The suite's programs sit in a temporary folder of their own set as fake.programDir; field 1 has
// a header-only track, and BigButtons=1 shows that writing Mode keeps other keys.
class Preview : public CalendarTest {
protected:
    void SetUp() override
    {
        writeRegistry(fields(2, 1));
        install.write("_base/1/GBASE.txt", header());
        fake.programDir = programs.path(); // the suite's programs, apart from the installation
        executable(programs.filePath("kvPreview"));
        install.write("Settings.ini", "[Settings]\r\nBigButtons=1\r\n");
    }
    static void executable(const QString& path)
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QTemporaryDir programs;
};

// StartPreview writes Mode=Demo, then starts kvPreview.exe without arguments in the installation;
// canonicalPath lets the folders compare equal however spelled.
TEST_F(Preview, WritesDemoModeThenStartsTheProgramInTheInstallation)
{
    EXPECT_TRUE(StartPreview());
    ASSERT_EQ(fake.starts.size(), 1u);
    EXPECT_EQ(fake.starts[0].program, "kvPreview.exe");
    EXPECT_EQ(QDir(fake.starts[0].workDir).canonicalPath(), QDir(install.path()).canonicalPath());
    EXPECT_TRUE(fake.starts[0].args.isEmpty());
    const IniDocument settings = IniDocument::parse(install.read("Settings.ini"));
    EXPECT_EQ(settings.readString(u"Mode", u"Mode", {}), "Demo");
    EXPECT_EQ(settings.readString(u"Settings", u"BigButtons", {}), "1");
}

// Three refusals: field 0 has no track file, the program is missing from fake.programDir, and a
// copy in the installation is not used. Settings.ini unchanged shows Mode is written only when the
// start goes ahead.
TEST_F(Preview, DoesNothingWithoutATrackOrWithoutTheProgram)
{
    const QByteArray settings = install.read("Settings.ini");
    IniFile(install.file("_base/base.ini")).writeString(u"Fields", u"Current", "0"); // field 0 has no track
    EXPECT_FALSE(StartPreview());

    IniFile(install.file("_base/base.ini")).writeString(u"Fields", u"Current", "1");
    QFile::remove(programs.filePath("kvPreview"));
    EXPECT_FALSE(StartPreview());
    // One that an operator put into the installation folder is not the suite's.
    executable(install.file("kvPreview"));
    EXPECT_FALSE(StartPreview());

    EXPECT_TRUE(fake.starts.empty());
    EXPECT_EQ(install.read("Settings.ini"), settings);
}

} // namespace
} // namespace kv::test
