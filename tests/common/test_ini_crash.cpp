// The INI facility against a writer that dies: killed between writing its
// temporary copy and renaming it, or at any moment of a run of saves. The
// file is always the old one or the new one, whole; copies left behind are
// never read and go at the next process's first save.
#include "common/IniFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <random>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using kv::IniDocument;
using kv::IniFile;

namespace {

// The pid of a process that has ended.
pid_t deadPid()
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

QStringList temporaries(const QString& dir)
{
    QStringList names = QDir(dir).entryList({QStringLiteral("*.tmp")}, QDir::Files);
    names.sort();
    return names;
}

constexpr int kKeys = 300;

// A registry of kKeys keys with every value telling the generation.
IniDocument generation(int n)
{
    IniDocument d;
    for (int k = 0; k < kKeys; ++k)
        d.writeString(QStringLiteral("Field%1").arg(k / 10), QStringLiteral("Key%1").arg(k), QStringLiteral("value %1 of generation %2").arg(k).arg(n));
    d.writeInteger(u"Fields", u"Generation", n);
    return d;
}

} // namespace

TEST(IniCrash, CopyLeftBeforeTheRenameIsIgnoredAndClearedByTheNextSave)
{
    kv::test::TempInstall dir;
    const QString path = dir.file(QStringLiteral("base.ini"));
    dir.write(QStringLiteral("base.ini"), "[Fields]\r\nCount=2\r\nCurrent=1\r\n[1]\r\nName=Old\r\n");
    const QString dead = QStringLiteral("base.ini.%1.tmp").arg(deadPid());
    const QString living = QStringLiteral("base.ini.%1.tmp").arg(::getppid()); // a writer still at work
    dir.write(dead, "[Fields]\r\nCount=9\r\nCur"); // torn by the power cut
    dir.write(living, "[Fields]\r\n");
    for (const char* other : {"base.ini.12ab.tmp", "base.ini.tmp", "other.ini.1.tmp"})
        dir.write(QString::fromLatin1(other), "x");

    // Readers see the old file whole; the copy is not theirs to read.
    const IniDocument before = IniFile(path).load();
    EXPECT_EQ(before.readInteger(u"Fields", u"Count", 0), 2);
    EXPECT_EQ(before.readString(u"1", u"Name", QString()), QStringLiteral("Old"));

    IniFile(path).writeString(u"1", u"Name", QStringLiteral("New"));
    const IniDocument after = IniFile(path).load();
    EXPECT_EQ(after.readString(u"1", u"Name", QString()), QStringLiteral("New"));
    EXPECT_EQ(after.readInteger(u"Fields", u"Count", 0), 2);
    EXPECT_EQ(after.readInteger(u"Fields", u"Current", 0), 1);

    // Only the dead writer's copy went; names that are not its copies stay.
    QStringList kept{QStringLiteral("base.ini.12ab.tmp"), living, QStringLiteral("base.ini.tmp"), QStringLiteral("other.ini.1.tmp")};
    kept.sort();
    EXPECT_EQ(temporaries(dir.path()), kept);
    EXPECT_FALSE(QFileInfo::exists(dir.file(dead)));
}

TEST(IniCrash, WriterKilledAtAnyMomentLeavesAWholeFile)
{
    kv::test::TempInstall dir;
    const QString path = dir.file(QStringLiteral("base.ini"));
    // Generation 0 from another process too: this one's first save of the
    // path is the one at the end.
    if (const pid_t first = ::fork(); first == 0) {
        IniFile(path).save(generation(0));
        ::_exit(0);
    } else
        ::waitpid(first, nullptr, 0);
    std::mt19937 rng(11);
    int last = 0;
    for (int round = 0; round < 40; ++round) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Saves newer generations until killed.
            for (int n = last + 1;; ++n)
                IniFile(path).save(generation(n));
        }
        ::usleep(std::uniform_int_distribution<useconds_t>(200, 3000)(rng));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        const IniDocument d = IniFile(path).load();
        const int n = d.readInteger(u"Fields", u"Generation", -1);
        ASSERT_GE(n, last) << "round " << round;
        for (int k = 0; k < kKeys; ++k)
            ASSERT_EQ(d.readString(QStringLiteral("Field%1").arg(k / 10), QStringLiteral("Key%1").arg(k), QString()),
                      QStringLiteral("value %1 of generation %2").arg(k).arg(n))
                << "round " << round << " key " << k;
        last = n;
    }
    // This process's first save clears what the killed writers left.
    IniFile(path).writeInteger(u"Fields", u"Generation", last + 1);
    EXPECT_TRUE(temporaries(dir.path()).isEmpty()) << temporaries(dir.path()).join(u' ').toStdString();
    EXPECT_EQ(IniFile(path).readInteger(u"Fields", u"Generation", -1), last + 1);
}
