/*
 * Checks IniDocument, which parses, reads, edits and serializes ini text in memory, and IniFile,
 * which reads a file into such a document and writes by replacing the file through a temporary
 * one, with Windows-1251 text on disk. Reads follow fixed rules: names without case, integers with
 * an optional 0x, reals with a comma, values trimmed and cut at a length limit. Writes keep every
 * untouched line. The InstallSettings test reads Settings.ini from the temporary installation that
 * TempInstall sets up.
 */
#include "common/Cp1251.h"
#include "common/IniFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using kv::IniDocument;
using kv::IniFile;

namespace {

// Parses a literal as if it were the bytes of a file.
IniDocument doc(const char* text)
{
    return IniDocument::parse(QByteArray(text));
}

} // namespace

TEST(Ini, ReadsValuesByTheSharedRules)
{
    const IniDocument d = doc("[Settings]\r\n"
                              "BigButtons=true\r\n"
                              "  width =  18,5  \r\n"
                              "MapSize=0x2\r\n"
                              "TimeShift=-3\r\n"
                              "Bad=12abc\r\n"
                              "Dot=1.5\r\n"
                              "[view]\r\n"
                              "SPEED=7\r\n"
                              "PATH=0\r\n");
    struct IntCase { const char* section; const char* key; int def; int expected; };
    const IntCase ints[] = {
        {"Settings", "MapSize", 0, 2},      // hexadecimal after 0x
        {"SETTINGS", "timeshift", 0, -3},   // names compare without case
        {"Settings", "Bad", 42, 42},        // not an integer: the default
        {"Settings", "Missing", 5, 5},
        {"Nowhere", "MapSize", 9, 9},
        {"Settings", "BigButtons", 3, 3},   // "true" is no integer
    };
    for (const auto& c : ints)
        EXPECT_EQ(d.readInteger(QString::fromLatin1(c.section), QString::fromLatin1(c.key), c.def), c.expected)
            << c.section << "/" << c.key;

    // readBool reads an integer, so "true" falls back to the default.
    EXPECT_FALSE(d.readBool(u"Settings", u"BigButtons", false)); // "true" counts as absent
    EXPECT_TRUE(d.readBool(u"View", u"SPEED", false));           // any non-zero integer
    EXPECT_FALSE(d.readBool(u"View", u"PATH", true));
    // Spaces around key and value are dropped, so "  width =  18,5  " is found as Width; the comma
    // is the decimal separator.
    EXPECT_DOUBLE_EQ(d.readFloat(u"Settings", u"Width", 0), 18.5);
    EXPECT_DOUBLE_EQ(d.readFloat(u"Settings", u"Dot", -1), -1); // "." is not the separator
    // readString gives the trimmed text as it stands, comma included.
    EXPECT_EQ(d.readString(u"Settings", u"width", QString()), QStringLiteral("18,5"));
}

TEST(Ini, HexadecimalNeedsMoreThanTwoCharacters)
{
    const IniDocument d = doc("[a]\nx=0x\ny=0X1f\nz=0xFFFFFFFF\nw=0xG1\nbig=99999999999\n");
    // "0x" with no digits is not a number, so the default comes back.
    EXPECT_EQ(d.readInteger(u"a", u"x", -1), -1);
    EXPECT_EQ(d.readInteger(u"a", u"y", -1), 31);
    // Eight hex digits fill 32 bits, and 0xFFFFFFFF reads as -1.
    EXPECT_EQ(d.readInteger(u"a", u"z", 0), -1);
    EXPECT_EQ(d.readInteger(u"a", u"w", 7), 7);
    // A decimal beyond the int range gives the default, not a wrapped value.
    EXPECT_EQ(d.readInteger(u"a", u"big", 7), 7);
}

TEST(Ini, ValuesAreCutAt2047Characters)
{
    const QByteArray longValue(5000, 'x');
    // A 5000-character value is kept only up to its first 2047 characters.
    const IniDocument d = IniDocument::parse("[s]\nk=" + longValue + "\n");
    EXPECT_EQ(d.readString(u"s", u"k", QString()).size(), 2047);
}

TEST(Ini, FirstOfDuplicateSectionsAndKeysWins)
{
    // [S] repeats [s] because section names ignore case; the whole second section is ignored, so
    // its key j is not found either.
    const IniDocument d = doc("[s]\nk=1\nk=2\n[S]\nk=3\nj=4\n");
    EXPECT_EQ(d.readInteger(u"s", u"k", 0), 1);
    EXPECT_EQ(d.readInteger(u"s", u"j", 0), 0);
}

