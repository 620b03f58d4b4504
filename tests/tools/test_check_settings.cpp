// kvCheckSettings: the value each program will use for every key, warnings
// for values that fall back to a default or make no sense on the unit, and
// nothing written.
#include "SettingsCheck.h"

#include "support/TempDir.h"

#include "common/Cp1251.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace kv::checksettings;

namespace {

// Scans the report's keys in order and returns the first whose section and key match exactly. The
// pointer points into `r.keys`, so it is valid only while that report lives. Returns null when the
// checker produced no entry for that key.
const KeyReport* keyOf(const Report& r, const char* section, const char* key)
{
    for (const KeyReport& k : r.keys)
        if (k.section == QLatin1String(section) && k.key == QLatin1String(key))
            return &k;
    return nullptr;
}

// "programs=value" for each group of programs, "*" marking a default.
QStringList usesOf(const Report& r, const char* section, const char* key)
{
    // Each Use becomes one entry, for example "kvWork, kvPreview=100*" when both programs fall
    // back to the default 100. An unknown key yields an empty list, so comparing against an
    // expected list fails visibly.
    QStringList out;
    if (const KeyReport* k = keyOf(r, section, key))
        for (const Use& u : k->uses)
            out << u.programs + QLatin1Char('=') + u.value + (u.fromDefault ? QStringLiteral("*") : QString());
    return out;
}

QString warningsOf(const Report& r, const char* section, const char* key)
{
    const KeyReport* k = keyOf(r, section, key);
    // Warnings are joined with '|' so one `contains` can search all of them. A missing key gives
    // "<no key>" rather than an empty string, so an expectation of "no warnings" fails instead of
    // passing by accident.
    return k ? k->warnings.join(QLatin1Char('|')) : QStringLiteral("<no key>");
}

// Snapshots one folder as one byte string, used to prove the checker writes nothing.
QByteArray dirBytes(const QString& dir)
{
    QByteArray all;
    // Only plain files directly in the folder, hidden ones included, sorted by name. Each
    // contributes its name, a newline, then its contents, so an added, removed, renamed or altered
    // file changes the result. Subfolders are not read.
    for (const QFileInfo& fi : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
        QFile f(fi.filePath());
        // The open result is not checked. An unreadable file contributes only its name, and does
        // so the same way both times.
        f.open(QIODevice::ReadOnly);
        all += fi.fileName().toUtf8() + '\n' + f.readAll();
    }
    return all;
}

} // namespace

// Each case gets its own fresh installation, so one case's Settings.ini cannot leak into the next.
TEST(CheckSettings, ValuesThatDoNotConvertFallBackAndAreNamed)
{
    struct Case {
        const char* line;    // in [Settings]
        const char* key;
        QString uses;        // what the programs use
        const char* warning; // part of the warning, "" for none
    };
    // The cases show how values convert. A decimal point does not parse but a comma does; "true"
    // falls back to 0 while 7 counts as 1; "0x2" is read as 2; and a well-formed value can still
    // be warned about as out of range (MapSize=3, TimeShift=30).
    const Case cases[] = {
        {"Width=18.5", "Width", "kvWork=0*", "\"18.5\" не читается как число с запятой"},
        {"Width=18,5", "Width", "kvWork=18,5", ""},
        {"BigButtons=true", "BigButtons", "kvWork, kvCalendar, kvHelp, kvPreview=0*", "пишите 1 или 0"},
        {"BigButtons=7", "BigButtons", "kvWork, kvCalendar, kvHelp, kvPreview=1", ""},
        {"MapSize=0x2", "MapSize", "kvWork=2", ""},
        {"MapSize=3", "MapSize", "kvWork=3", "считается как 0"},
        {"WidthK=ninety", "WidthK", "kvWork, kvPreview=100*", "не читается как целое"},
        {"TimeShift=-3", "TimeShift", "kvWork, kvPreview=-3", ""},
        {"TimeShift=30", "TimeShift", "kvWork, kvPreview=30", "такого часового пояса нет"},
    };
    for (const Case& c : cases) {
        kv::test::TempInstall inst;
        // Lines end in CRLF, as in the installation's own files.
        inst.write("Settings.ini", QByteArray("[Settings]\r\n") + c.line + "\r\n");
        const Report r = checkInstallation(inst.path());
        EXPECT_EQ(usesOf(r, "Settings", c.key).join(QLatin1Char(';')), c.uses) << c.line;
        const QString w = warningsOf(r, "Settings", c.key);
        // With no expected warning, every key except Width must have none at all. Width=18,5 may
        // still draw other remarks, so for it the only requirement is that no "cannot be read"
        // warning appears.
        if (*c.warning)
            EXPECT_TRUE(w.contains(QString::fromUtf8(c.warning))) << c.line << ": " << w.toStdString();
        else if (QByteArray(c.key) != "Width")
            EXPECT_TRUE(w.isEmpty()) << c.line << ": " << w.toStdString();
        else
            EXPECT_FALSE(w.contains(QStringLiteral("не читается"))) << c.line << ": " << w.toStdString();
    }
}

