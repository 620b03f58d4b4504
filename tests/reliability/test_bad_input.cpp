// Damaged and oversized input in the installation folder: counts far larger
// than the sections present, a line of a million characters, a binary file
// where a track or an INI file belongs. Every program's reading of it ends,
// goes on with what it can read, and keeps what was stored.
#include "calendar/core/FieldRegistry.h"
#include "calendar/core/PolygonArea.h"
#include "common/IniFile.h"
#include "core/GpsCatalogue.h"
#include "support/FakePlatform.h"
#include "support/TempDir.h"
#include "work/core/FieldWork.h"
#include "work/core/Projection.h"
#include "work/NmeaText.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cmath>
#include <random>

using namespace kv::work;

namespace {

QByteArray binary(qsizetype n, unsigned seed)
{
    std::mt19937 rng(seed);
    QByteArray b(n, '\0');
    for (char& c : b)
        c = char(rng());
    return b;
}

const QByteArray kMillion(1000000, 'x');

const QByteArray kRecord = "$GBASE;V4;12,3;10,4;0,1;5530,1234;3859,8;152,4;499789,358;6153123,525;103;10;111226;090510,00;"
                           "4;18;1;0;0;0,9;*00\r\n";
const QByteArray kHeader = "VERSION;C_SPEED;C_PATH;C_AREA;C_LAT;C_LONG;C_HEIGHT;C_UTM_X;C_UTM_Y;C_AZIMUT;C_FREQ;C_DATE;"
                           "C_TIME;C_QUALITY;C_WIDTH;C_FILL;C_VCC;C_SQUARE;C_PDOP;\r\n";

class BadInput : public ::testing::Test {
protected:
    // The field-work program's start-up stages, without a port.
    std::unique_ptr<FieldWork> startWork()
    {
        auto w = std::make_unique<FieldWork>(ui, install.path());
        w->CreateWorkForm();
        w->LoadSaves();
        w->ReadGnssSettings();
        w->PrepareInterface();
        lastTrack = w->LoadTrack();
        return w;
    }
    kv::IniDocument registry() const { return kv::IniDocument::parse(install.read(QStringLiteral("_base/base.ini"))); }

    kv::test::FakePlatform platform;
    kv::test::TempInstall install;
    WorkUi ui;
    TrackReadResult lastTrack;
};

} // namespace

TEST_F(BadInput, CountsFarBeyondTheSectionsEndWhereTheSectionsEnd)
{
    install.write(QStringLiteral("_base/base.ini"),
                  "[Fields]\r\nCount=2000000000\r\nCurrent=1\r\n"
                  "[0]\r\nName=First\r\nDate=10.12.2026\r\nTime=8:00:00\r\nPut=100\r\nPloshad=0,5\r\nVisible=true\r\n"
                  "[1]\r\nName=Second\r\nDate=11.12.2026\r\nTime=9:00:00\r\nPut=250\r\nPloshad=1,25\r\nVisible=true\r\n");
    install.write(QStringLiteral("gps.ini"), "[RECEIVER]\r\nCOUNT=2000000000\r\n[1]\r\nNAME=One\r\nFREQ=1,5\r\n[2]\r\nNAME=Two\r\n");

    // kvWork: the current field and its totals, the others untouched.
    auto w = startWork();
    EXPECT_EQ(w->state.FieldNumber, 1);
    EXPECT_DOUBLE_EQ(w->aView[view::PATH].Value, 250);
    EXPECT_DOUBLE_EQ(w->aView[view::AREA].Value, 1.25);
    w->CloseWorkForm();
    EXPECT_EQ(registry().readString(u"0", u"Name", QString()), QStringLiteral("First"));
    EXPECT_EQ(registry().readString(u"1", u"Put", QString()), QStringLiteral("250"));

    // kvCalendar: the two fields present, then a new one.
    const kv::calendar::FieldRegistry calendar;
    const kv::calendar::FieldListing list = calendar.loadList();
    ASSERT_EQ(list.rows.size(), 2u);
    EXPECT_EQ(list.rows[1].name, QStringLiteral("Second"));
    EXPECT_EQ(kv::calendar::FieldRegistry::fieldNumbers(registry(), 2000000000), (std::vector<int>{0, 1}));

    // kvGPS: the receivers described, not two thousand million.
    kv::gps::GpsCatalogue catalogue;
    catalogue.load(kv::IniFile(install.file(QStringLiteral("gps.ini"))).load(), 1);
    ASSERT_EQ(catalogue.entries().size(), 3u);
    EXPECT_EQ(catalogue.entries()[1].name, QStringLiteral("One"));
    EXPECT_EQ(catalogue.entries()[2].name, QStringLiteral("Two"));
    EXPECT_EQ(catalogue.selectedIndex(), 1);
}