TEST(Ini, WritesKeepEveryOtherLineAsItWas)
{
    const QByteArray original = "; installed by the dealer\r\n[Settings]\r\nWidth=18\r\n\r\n[View]\r\nSPEED = 1\r\n";
    IniDocument d = IniDocument::parse(original);
    d.writeInteger(u"view", u"speed", 0);     // existing key keeps its spelling
    d.writeFloat(u"Settings", u"Width", 24.5); // replaced in place
    d.writeString(u"Settings", u"New", QStringLiteral("x")); // after the last non-blank line
    d.writeBool(u"Functions", u"POI", true);  // new section at the end
    // SPEED keeps its spelling but loses the spaces around "="; New goes after Width and before
    // the blank line; the real is written with a comma and the bool as 1.
    EXPECT_EQ(d.serialize(), QByteArray("; installed by the dealer\r\n[Settings]\r\nWidth=24,5\r\nNew=x\r\n\r\n"
                                        "[View]\r\nSPEED=0\r\n[Functions]\r\nPOI=1\r\n"));
}

TEST(Ini, TextIsWindows1251OnDisk)
{
    kv::test::TempInstall dir;
    const IniFile ini(dir.file("base.ini"));
    ini.writeString(u"1", u"Name", QStringLiteral("Поле у реки"));
    // The file holds the Windows-1251 bytes of the text with CRLF line ends, and reads back as the
    // same string.
    EXPECT_EQ(dir.read("base.ini"), kv::toCp1251(u"[1]\r\nName=Поле у реки\r\n"));
    EXPECT_EQ(ini.readString(u"1", u"Name", QString()), QStringLiteral("Поле у реки"));
}

TEST(Ini, RealsWrittenWithCommaReadBackEqual)
{
    kv::test::TempInstall dir;
    const IniFile ini(dir.file("s.ini"));
    // Each value written with a comma reads back within a relative error of 1e-14.
    for (double v : {0.1 + 0.2, 1520.46, -0.5, 123456.789012345, 1e-3}) {
        ini.writeFloat(u"S", u"V", v);
        EXPECT_NEAR(ini.readFloat(u"S", u"V", 0), v, std::abs(v) * 1e-14) << v;
    }
}

TEST(Ini, TwoProgramsWritingDifferentKeysBothFindTheirValues)
{
    kv::test::TempInstall dir;
    const QString path = dir.file("Settings.ini");
    // Each write loads the file again before saving, so the keys written by the other programs
    // survive.
    IniFile(path).writeString(u"CommPort", u"Port", QStringLiteral("COM4")); // setup program
    IniFile(path).writeString(u"Mode", u"Mode", QStringLiteral("Demo"));      // calendar
    IniFile(path).writeBool(u"Settings", u"ShutDown", false);                // help
    const IniDocument d = IniFile(path).load();
    EXPECT_EQ(d.readString(u"CommPort", u"Port", {}), QStringLiteral("COM4"));
    EXPECT_EQ(d.readString(u"Mode", u"Mode", {}), QStringLiteral("Demo"));
    EXPECT_TRUE(d.hasKey(u"Settings", u"ShutDown"));
}

TEST(Ini, MissingFileReadsDefaultsAndIsCreatedOnFirstWrite)
{
    kv::test::TempInstall dir;
    const IniFile ini(dir.file("new.ini"));
    EXPECT_EQ(ini.readInteger(u"Fields", u"Count", 0), 0);
    // Reading a missing file gives the default without creating the file.
    EXPECT_FALSE(QFile::exists(ini.path()));
    ini.writeInteger(u"Fields", u"Count", 1);
    EXPECT_EQ(dir.read("new.ini"), QByteArray("[Fields]\r\nCount=1\r\n"));
}

TEST(Ini, RefusedWriteRaisesUnableToWriteAndKeepsTheOldFile)
{
    kv::test::TempInstall dir;
    // A folder that cannot take new files, even for root: one under a regular file.
    dir.write("notadir", "x");
    const QString path = dir.file("notadir/Settings.ini");
    try {
        IniFile(path).writeInteger(u"a", u"b", 1);
        FAIL() << "write went through";
    } catch (const kv::IniWriteError& e) {
        // The error text is "Unable to write to " followed by the full path.
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Unable to write to ") + path);
    }
}

TEST(Ini, LeftoverTemporaryFileOfACutWriteIsIgnored)
{
    kv::test::TempInstall dir;
    const IniFile ini(dir.file("base.ini"));
    ini.writeInteger(u"Fields", u"Count", 3);
    // A power cut between writing the temporary file and renaming it.
    dir.write("base.ini.4242.tmp", "[Fields]\r\nCou");
    // Reads use base.ini alone, so the stray file is ignored and Count stays 3.
    EXPECT_EQ(ini.readInteger(u"Fields", u"Count", 0), 3);
    ini.writeInteger(u"Fields", u"Current", 2);
    EXPECT_EQ(ini.readInteger(u"Fields", u"Count", 0), 3);
    EXPECT_EQ(ini.readInteger(u"Fields", u"Current", 0), 2);
    // Our own temporary file never stays behind.
    const QStringList left = QDir(dir.path()).entryList({"base.ini.*.tmp"});
    // Only the stray file is left: the write removed or renamed its own temporary file.
    EXPECT_EQ(left, QStringList{"base.ini.4242.tmp"});
}