TEST(CheckSettings, ImplausibleValuesOfTheUnit)
{
    // One installation carries a fault in almost every section. COM3 maps to a file that exists
    // and COM5 to one that does not. WidhtK is misspelt, BaudRate is not a standard speed, and
    // FREQ=10 is not among the receiver's listed frequencies "1,5". The server and SMTP secrets
    // check that they are masked.
    kv::test::TempInstall inst;
    inst.write("device", "");
    inst.write("Settings.ini",
               "[Settings]\r\nWidth=0\r\nWidhtK=90\r\nPowerOffCommand=\"/no/such/poweroff\" now\r\n"
               "[Functions]\r\nMIN_SPEED=12\r\nMAX_SPEED=8\r\n"
               "[CommPort]\r\nPort=COM3\r\nBaudRate=9601\r\n"
               "[Ports]\r\nCOM3=" + inst.file("device").toUtf8() + "\r\nCOM5=" + inst.file("gone").toUtf8() + "\r\n"
               "[GPS]\r\nCURRENT=1\r\nFREQ=10\r\n"
               "[Server]\r\nUrl=htp//example\r\nKey=unit-k3y-0042\r\n"
               "[SMTP]\r\nPassword=s3cr3t-word\r\n");
    inst.write("gps.ini", "[RECEIVER]\r\nCOUNT=1\r\n[1]\r\nNAME=RX\r\nFREQ=1,5\r\n");
    // Taken before the check, so the comparison after formatting covers both checkInstallation and
    // formatReport.
    const QByteArray before = dirBytes(inst.path());
    const Report r = checkInstallation(inst.path());

    EXPECT_TRUE(warningsOf(r, "Settings", "Width").contains(QStringLiteral("ширина захвата не задана")));
    EXPECT_TRUE(warningsOf(r, "Settings", "PowerOffCommand").contains(QStringLiteral("/no/such/poweroff")));
    EXPECT_TRUE(warningsOf(r, "Functions", "MAX_SPEED").contains(QStringLiteral("не больше MIN_SPEED")));
    EXPECT_EQ(usesOf(r, "CommPort", "Port"), QStringList{"kvWork, kvPanel, kvGPS=COM3"});
    EXPECT_EQ(warningsOf(r, "CommPort", "Port"), QString()) << "COM3 is mapped to a device that is there";
    EXPECT_TRUE(warningsOf(r, "Ports", "COM5").contains(QStringLiteral("нет")));
    EXPECT_TRUE(warningsOf(r, "CommPort", "BaudRate").contains(QStringLiteral("9601")));
    EXPECT_TRUE(warningsOf(r, "GPS", "FREQ").contains(QStringLiteral("\"10\" нет у приёмника RX (1,5)")));
    EXPECT_TRUE(warningsOf(r, "Server", "Url").contains(QStringLiteral("не разбирается")));
    // A key that no program reads has no KeyReport entry of its own. It appears only in the
    // report-wide warnings.
    EXPECT_TRUE(r.warnings.join('\n').contains(QStringLiteral("[Settings] WidhtK: ключ не читается ни одной программой")));

    // The formatted text must show only that the secrets are set, never their values.
    const QString text = formatReport(r);
    EXPECT_FALSE(text.contains(QStringLiteral("s3cr3t"))) << "the password is never printed";
    EXPECT_FALSE(text.contains(QStringLiteral("k3y"))) << "nor the unit's key";
    EXPECT_TRUE(text.contains(QStringLiteral("Key (текст): в файле \"(задан)\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("Password (текст): в файле \"(задан)\"")));
    EXPECT_EQ(dirBytes(inst.path()), before) << "nothing written";

    // A receiver that is not in the catalogue, and a port on no device.
    inst.write("Settings.ini", "[CommPort]\r\nPort=" + inst.file("nothing").toUtf8() + "\r\n[GPS]\r\nCURRENT=4\r\n");
    // The same installation with Settings.ini rewritten; gps.ini still describes one receiver.
    // CURRENT=4 is therefore outside the catalogue, and the port is a path to a file that does not
    // exist.
    const Report r2 = checkInstallation(inst.path());
    EXPECT_TRUE(warningsOf(r2, "GPS", "CURRENT").contains(QStringLiteral("приёмника 4 нет в gps.ini (описано 1)")));
    EXPECT_TRUE(warningsOf(r2, "CommPort", "Port").contains(QStringLiteral("устройства ") + inst.file("nothing") + QStringLiteral(" нет")));
}

