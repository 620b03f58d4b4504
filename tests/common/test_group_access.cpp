// What a program creates in the installation folder stays writable by the
// operators' group whatever the account's umask: settings and registry
// saves, the log, folders.
#include "common/GroupAccess.h"
#include "common/IniFile.h"
#include "common/LogLine.h"
#include "support/TempDir.h"

#include <QDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

mode_t modeOf(const QString& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
}

class GroupAccess : public ::testing::TestWithParam<mode_t> {
protected:
    void SetUp() override { saved_ = ::umask(GetParam()); }
    void TearDown() override { ::umask(saved_); }
    mode_t saved_ = 022;
};

TEST_P(GroupAccess, EveryKindOfFileAndFolderIsReadableAndWritableByTheGroup)
{
    EXPECT_EQ(kv::shareNewFilesWithGroup(), GetParam());
    kv::test::TempInstall install;
    ASSERT_TRUE(QDir().mkpath(install.file(QStringLiteral("_base/3"))));
    kv::IniFile(install.file(QStringLiteral("_base/base.ini"))).writeString(u"Fields", u"Count", QStringLiteral("4"));
    kv::IniFile(install.file(QStringLiteral("Settings.ini"))).writeString(u"Mode", u"Mode", QStringLiteral("Demo"));
    ASSERT_EQ(kv::appendLogLine(install.file(QStringLiteral("logFile.txt")), "line"), 0);

    for (const char* name : {"_base", "_base/3"})
        EXPECT_EQ(modeOf(install.file(QString::fromLatin1(name))) & 0070, 0070) << name;
    for (const char* name : {"_base/base.ini", "Settings.ini", "logFile.txt"})
        EXPECT_EQ(modeOf(install.file(QString::fromLatin1(name))) & 0060, 0060) << name;
    // Others keep only what the account's umask gives them.
    EXPECT_EQ(modeOf(install.file(QStringLiteral("logFile.txt"))) & 0007, 0006 & ~GetParam());
}

INSTANTIATE_TEST_SUITE_P(Umasks, GroupAccess, ::testing::Values(mode_t(022), mode_t(077), mode_t(027)));

} // namespace