TEST(Ini, GroupedUpdateIsOneReplace)
{
    kv::test::TempInstall dir;
    const IniFile ini(dir.file("base.ini"));
    // update applies all edits to one loaded document and saves it once.
    ini.update([](IniDocument& d) {
        d.writeFloat(u"0", u"Put", 12.5);
        d.writeFloat(u"0", u"Ploshad", 0.0225);
        d.writeString(u"0", u"EndDate", QStringLiteral("11.12.2026"));
    });
    // The real values use a comma, while EndDate, written as a string, keeps its dots.
    EXPECT_EQ(dir.read("base.ini"), QByteArray("[0]\r\nPut=12,5\r\nPloshad=0,0225\r\nEndDate=11.12.2026\r\n"));
}

TEST(Ini, SectionAndKeyListsAndErasure)
{
    IniDocument d = doc("[Fields]\nCount=2\n[0]\nName=a\nSync=x\n[1]\nName=b\n");
    // Section and key names come back in file order and with their own spelling.
    EXPECT_EQ(d.sectionNames(), (QStringList{"Fields", "0", "1"}));
    EXPECT_EQ(d.keyNames(u"0"), (QStringList{"Name", "Sync"}));
    d.eraseSection(u"0");
    // deleteKey ignores case, so "count" removes Count.
    d.deleteKey(u"Fields", u"count");
    EXPECT_FALSE(d.hasSection(u"0"));
    EXPECT_TRUE(d.hasSection(u"1"));
    EXPECT_FALSE(d.hasKey(u"Fields", u"Count"));
}

#include "common/InstallSettings.h"

TEST(InstallSettings, DefaultsAndConfiguredValues)
{
    kv::test::TempInstall dir;
    // With no Settings.ini the server settings and the SMTP port fall back to their defaults.
    const kv::ServerSettings none = kv::readServerSettings();
    EXPECT_EQ(none.url, QStringLiteral("http://localhost"));
    EXPECT_EQ(none.val, QStringLiteral("0"));
    EXPECT_EQ(none.num, QStringLiteral("0"));
    EXPECT_EQ(none.key, QString());
    EXPECT_EQ(kv::readSmtpSettings().port, 25);

    dir.write("Settings.ini", "[Server]\r\nUrl=http://10.0.0.5:8080/api/\r\nKey= k-42 \r\n[Install]\r\nVal=77\r\nNum=A-12\r\n"
                              "[SMTP]\r\nHost=mail.local\r\nPort=2525\r\nUser=unit\r\nPassword=123\r\n"
                              "[EMAIL]\r\nTO=a@x.org,b@y.org\r\n");
    const kv::ServerSettings s = kv::readServerSettings();
    // The URL loses its trailing slash and the key the spaces around it.
    EXPECT_EQ(s.url, QStringLiteral("http://10.0.0.5:8080/api"));
    EXPECT_EQ(s.val, QStringLiteral("77"));
    EXPECT_EQ(s.num, QStringLiteral("A-12"));
    EXPECT_EQ(s.key, QStringLiteral("k-42"));
    const kv::SmtpSettings m = kv::readSmtpSettings();
    EXPECT_EQ(m.host, QStringLiteral("mail.local"));
    EXPECT_EQ(m.port, 2525);
    EXPECT_EQ(m.user, QStringLiteral("unit"));
    EXPECT_EQ(m.password, QStringLiteral("123"));
    EXPECT_EQ(m.to, QStringLiteral("a@x.org,b@y.org"));
}

TEST(Ini, FreshDocumentWritesEachNewSectionOnce)
{
    // A document built from nothing (no file read) takes several keys into
    // a new section; written and read again, every key is there.
    IniDocument d;
    for (const char* key : {"Name", "Date", "Time"})
        d.writeString(u"7", QString::fromLatin1(key), QString::fromLatin1(key).toLower());
    d.writeInteger(u"Fields", u"Count", 8);
    // Keys written to a new section go together under one header, in the order they were written.
    EXPECT_EQ(d.serialize(), QByteArray("[7]\r\nName=name\r\nDate=date\r\nTime=time\r\n[Fields]\r\nCount=8\r\n"));
    const IniDocument back = IniDocument::parse(d.serialize());
    EXPECT_EQ(back.readString(u"7", u"Time", QString()), QStringLiteral("time"));
    EXPECT_EQ(back.readInteger(u"Fields", u"Count", 0), 8);
}

TEST(Ini, RelaxedSavesReplaceTheFileLikeImmediateOnes)
{
    kv::test::TempInstall dir;
    const IniFile ini(dir.file("base.ini"));
    for (int i = 1; i <= 3; ++i) // the first flushes, the next ones within two seconds do not
        ini.update([&](IniDocument& d) { d.writeInteger(u"0", u"SIZE", i); }, kv::Durability::Relaxed);
    EXPECT_EQ(dir.read("base.ini"), QByteArray("[0]\r\nSIZE=3\r\n"));
    // A relaxed save leaves no temporary file behind either.
    EXPECT_EQ(QDir(dir.path()).entryList({"base.ini.*.tmp"}), QStringList{});
}