TEST(CheckSettings, ADeviceThatCannotBeOpened)
{
    // A root user can open the file despite its mode, so the warning would never appear.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root opens any device";
    kv::test::TempInstall inst;
    inst.write("device", "");
    // Owner read only, so opening for read and write fails for an ordinary user.
    QFile(inst.file("device")).setPermissions(QFileDevice::ReadOwner);
    inst.write("Settings.ini", "[CommPort]\r\nPort=" + inst.file("device").toUtf8() + "\r\n");
    const Report r = checkInstallation(inst.path());
    EXPECT_TRUE(warningsOf(r, "CommPort", "Port").contains(QStringLiteral("не открывается на чтение и запись")));
}

// With no files at all, every key is reported at its default, and each program group shows its own
// default. kvGPS falls back to COM4 and to 1, while kvWork and kvPanel have an empty default,
// which draws a "port not set" warning.
TEST(CheckSettings, EmptyFolderEveryKeyAtItsDefault)
{
    kv::test::TempInstall inst;
    const Report r = checkInstallation(inst.path());
    EXPECT_FALSE(r.fileFound);
    EXPECT_EQ(usesOf(r, "CommPort", "Port"), (QStringList{"kvWork, kvPanel=*", "kvGPS=COM4*"}));
    EXPECT_EQ(usesOf(r, "GPS", "FREQ"), (QStringList{"kvWork=*", "kvGPS=1*"}));
    EXPECT_EQ(usesOf(r, "Settings", "WidthK"), QStringList{"kvWork, kvPreview=100*"});
    EXPECT_TRUE(warningsOf(r, "CommPort", "Port").contains(QStringLiteral("kvWork, kvPanel: порт не задан")));
    EXPECT_EQ(usesOf(r, "Settings", "PowerOffCommand"), QStringList{"kvPanel=systemctl poweroff*"});
    EXPECT_EQ(usesOf(r, "SMTP", "AllowPlainLogin"), QStringList{"kvCalendar, kvSync=0*"});
    // The View tile keys are listed even though nothing sets them.
    EXPECT_EQ(keyOf(r, "View", "PDOP") != nullptr, true);
    // Checking must not create Settings.ini or any other entry in the folder.
    EXPECT_TRUE(QDir(inst.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty()) << "nothing created";
}

TEST(CheckSettings, TheProgramPrintsAndSaysByItsStatus)
{
    // KV_BIN_DIR is a compile-time macro giving the folder of the built program.
    const QString program = QStringLiteral(KV_BIN_DIR "/kvCheckSettings");
    kv::test::TempInstall inst;
    inst.write("device", "");
    // "true" stands for the power-off command: a test machine may have no systemctl.
    inst.write("Settings.ini", "[Settings]\r\nWidth=18,5\r\nPowerOffCommand=true\r\n[CommPort]\r\nPort=" + inst.file("device").toUtf8()
                                   + "\r\nBaudRate=9600\r\n");
    QProcess p;
    // With no argument the program checks its working directory. A clean installation gives exit
    // code 0, the "no remarks" line, and the value each program uses.
    p.setWorkingDirectory(inst.path());
    p.start(program, {});
    ASSERT_TRUE(p.waitForFinished(20000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Замечаний нет.")));
    EXPECT_TRUE(out.contains(QStringLiteral("kvWork = \"18,5\"")));

    // The second run passes the folder as an argument from an unrelated working directory. An
    // unreadable Width gives exit code 1, and the output mentions the comma form of the value.
    inst.write("Settings.ini", "[Settings]\r\nWidth=18.5\r\n");
    p.setWorkingDirectory(QDir::tempPath());
    p.start(program, {inst.path()});
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardOutput()).contains(QStringLiteral("18,5")));

    // --version must succeed and print the program name first.
    p.start(program, {QStringLiteral("--version")});
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(p.readAllStandardOutput().startsWith("kvCheckSettings "));
}

TEST(CheckSettings, AFileSavedAsUtf8IsNamedWithHowToConvertIt)
{
    kv::test::TempInstall inst;
    // What an editor saves: UTF-8, here with and without its byte-order mark.
    inst.write("Settings.ini", QStringLiteral("[Install]\r\nVal=ТРАКТОР-1\r\n").toUtf8());
    // gps.ini starts with the UTF-8 byte-order mark, while Settings.ini is UTF-8 without one.
    inst.write("gps.ini", "\xEF\xBB\xBF[RECEIVER]\r\nCOUNT=1\r\n[1]\r\nNAME=" + QStringLiteral("Приёмник").toUtf8() + "\r\n");
    // The registry in the _base subfolder is written in Windows-1251 and must not be reported.
    inst.write("_base/base.ini", kv::toCp1251(QStringLiteral("[Fields]\r\nCount=1\r\n[0]\r\nName=Поле у реки\r\n")));
    const Report r = checkInstallation(inst.path());
    const QString all = r.warnings.join(QLatin1Char('\n'));
    // "Val=РўР РђРљРўРћР -1", with no-break spaces where UTF-8 has A0 bytes.
    const QString garbled = kv::fromCp1251(QStringLiteral("Val=ТРАКТОР-1").toUtf8());
    // Guards the expectation itself: if the conversion changed, the following check would compare
    // against the wrong text.
    ASSERT_TRUE(garbled.startsWith(QStringLiteral("Val=Рў")));
    EXPECT_TRUE(all.contains(QStringLiteral("Settings.ini сохранён в UTF-8, а программы читают его в Windows-1251: "
                                            "\"Val=ТРАКТОР-1\" они прочтут как \"%1\"").arg(garbled)))
        << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("iconv -f UTF-8 -t CP1251 Settings.ini > Settings.ini.1251 && mv Settings.ini.1251 Settings.ini")));
    EXPECT_TRUE(all.contains(QStringLiteral("gps.ini сохранён в UTF-8, а программы читают его в Windows-1251: \"NAME=Приёмник\""))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("метка UTF-8"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("base.ini"))) << "the registry is Windows-1251 as it must be";

    // Windows-1251 and plain ASCII files are what the programs expect.
    inst.write("Settings.ini", kv::toCp1251(QStringLiteral("[Install]\r\nVal=ТРАКТОР-1\r\n[Settings]\r\nWidth=18\r\n")));
    inst.write("gps.ini", "[RECEIVER]\r\nCOUNT=0\r\n");
    EXPECT_FALSE(checkInstallation(inst.path()).warnings.join('\n').contains(QStringLiteral("UTF-8")));
}

