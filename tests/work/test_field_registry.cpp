#include "Refusals.h"
#include "WorkFixture.h"

#include "common/Cp1251.h"
#include "common/IniFile.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <unistd.h>

using namespace kv::work;
using namespace kv::work::test;

namespace {

class Registry : public WorkFixture {
protected:
    kv::IniDocument reg() { return kv::IniFile(install.file("_base/base.ini")).load(); }
    QString key(const char* section, const char* k) { return reg().readString(QString::fromLatin1(section), QString::fromLatin1(k), "<none>"); }

    // One moving redraw with the given totals.
    PointRecorder::Outcome store(double path, double area, const char* date = "111226", const char* time = "090507,00")
    {
        v(view::SPEED).Value = 10;
        v(view::PATH).Value = path;
        v(view::AREA).Value = area;
        v(view::DATE).Text = QString::fromLatin1(date);
        v(view::TIME).Text = QString::fromLatin1(time);
        return w().recorder.RecordRedraw();
    }
};

} // namespace

TEST_F(Registry, FirstStartCreatesTheDefaultField)
{
    start();
    const QByteArray expected = kv::toCp1251(QString::fromUtf8(
        "[Fields]\r\nCount=1\r\nCurrent=0\r\n[0]\r\nName=Поле\r\nDate=11.12.2026\r\nPut=0\r\nPloshad=0\r\nVisible=true\r\n"));
    EXPECT_EQ(install.read("_base/base.ini"), expected);
    EXPECT_TRUE(QFileInfo(install.file("_base/0")).isDir());
    EXPECT_EQ(w().state.FieldDir, install.file("_base/0/"));
    EXPECT_EQ(w().trackPath(), install.file("_base/0/GBASE.txt"));
    EXPECT_EQ(w().state.FieldNumber, 0);
    EXPECT_EQ(w().state.Zoom, 4.0);
    EXPECT_EQ(v(view::PATH).Value, 0);
    // A second start finds Count and creates nothing more.
    start();
    EXPECT_EQ(install.read("_base/base.ini"), expected);
}

TEST_F(Registry, ARegistryThatCannotBeWrittenStillGivesTheFieldAndSaysSo)
{
    // The first start cannot save the default field (as in a read-only
    // folder): the run goes on with it in memory, says so on the splash (in
    // red, then the usual colour again) and on the status bar, and records.
    RefusedRegistry refused(install.file("_base/base.ini"));
    ASSERT_TRUE(refused.ok());
    start();
    EXPECT_FALSE(QFileInfo::exists(install.file("_base/base.ini")));
    EXPECT_EQ(w().state.FieldDir, install.file("_base/0/"));
    EXPECT_EQ(w().state.FieldNumber, 0);
    EXPECT_EQ(v(view::PATH).Value, 0);
    const QStringList expected{"splash:Не удалось записать реестр полей...", "colour:#ff0000", "colour:#0080ff",
                               "status:ОШИБКА ЗАПИСИ НА ДИСК"};
    EXPECT_EQ(ui.events.mid(0, 4), expected) << ui.events.join(" | ").toStdString();
    EXPECT_EQ(platform.waits, std::vector<int>{3000});
    ASSERT_EQ(ui.logLines.size(), 1);
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_TRUE(platform.errors.empty());

    // Points are recorded and counted; the registry writes are refused
    // without a word beyond the status bar, also the close's.
    ASSERT_TRUE(w().trackWriter.WriteTrackLine(w().aView));
    EXPECT_EQ(store(10, 0), PointRecorder::Outcome::Stored);
    EXPECT_EQ(w().state.TrackCount, 1);
    EXPECT_TRUE(w().writeErrors.failing());
    w().CloseWorkForm();
    EXPECT_EQ(ui.logLines.size(), 1);
    EXPECT_TRUE(platform.errors.empty());

    // Once the folder takes writes, the next start writes the default field.
    refused.lift();
    start();
    EXPECT_EQ(key("Fields", "Count"), "1");
    EXPECT_EQ(key("0", "Name"), "Поле");
}

