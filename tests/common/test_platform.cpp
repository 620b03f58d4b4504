/*
 * Checks the platform layer. These are the Windows-1251 conversion, turning backslash names into
 * paths under the install folder, and per-processor load read from a stat file. It also covers how
 * a program name is resolved and the check on whether others may write the program folder. The
 * rest covers running a program with a time limit, copying over a file, and sending Escape with no
 * display. FakePlatform overrides the program folder, and TempInstall provides a scratch install
 * folder.
 */
#include "common/Cp1251.h"
#include "common/CpuLoad.h"
#include "common/InstallPath.h"
#include "common/Platform.h"
#include "support/FakePlatform.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

TEST(Cp1251, RoundTripsEveryAssignedByte)
{
    QByteArray all;
    // All 256 byte values except 0x98, which the test name counts as unassigned and so cannot
    // round-trip.
    for (int b = 0; b < 256; ++b)
        if (b != 0x98)
            all.append(char(b));
    EXPECT_EQ(kv::toCp1251(kv::fromCp1251(all)), all);
    EXPECT_EQ(kv::toCp1251(u"ЁёАяЖ№"), QByteArray("\xA8\xB8\xC0\xFF\xC6\xB9"));
    // A character with no Windows-1251 byte becomes "?".
    EXPECT_EQ(kv::toCp1251(u"日"), QByteArray("?"));
}

TEST(InstallPath, BackslashNamesBecomePathsUnderTheFolder)
{
    EXPECT_EQ(kv::installPath(QStringLiteral("/opt/kv"), u"\\_base\\base.ini"), QStringLiteral("/opt/kv/_base/base.ini"));
    // A trailing slash on the folder is not doubled, and the root folder gives "/Settings.ini".
    EXPECT_EQ(kv::installPath(QStringLiteral("/opt/kv/"), u"\\Settings.ini"), QStringLiteral("/opt/kv/Settings.ini"));
    EXPECT_EQ(kv::installPath(QStringLiteral("/"), u"\\Settings.ini"), QStringLiteral("/Settings.ini"));
}

TEST(CpuLoad, LoadPerProcessorSinceLastSample)
{
    kv::test::TempInstall dir;
    // The aggregate "cpu " line and the "intr" line play no part; only cpuN lines give entries.
    // cpu1 has 10 system and 10 iowait out of 100, yet gives 10%, so iowait counts as idle.
    dir.write("stat", "cpu  10 0 10 80 0 0 0 0 0 0\ncpu0 10 0 0 90 0 0 0 0\ncpu1 0 0 10 80 10 0 0 0\nintr 1\n");
    kv::CpuLoad load(dir.file("stat"));
    EXPECT_EQ(load.sample(), (std::vector<int>{10, 10}));
    dir.write("stat", "cpu  0\ncpu0 60 0 0 140 0 0 0 0\ncpu1 0 0 10 180 10 0 0 0\n");
    // The loads are the deltas since the last sample. cpu0 gains 50 busy out of 100 and gives 50%.
    // cpu1 gains only idle time and gives 0%.
    EXPECT_EQ(load.sample(), (std::vector<int>{50, 0}));
}