TEST(CheckSettings, TilesThatFallOffTheScreenAreNamed)
{
    // The first `shown` names are switched on, in this order, for each case.
    const char* const tiles[] = {"SPEED", "PATH", "AREA", "LAT", "LONG", "HEIGHT", "UTM_X", "UTM_Y", "AZIMUT", "FREQ",
                                 "DATE", "TIME", "QUALITY", "WIDTH", "FILL", "VCC", "SQUARE", "PDOP"};
    const struct {
        int shown;
        bool big;
        QSize screen;
        const char* warning; // part of it; "" for none
    } cases[] = {
        {9, false, {800, 600}, ""},            // 9 tiles end at 572 px
        {10, false, {800, 600}, "плиток 10 по 58 px: столбец высотой 642 px, а экран 800x600 (--screen): видны 9"},
        {11, false, {1024, 768}, ""},
        {12, false, {1024, 768}, "видны 11"},
        {4, true, {800, 600}, ""},
        {5, true, {800, 600}, "плиток 5 по 116 px (BigButtons): столбец высотой 612 px, а экран 800x600 (--screen): видны 4"},
        {6, true, {1024, 768}, ""},
        {18, true, {1920, 1080}, "видны 8, остальные за краем; уберите лишние в [View] или выключите BigButtons"},
        {15, false, {1280, 1024}, ""},
        {18, false, {1280, 1024}, "видны 15"},
    };
    for (const auto& c : cases) {
        kv::test::TempInstall inst;
        // VIEW=1 turns the tile column on; without it no tile needs to fit.
        QByteArray ini = "[Settings]\r\nBigButtons=" + QByteArray(c.big ? "1" : "0") + "\r\n[Functions]\r\nVIEW=1\r\n[View]\r\n";
        for (int i = 0; i < c.shown; ++i)
            ini += QByteArray(tiles[i]) + "=1\r\n";
        inst.write("Settings.ini", ini);
        // Setting the screen plays the role of --screen and bypasses display detection.
        CheckOptions options;
        options.screen = c.screen;
        const QString w = warningsOf(checkInstallation(inst.path(), options), "Functions", "VIEW");
        const std::string what = std::to_string(c.shown) + (c.big ? " big" : "") + " tiles";
        // Each case checks the limit from both sides, one tile below and one tile above, for
        // normal and big buttons.
        if (*c.warning)
            EXPECT_TRUE(w.contains(QString::fromUtf8(c.warning))) << what << ": " << w.toStdString();
        else
            EXPECT_EQ(w, QString()) << what;
    }

    // Without --screen, the connected display's preferred mode; without one,
    // the smallest panel.
    kv::test::TempInstall inst;
    // Ten normal tiles: the same count warned about on an 800x600 screen in the cases above.
    inst.write("Settings.ini", "[Functions]\r\nVIEW=1\r\n[View]\r\nSPEED=1\r\nPATH=1\r\nAREA=1\r\nLAT=1\r\nLONG=1\r\nHEIGHT=1\r\n"
                               "UTM_X=1\r\nUTM_Y=1\r\nAZIMUT=1\r\nFREQ=1\r\n");
    inst.write("drm/card0-HDMI-A-1/status", "disconnected\n");
    inst.write("drm/card0-HDMI-A-1/modes", "1920x1080\n");
    inst.write("drm/card0-LVDS-1/status", "connected\n");
    inst.write("drm/card0-LVDS-1/modes", "800x600\n640x480\n");
    CheckOptions options;
    options.displayDir = inst.file("drm");
    const Report onPanel = checkInstallation(inst.path(), options);
    EXPECT_EQ(onPanel.screen, QSize(800, 600));
    EXPECT_TRUE(warningsOf(onPanel, "Functions", "VIEW").contains(QStringLiteral("(экран card0-LVDS-1)")));
    // A panel of 1024x768 fits the ten tiles, so the warning goes away.
    inst.write("drm/card0-LVDS-1/modes", "1024x768\n");
    EXPECT_EQ(warningsOf(checkInstallation(inst.path(), options), "Functions", "VIEW"), QString());
    // With no display folder the checker assumes 800x600 and suggests passing --screen.
    options.displayDir = inst.file("none");
    const Report unknown = checkInstallation(inst.path(), options);
    EXPECT_EQ(unknown.screen, QSize(800, 600));
    EXPECT_TRUE(warningsOf(unknown, "Functions", "VIEW").contains(QStringLiteral("--screen ШИРИНАxВЫСОТА")));
    // The column off: no tile to fit.
    inst.write("Settings.ini", "[Functions]\r\nVIEW=0\r\n[View]\r\nSPEED=1\r\nPATH=1\r\nAREA=1\r\nLAT=1\r\nLONG=1\r\nHEIGHT=1\r\n"
                               "UTM_X=1\r\nUTM_Y=1\r\nAZIMUT=1\r\nFREQ=1\r\n");
    // VIEW=0 turns the column off, so the ten tiles need no room.
    EXPECT_EQ(warningsOf(checkInstallation(inst.path(), options), "Functions", "VIEW"), QString());
    // Only the "WIDTHxHEIGHT" form is accepted; any other separator is rejected.
    EXPECT_EQ(parseScreenSize(QStringLiteral("1024x768")), QSize(1024, 768));
    EXPECT_FALSE(parseScreenSize(QStringLiteral("1024*768")));
}
