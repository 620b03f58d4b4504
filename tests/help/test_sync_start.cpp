// Key 6: the launcher is closed while ShutDown reads false, the flag is put
// back, and kvSync runs from a fresh copy.
#include "help/core/SyncStart.h"
#include "help/ui/TfmHelp.h"

#include "common/IniFile.h"

#include "support/FakePlatform.h"
#include "support/TempDir.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class SyncStart : public ::testing::Test {
protected:
    // Reads ShutDown from the installation's Settings.ini afresh on every call. Callers pass as
    // def the opposite of the value they expect, so a missing key fails the check.
    bool shutDownOnDisk(bool def) const
    {
        return kv::IniFile(install.file(QStringLiteral("Settings.ini"))).readBool(u"Settings", u"ShutDown", def);
    }

    // The suite's kvSync in the program folder, apart from the installation.
    void suiteSync(const QByteArray& text)
    {
        // The source kvSync is written to a separate temporary folder, and the fake platform
        // reports that folder as the program folder.
        QFile f(programs.filePath(QStringLiteral("kvSync")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        // Owner execute permission lets the copied script be run.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        fake.programDir = programs.path();
    }

    kv::test::TempInstall install;
    QTemporaryDir programs;
    kv::test::FakePlatform fake;
};

} // namespace

TEST_F(SyncStart, KeySixClosesTheLauncherWithShutDownClearedThenRestoresItAndStartsTheCopy)
{
    // BigButtons is included to check that rewriting ShutDown leaves the other keys alone.
    install.write(QStringLiteral("Settings.ini"), "[Settings]\r\nBigButtons=0\r\nShutDown=1\r\n");
    suiteSync("#!/bin/sh\nexit 0\n");
    // The stale kvSync_ shows whether the copy overwrites an existing file.
    install.write(QStringLiteral("kvSync_"), "old copy");
    fake.realCopies = true;
    int escapesSeen = 0;
    // Runs at the moment Esc is sent to the launcher. It fixes the order of the steps: ShutDown
    // already reads false on disk, and nothing has been copied or started yet.
    fake.onEscape = [&](const QString& cls) {
        ++escapesSeen;
        EXPECT_EQ(cls, QStringLiteral("TfmPanel"));
        EXPECT_FALSE(shutDownOnDisk(true)) << "the launcher sees false while it handles Esc";
        EXPECT_TRUE(fake.copies.empty() && fake.starts.empty()) << "Esc comes before the copy and the start";
    };

    kv::help::TfmHelp w(install.path(), {1024, 768});
    w.show();
    QTest::keyClick(&w, Qt::Key_6);

    EXPECT_EQ(escapesSeen, 1);
    EXPECT_TRUE(shutDownOnDisk(false)) << "restored afterwards";
    EXPECT_TRUE(install.read(QStringLiteral("Settings.ini")).contains("BigButtons=0")) << "other keys untouched";
    ASSERT_EQ(fake.copies.size(), 1u);
    EXPECT_EQ(install.read(QStringLiteral("kvSync_")), QByteArray("#!/bin/sh\nexit 0\n")) << "the old copy is replaced";
    ASSERT_EQ(fake.starts.size(), 1u);
    EXPECT_EQ(fake.starts[0].program, install.file(QStringLiteral("kvSync_")));
    EXPECT_EQ(fake.starts[0].workDir, install.path());
    EXPECT_TRUE(fake.starts[0].args.isEmpty());
    EXPECT_FALSE(w.isVisible()) << "the help program closes";
    EXPECT_TRUE(fake.errors.empty());
}

TEST_F(SyncStart, WithoutShutDownTheLauncherSeesFalseAndFalseIsWrittenBack)
{
    // seen starts true, so the check below fails if the callback never runs.
    bool seen = true;
    fake.onEscape = [&](const QString&) { seen = shutDownOnDisk(true); };
    kv::help::startSynchronisation(install.path());
    EXPECT_FALSE(seen);
    EXPECT_FALSE(shutDownOnDisk(true));
    // A single occurrence of ShutDown means the key is rewritten in place, not appended a second
    // time.
    EXPECT_EQ(install.read(QStringLiteral("Settings.ini")).count("ShutDown"), 1);
}

TEST_F(SyncStart, NoLauncherAndNoKvSyncStillRunTheOtherStepsSilently)
{
    install.write(QStringLiteral("Settings.ini"), "[Settings]\r\nShutDown=1\r\n");
    install.write(QStringLiteral("kvSync_"), "older copy");
    // The three fake results simulate a missing launcher and a failing start. No kvSync is set up
    // in the program folder here.
    fake.escapeResult = false; // no window of that class
    fake.realCopies = true;
    fake.startResult = false;
    kv::help::startSynchronisation(install.path());
    EXPECT_TRUE(shutDownOnDisk(false));
    // With no source to copy from, kvSync_ keeps its older content and is still started.
    EXPECT_EQ(install.read(QStringLiteral("kvSync_")), QByteArray("older copy")) << "a failed copy leaves the older one";
    ASSERT_EQ(fake.starts.size(), 1u) << "the older copy is started";
    EXPECT_TRUE(fake.errors.empty());
}

TEST_F(SyncStart, TheCopyIsMadeFromTheSuitesProgramNeverFromTheInstallationFolder)
{
    suiteSync("#!/bin/sh\necho the suite's\n");
    // What an operator's account could leave in the shared folder.
    install.write(QStringLiteral("kvSync"), "#!/bin/sh\necho planted\n");
    QFile::setPermissions(install.file(QStringLiteral("kvSync")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    install.write(QStringLiteral("kvSync_"), "#!/bin/sh\necho planted copy\n");
    fake.realCopies = true;
    kv::help::startSynchronisation(install.path());
    ASSERT_EQ(fake.copies.size(), 1u);
    EXPECT_EQ(fake.copies[0].first, programs.filePath(QStringLiteral("kvSync")));
    EXPECT_EQ(install.read(QStringLiteral("kvSync_")), QByteArray("#!/bin/sh\necho the suite's\n"));
    ASSERT_EQ(fake.starts.size(), 1u);
    EXPECT_EQ(fake.starts[0].program, install.file(QStringLiteral("kvSync_")));
}

TEST(ProgramFile, UsesThePlatformsExecutableName)
{
#ifdef Q_OS_WIN
    // On Windows the .exe suffix is kept. On other systems it is dropped, as the next two checks
    // show.
    EXPECT_EQ(kv::help::programFile(QStringLiteral("C:/inst"), u"kvSync.exe"), QStringLiteral("C:/inst/kvSync.exe"));
#else
    EXPECT_EQ(kv::help::programFile(QStringLiteral("/inst"), u"kvSync.exe"), QStringLiteral("/inst/kvSync"));
    EXPECT_EQ(kv::help::programFile(QStringLiteral("/inst"), u"kvSync_.exe"), QStringLiteral("/inst/kvSync_"));
#endif
}