TEST_F(BadInput, LineOfAMillionCharactersIsReadPastInEveryFile)
{
    install.write(QStringLiteral("Settings.ini"), "[Settings]\r\nWidth=18\r\nJunk=" + kMillion + "\r\nWidthK=50\r\n" + kMillion + "\r\n");
    install.write(QStringLiteral("_base/base.ini"), "[Fields]\r\nCount=1\r\nCurrent=0\r\n[0]\r\nName=" + kMillion
                                                        + "\r\nPut=100\r\nPloshad=0,5\r\nVisible=true\r\n");
    install.write(QStringLiteral("_base/0/GBASE.txt"), kHeader + kRecord + "$" + kMillion + "\r\n" + kMillion + "\r\n" + kRecord);
    install.write(QStringLiteral("gps.ini"), "[RECEIVER]\r\nCOUNT=1\r\n[1]\r\nNAME=" + kMillion + "\r\nFREQ=" + kMillion + "\r\n");

    auto w = startWork();
    EXPECT_DOUBLE_EQ(w->aView[view::WIDTH].Value, 18);
    EXPECT_EQ(w->state.WidthK, 0.5);
    EXPECT_DOUBLE_EQ(w->aView[view::PATH].Value, 100);
    EXPECT_EQ(lastTrack.records, 2u);
    EXPECT_EQ(lastTrack.skipped, 1u);
    w->CloseWorkForm();
    EXPECT_EQ(registry().readString(u"0", u"Put", QString()), QStringLiteral("100"));

    const kv::calendar::FieldListing list = kv::calendar::FieldRegistry().loadList();
    EXPECT_EQ(list.rows.size(), 1u);

    kv::gps::GpsCatalogue catalogue;
    catalogue.load(kv::IniFile(install.file(QStringLiteral("gps.ini"))).load(), 1);
    EXPECT_EQ(catalogue.entries().size(), 2u);
}

TEST_F(BadInput, BinaryFileInPlaceOfATrackOrAnIniFile)
{
    struct Case {
        const char* file;
        bool trackEmpty;
    };
    const Case cases[] = {{"_base/0/GBASE.txt", true}, {"_base/base.ini", false}, {"Settings.ini", false}, {"gps.ini", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        QDir(install.path()).removeRecursively();
        QDir().mkpath(install.path());
        install.write(QStringLiteral("_base/base.ini"), "[Fields]\r\nCount=1\r\nCurrent=0\r\n[0]\r\nName=F\r\nPut=100\r\n");
        install.write(QStringLiteral("_base/0/GBASE.txt"), kHeader + kRecord);
        for (unsigned seed = 1; seed <= 4; ++seed) {
            install.write(QString::fromLatin1(c.file), binary(200000, seed));
            auto w = startWork();
            EXPECT_EQ(lastTrack.records, c.trackEmpty ? 0u : 1u);
            w->CloseWorkForm();
            kv::calendar::FieldRegistry().loadList();
            kv::gps::GpsCatalogue catalogue;
            catalogue.load(kv::IniFile(install.file(QStringLiteral("gps.ini"))).load(), 1);
        }
    }
}

TEST_F(BadInput, DamagedCornerMakesNoEndlessAreaComputation)
{
    // A corner whose coordinates were cut to a few digits: a bounding box of
    // 500 by 6000 kilometres is refused at once with the size in the message.
    const std::vector<kv::calendar::MetrePoint> damaged{
        {500010.5, 6152018.5}, {500021, 6152037}, {500031.5, 6152035.5}, {0.1, 5530.02}};
    try {
        kv::calendar::polygonAreaOf(damaged, 1);
        FAIL() << "a damaged polygon was rasterised";
    } catch (const kv::calendar::PolygonAreaError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Полигон слишком велик для расчета площади: "))) << e.message().toStdString();
    }
    // A large but real field (90 km long, 10 m wide) still has its area.
    const std::vector<kv::calendar::MetrePoint> strip{{500000, 6100000}, {500010, 6100000}, {500010, 6190000}, {500000, 6190000}};
    EXPECT_NEAR(kv::calendar::polygonAreaOf(strip, 1), 900000, 900000 * 0.02);
}

TEST_F(BadInput, PathBeyondTheIntegerRangeIsStoredAsItsLargestValue)
{
    // A PATH grown past the integer range (jumps of a noisy receiver add
    // up): the stored points write the largest integer as Put, never a
    // wrapped negative distance.
    install.write(QStringLiteral("Settings.ini"), "[Settings]\r\nWidth=18\r\n");
    auto w = startWork();
    w->aView[view::PATH].Value = 3e9;
    for (int s = 0; s < 6; ++s) {
        const QByteArray time = QByteArray::number(90510 + s) + ".00";
        const QByteArray lat = "5530." + QByteArray::number(1000 + s * 30);
        w->reader.PollWith(kv::work::test::rmc(time.constData(), "A", lat.constData(), "03859.8000", "6.5", "111226"));
        for (int i = 0; i < 5; ++i)
            w->reader.PollWith(QByteArrayView());
    }
    ASSERT_GT(w->state.TrackCount, 0);
    EXPECT_EQ(registry().readString(u"0", u"Put", QString()), QStringLiteral("2147483647"));
}

TEST_F(BadInput, ImpossibleLongitudeChoosesNoZone)
{
    // Found by fuzzing the receiver road: an RMC longitude of 6e50 degrees
    // made the zone number overflow.
    EXPECT_EQ(kv::work::zoneMeridianFor(37.6), 39);
    EXPECT_EQ(kv::work::zoneMeridianFor(-0.5), 3);
    EXPECT_EQ(kv::work::zoneMeridianFor(6.2e50), 0);
    EXPECT_EQ(kv::work::zoneMeridianFor(-1e300), 0);
    EXPECT_EQ(kv::work::zoneMeridianFor(std::nan("")), 0);
}