namespace {

// The file is readable, writable and executable by its owner only. A failed open ends only this
// helper, through the gtest ASSERT.
void writeExecutable(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

TEST(Platform, ProgramsComeFromTheProgramFolderOrPathNeverFromTheWorkingFolder)
{
    kv::test::TempInstall install; // the working folder, which every operator may write
    QTemporaryDir programs;
    kv::test::FakePlatform fake;
    fake.programDir = programs.path();
    // kvPreview exists in both folders, while kvPanel and sh exist only in the working folder.
    writeExecutable(programs.filePath("kvPreview"), "#!/bin/sh\n");
    writeExecutable(install.file("kvPreview"), "#!/bin/sh\n");
    writeExecutable(install.file("kvPanel"), "#!/bin/sh\n");
    writeExecutable(install.file("sh"), "#!/bin/sh\n");

    // A ".exe" suffix is dropped, and the program folder wins over the working folder's copy.
    EXPECT_EQ(kv::resolveProgram(QStringLiteral("kvPreview.exe")), programs.filePath("kvPreview"));
    EXPECT_EQ(kv::resolveProgram(QStringLiteral("kvPreview")), programs.filePath("kvPreview"));
    EXPECT_TRUE(kv::resolveProgram(QStringLiteral("kvPanel")).isEmpty()) << "only in the working folder";
    // The working folder's sh is passed over for the one found on PATH.
    EXPECT_EQ(kv::resolveProgram(QStringLiteral("sh")), QStandardPaths::findExecutable(QStringLiteral("sh")));
    EXPECT_EQ(kv::resolveProgram(install.file("kvSync_")), QString()) << "a path that is not there";
    EXPECT_EQ(kv::resolveProgram(install.file("kvPanel")), install.file("kvPanel")) << "a path as it is";
    fake.programDir.clear();
    EXPECT_TRUE(kv::resolveProgram(QStringLiteral("kvPreview")).isEmpty()) << "without a program folder, PATH only";
}

TEST(Platform, TheProgramFolderIsTheRunningProgramsUnlessOthersMayWriteIt)
{
    // The real program folder is the running test binary's folder.
    EXPECT_EQ(kv::platform().programFolder(), QCoreApplication::applicationDirPath());
    QTemporaryDir dir; // the owner's alone
    EXPECT_EQ(kv::trustedProgramFolder(dir.path()), dir.path());
    const QFile::Permissions own = QFile::permissions(dir.path());
    // Each group or other write bit is set on its own, since own replaces the previous one, and
    // either alone makes the folder rejected.
    for (const QFile::Permission shared : {QFile::WriteGroup, QFile::WriteOther}) {
        ASSERT_TRUE(QFile::setPermissions(dir.path(), own | shared));
        EXPECT_TRUE(kv::trustedProgramFolder(dir.path()).isEmpty());
    }
    QFile::setPermissions(dir.path(), own | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    EXPECT_EQ(kv::trustedProgramFolder(dir.path()), dir.path()) << "reading and searching are no writing";
    EXPECT_TRUE(kv::trustedProgramFolder(dir.filePath("missing")).isEmpty());
}

TEST(Platform, RunProgramWaitsForTheAnswerAndEndsAProgramThatGivesNone)
{
    kv::test::TempInstall install;
    // The arguments are the program, its working folder, its arguments and a time limit in
    // milliseconds.
    const kv::ProgramRun said = kv::platform().runProgram(QStringLiteral("sh"), install.path(),
        {QStringLiteral("-c"), QStringLiteral("pwd; echo refused >&2; exit 4")}, 10000);
    EXPECT_TRUE(said.started && said.finished && !said.crashed);
    EXPECT_EQ(said.exitCode, 4);
    // pwd shows the child ran in the given folder, and stderr follows stdout in the one output.
    // canonicalPath covers a temporary folder reached through a link.
    EXPECT_EQ(said.output, QDir(install.path()).canonicalPath() + QStringLiteral("\nrefused\n"));

    // sleep 30 outlasts the 200 ms limit, so the run reports started but not finished.
    const kv::ProgramRun silent = kv::platform().runProgram(QStringLiteral("sleep"), install.path(), {QStringLiteral("30")}, 200);
    EXPECT_TRUE(silent.started);
    EXPECT_FALSE(silent.finished);

    EXPECT_FALSE(kv::platform().runProgram(QStringLiteral("kvNoSuchProgram"), install.path(), {}, 1000).started);
}

TEST(Platform, CopyReplacesTheTarget)
{
    kv::test::TempInstall dir;
    dir.write("kvSync", "new");
    dir.write("kvSync_", "old");
    // The existing target is overwritten, and a missing source makes copyFile return false.
    EXPECT_TRUE(kv::platform().copyFile(dir.file("kvSync"), dir.file("kvSync_")));
    EXPECT_EQ(dir.read("kvSync_"), QByteArray("new"));
    EXPECT_FALSE(kv::platform().copyFile(dir.file("missing"), dir.file("x")));
}

TEST(Platform, EscapeWithoutADisplayReachesNobody)
{
    // With DISPLAY unset there is no X server to reach, so sendEscToWindowClass returns false.
    qunsetenv("DISPLAY");
    EXPECT_FALSE(kv::platform().sendEscToWindowClass(QStringLiteral("TfmPanel")));
}
