#include "common/Cp1251.h"
#include "common/CpuLoad.h"
#include "common/InstallPath.h"
#include "common/Platform.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QFile>

TEST(Cp1251, RoundTripsEveryAssignedByte)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        if (b != 0x98)
            all.append(char(b));
    EXPECT_EQ(kv::toCp1251(kv::fromCp1251(all)), all);
    EXPECT_EQ(kv::toCp1251(u"ЁёАяЖ№"), QByteArray("\xA8\xB8\xC0\xFF\xC6\xB9"));
    EXPECT_EQ(kv::toCp1251(u"日"), QByteArray("?"));
}

TEST(InstallPath, BackslashNamesBecomePathsUnderTheFolder)
{
    EXPECT_EQ(kv::installPath(QStringLiteral("/opt/kv"), u"\\_base\\base.ini"), QStringLiteral("/opt/kv/_base/base.ini"));
    EXPECT_EQ(kv::installPath(QStringLiteral("/opt/kv/"), u"\\Settings.ini"), QStringLiteral("/opt/kv/Settings.ini"));
    EXPECT_EQ(kv::installPath(QStringLiteral("/"), u"\\Settings.ini"), QStringLiteral("/Settings.ini"));
}

TEST(CpuLoad, LoadPerProcessorSinceLastSample)
{
    kv::test::TempInstall dir;
    dir.write("stat", "cpu  10 0 10 80 0 0 0 0 0 0\ncpu0 10 0 0 90 0 0 0 0\ncpu1 0 0 10 80 10 0 0 0\nintr 1\n");
    kv::CpuLoad load(dir.file("stat"));
    EXPECT_EQ(load.sample(), (std::vector<int>{10, 10}));
    dir.write("stat", "cpu  0\ncpu0 60 0 0 140 0 0 0 0\ncpu1 0 0 10 180 10 0 0 0\n");
    EXPECT_EQ(load.sample(), (std::vector<int>{50, 0}));
}

TEST(Platform, ProgramNamesDropExeAndAreFoundInTheWorkingFolder)
{
    kv::test::TempInstall dir;
    dir.write("kvPreview", "#!/bin/sh\n");
    QFile::setPermissions(dir.file("kvPreview"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(kv::resolveProgram(QStringLiteral("kvPreview.exe"), dir.path()), dir.file("kvPreview"));
    EXPECT_TRUE(kv::resolveProgram(QStringLiteral("kvSync_.exe"), dir.path()).isEmpty());
    EXPECT_FALSE(kv::platform().startProgram(QStringLiteral("kvSync_.exe"), dir.path()));
}

TEST(Platform, CopyReplacesTheTarget)
{
    kv::test::TempInstall dir;
    dir.write("kvSync", "new");
    dir.write("kvSync_", "old");
    EXPECT_TRUE(kv::platform().copyFile(dir.file("kvSync"), dir.file("kvSync_")));
    EXPECT_EQ(dir.read("kvSync_"), QByteArray("new"));
    EXPECT_FALSE(kv::platform().copyFile(dir.file("missing"), dir.file("x")));
}

TEST(Platform, EscapeWithoutADisplayReachesNobody)
{
    qunsetenv("DISPLAY");
    EXPECT_FALSE(kv::platform().sendEscToWindowClass(QStringLiteral("TfmPanel")));
}