TEST_F(Registry, TheCurrentFieldsFolderTotalsAndZoom)
{
    install.write("_base/base.ini", "[Fields]\r\nCount=3\r\nCurrent=2\r\n[2]\r\nPut=1520\r\nPloshad=2,77\r\nZOOM=8\r\n");
    start();
    EXPECT_EQ(w().state.FieldNumber, 2);
    EXPECT_EQ(w().state.FieldDir, install.file("_base/2/"));
    EXPECT_TRUE(QFileInfo(install.file("_base/2")).isDir());
    EXPECT_EQ(v(view::PATH).Value, 1520);
    EXPECT_EQ(v(view::AREA).Value, 2.77);
    EXPECT_EQ(w().state.Zoom, 8.0);
}

TEST_F(Registry, ACurrentThatIsNotAFieldNumberCountsAsZero)
{
    const char* values[] = {"../../etc", "2x", "-1", "", "1,5"};
    for (const char* value : values) {
        install.write("_base/base.ini", QByteArray("[Fields]\r\nCount=3\r\nCurrent=") + value + "\r\n[0]\r\nPut=7\r\n");
        start();
        EXPECT_EQ(w().state.FieldNumber, 0) << value;
        EXPECT_EQ(w().state.FieldDir, install.file("_base/0/")) << value;
        EXPECT_EQ(v(view::PATH).Value, 7) << value;
    }
    EXPECT_FALSE(QFileInfo::exists(install.file("etc")));
    EXPECT_EQ(QDir(install.file("_base")).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList({"0"}));
    // Hexadecimal is an integer like any other; the folder takes its decimal name.
    install.write("_base/base.ini", "[Fields]\r\nCount=3\r\nCurrent=0x2\r\n");
    start();
    EXPECT_EQ(w().state.FieldDir, install.file("_base/2/"));
}

TEST_F(Registry, TwelveStoredPoints)
{
    start("[Settings]\r\nWidth=18\r\n");
    w().fix.ZoneMeridian = 39;
    for (int i = 1; i <= 12; ++i)
        ASSERT_EQ(store(35.7 * i / 12, 0.06426 * i / 12), PointRecorder::Outcome::Stored);
    EXPECT_EQ(w().state.TrackCount, 12);
    EXPECT_EQ(key("0", "Put"), "35");
    EXPECT_EQ(key("0", "Ploshad"), "0,064");
    EXPECT_EQ(key("0", "SIZE"), "12");
    EXPECT_EQ(key("0", "Zone"), "39");
    EXPECT_EQ(key("0", "Spray"), "0");
    EXPECT_EQ(key("0", "ZOOM"), "4");
    EXPECT_EQ(key("0", "EndDate"), "11.12.2026");
    EXPECT_EQ(key("0", "EndTime"), "9:05:07");
    // Written as one group, in this order, after the creation keys.
    EXPECT_EQ(reg().keyNames(u"0"), QStringList({"Name", "Date", "Put", "Ploshad", "Visible", "Spray", "Zone",
                                                 "SIZE", "ZOOM", "EndDate", "EndTime"}));
}

TEST_F(Registry, EndDateAndTimeCarryTheTimeShiftIntoTheNextYear)
{
    start("[Settings]\r\nTimeShift=3\r\n");
    store(1, 0, "311212", "213000,00");
    EXPECT_EQ(key("0", "EndDate"), "01.01.2013");
    EXPECT_EQ(key("0", "EndTime"), "0:30:00");
    // The point itself keeps the receiver's time.
    EXPECT_EQ(trackTimeToDateTime(w().aGBASE[0].Time), QDateTime(QDate(2012, 12, 31), QTime(21, 30), Qt::UTC));
}

TEST_F(Registry, StandingWritesOnlyTheSprayingStateAndTheZoom)
{
    start();
    v(view::SPEED).Value = 3; // not above the threshold
    v(view::FILL).Value = 1;
    w().state.Zoom = 16;
    EXPECT_EQ(w().recorder.RecordRedraw(), PointRecorder::Outcome::Stationary);
    EXPECT_EQ(key("0", "Spray"), "1");
    EXPECT_EQ(key("0", "ZOOM"), "16");
    EXPECT_EQ(key("0", "SIZE"), "<none>");
    EXPECT_EQ(w().state.TrackCount, 0);
    w().CloseWorkForm();
    EXPECT_EQ(key("0", "Spray"), "0");
    EXPECT_EQ(w().aView.size(), 0);
}

TEST_F(Registry, BoomEndsOfAStoredPoint)
{
    start("[Settings]\r\nWidth=18\r\nWidthK=90\r\n");
    v(view::UTM_X).Value = 1000;
    v(view::UTM_Y).Value = 2000;
    v(view::FILL).Value = 1;
    v(view::AZIMUT).Value = 99.6; // rounded to 100 gons: heading east, the boom north-south
    v(view::SQUARE).Value = 2;
    v(view::PDOP).Text = "0,8";
    store(0, 0);
    const TGBASE& p = w().aGBASE[0];
    EXPECT_TRUE(p.FillOn);
    EXPECT_DOUBLE_EQ(p.LeftX, 1000);
    EXPECT_DOUBLE_EQ(p.LeftY, 2000 + 8.1);
    EXPECT_DOUBLE_EQ(p.RightX, 1000);
    EXPECT_DOUBLE_EQ(p.RightY, 2000 - 8.1);
    EXPECT_EQ(p.SquareNo, 2);
    EXPECT_EQ(p.Pdop.view(), "0,8");
    EXPECT_EQ(p.Speed, 10);
    v(view::FILL).Value = 0;
    store(0, 0);
    EXPECT_FALSE(w().aGBASE[1].FillOn);
    EXPECT_EQ(w().aGBASE[1].LeftX, 1000);
    EXPECT_EQ(w().aGBASE[1].RightY, 2000);
}

TEST_F(Registry, APointWithoutAValidTimeIsStoredAndTheFieldKeepsItsEndTime)
{
    start();
    store(1, 0, "111226", "090507,00");
    ui.messages.clear();
    store(2, 0, "311226", "2561xx");
    EXPECT_EQ(ui.messages, QStringList({"Ошибка преобразования времени(2561xx/311226)"}));
    EXPECT_EQ(w().state.TrackCount, 2);
    EXPECT_EQ(w().aGBASE[1].Time, 0);
    EXPECT_EQ(key("0", "Put"), "2");
    EXPECT_EQ(key("0", "EndDate"), "11.12.2026");
    EXPECT_EQ(key("0", "EndTime"), "9:05:07");
}

TEST_F(Registry, CopiesAKilledSaveLeftGoAtTheNextStart)
{
    // A power cut in the middle of a save leaves the registry's (or the
    // points file's) temporary copy. The next start removes it before any
    // save, also when the pid in its name now belongs to another running
    // process (after a restart the pids are handed out again): a copy older
    // than its owner's process cannot be that process's. A copy of a writer
    // that is at work stays.
    install.write("_base/base.ini", "[Fields]\r\nCount=1\r\nCurrent=0\r\n[0]\r\nName=Kept\r\nSIZE=3\r\n");
    const QString reused = QStringLiteral("_base/base.ini.%1.tmp").arg(::getpid());  // started after the copy
    const QString living = QStringLiteral("_base/base.ini.%1.tmp").arg(::getppid()); // writing it now
    const QString points = QStringLiteral("_base/0/POI.ini.%1.tmp").arg(::getpid());
    for (const QString& copy : {reused, living, points})
        install.write(copy, "[Fields]\r\nCou");
    const auto hourAgo = [&](const QString& rel) {
        QFile f(install.file(rel));
        return f.open(QIODevice::ReadWrite)
            && f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
    };
    ASSERT_TRUE(hourAgo(reused));
    ASSERT_TRUE(hourAgo(points));
    start();
    EXPECT_FALSE(QFileInfo::exists(install.file(reused)));
    EXPECT_FALSE(QFileInfo::exists(install.file(points)));
    EXPECT_TRUE(QFileInfo::exists(install.file(living)));
    EXPECT_EQ(key("0", "Name"), "Kept");
}
