/*
 * Checks SerialPort on linked pseudo-terminal pairs from SocatPair. It covers resolving a COM name
 * through Settings.ini, exclusive opening and carrying bytes both ways. It also covers the
 * advisory lock that other processes see, and failing at once on a missing device. The last tests
 * cover lock files in the machine's lock folder: none left by a killed holder, a stale one taken
 * over with a note, and a root-owned stale one that cannot be removed yet does not block the port.
 * LockSweep removes any lock files the device leaves.
 */
#include "common/SerialPort.h"
#include "support/Socat.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include <unistd.h>

namespace {

// Reads until expected bytes have arrived or 200 reads have passed, so a lost byte ends the loop
// instead of hanging. The result may be short and is compared whole by the caller.
QByteArray readAll(kv::SerialPort& port, int expected)
{
    QByteArray got;
    for (int i = 0; i < 200 && got.size() < expected; ++i)
        got += port.read(1500, 10);
    return got;
}

// Whatever a test finds, it leaves no lock file of its line behind in the
// machine's lock folder.
struct LockSweep {
    // The destructor runs even when an ASSERT leaves the test early, so no lock file of this
    // device outlives the test.
    QString device;
    ~LockSweep()
    {
        for (const QString& f : kv::serialLockFiles(device))
            QFile::remove(f);
    }
};

} // namespace

TEST(Serial, PortNamesResolveThroughSettings)
{
    kv::test::TempInstall dir;
    dir.write("Settings.ini", "[Ports]\r\nCOM3=/tmp/gnss-sim-link\r\n");
    // COM3 comes from the [Ports] section. COM4 has no entry, so it falls back to /dev/ttyS3, one
    // below its number. A full device path is used as it is.
    EXPECT_EQ(kv::serialDevicePath(QStringLiteral("COM3")), QStringLiteral("/tmp/gnss-sim-link"));
    EXPECT_EQ(kv::serialDevicePath(QStringLiteral("COM4")), QStringLiteral("/dev/ttyS3"));
    EXPECT_EQ(kv::serialDevicePath(QStringLiteral("/dev/ttyUSB0")), QStringLiteral("/dev/ttyUSB0"));
}

TEST(Serial, OpensExclusivelyAndCarriesBytesBothWays)
{
    kv::test::TempInstall dir;
    kv::test::SocatPair line(dir.path());
    ASSERT_TRUE(line.ready());

    kv::SerialPort first, second, peer;
    QString why;
    ASSERT_TRUE(first.open(line.a(), 4800, &why)) << why.toStdString();
    // The same device cannot be opened twice even inside one process, and the failure comes with a
    // reason.
    EXPECT_FALSE(second.open(line.a(), 4800, &why));
    EXPECT_FALSE(why.isEmpty());
    ASSERT_TRUE(peer.open(line.b(), 4800, &why)) << why.toStdString();

    // Eleven bytes, the first four with high values, must cross the line unchanged.
    const QByteArray command("\xB5\x62\x06\x08$PX,1\r\n", 11);
    EXPECT_TRUE(first.write(command));
    EXPECT_EQ(readAll(peer, command.size()), command);
    EXPECT_TRUE(peer.write("$GPRMC,1*00\r\n"));
    EXPECT_EQ(readAll(first, 13), QByteArray("$GPRMC,1*00\r\n"));

    // Once released, the next opener gets it.
    first.close();
    // After close the line is free again, here at another speed.
    EXPECT_TRUE(second.open(line.a(), 9600, &why)) << why.toStdString();
}

TEST(Serial, SecondProcessCannotOpenAHeldPort)
{
    kv::test::TempInstall dir;
    kv::test::SocatPair line(dir.path());
    ASSERT_TRUE(line.ready());
    kv::SerialPort held;
    ASSERT_TRUE(held.open(line.a(), 4800));
    // flock(1) from util-linux stands for another program opening the device.
    const int rc = QProcess::execute(QStringLiteral("flock"), {"-n", line.a(), "true"});
    EXPECT_EQ(rc, 1);
    held.close();
    // After close the same command gets the lock and runs true, exiting 0.
    EXPECT_EQ(QProcess::execute(QStringLiteral("flock"), {"-n", line.a(), "true"}), 0);
}

TEST(Serial, MissingDeviceFailsAtOnce)
{
    kv::test::TempInstall dir;
    kv::SerialPort port;
    QString why;
    EXPECT_FALSE(port.open(dir.file("nothing"), 4800, &why));
    EXPECT_FALSE(why.isEmpty());
    // An empty name also fails. A port that never opened reads nothing and refuses writes.
    EXPECT_FALSE(port.open(QString(), 4800, &why));
    EXPECT_TRUE(port.read(10, 0).isEmpty());
    EXPECT_FALSE(port.write("x"));
}

TEST(Serial, AProgramKilledLeavesNothingThatHoldsThePort)
{
    kv::test::TempInstall dir;
    kv::test::SocatPair line(dir.path());
    ASSERT_TRUE(line.ready());
    const LockSweep sweep{line.a()};
    QProcess holder;
    // The helper's "hold" mode prints "held" once it has the port, and the test waits for that
    // line before probing.
    holder.start(QStringLiteral(KV_PORT_HELPER), {QStringLiteral("hold"), line.a()});
    ASSERT_TRUE(holder.waitForReadyRead(5000));
    ASSERT_EQ(holder.readAll(), QByteArray("held\n"));
    kv::SerialPort port;
    QString why;
    EXPECT_FALSE(port.open(line.a(), 4800, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("занят другой программой"))) << why.toStdString();

    holder.kill(); // no chance to clean up
    holder.waitForFinished();
    // A SIGKILL gives no time to clean up, yet this mode leaves no lock file, and the port opens
    // with no note of a takeover.
    for (const QString& f : kv::serialLockFiles(line.a()))
        EXPECT_FALSE(QFile::exists(f)) << f.toStdString();
    ASSERT_TRUE(port.open(line.a(), 4800, &why)) << why.toStdString();
    EXPECT_TRUE(port.lockNote().isEmpty());
}

TEST(Serial, ALockLeftByAProcessThatIsGoneIsTakenOverWithANote)
{
    kv::test::TempInstall dir;
    kv::test::SocatPair line(dir.path());
    ASSERT_TRUE(line.ready());
    const LockSweep sweep{line.a()};
    QProcess holder;
    holder.start(QStringLiteral(KV_PORT_HELPER), {QStringLiteral("hold-qt"), line.a()});
    ASSERT_TRUE(holder.waitForReadyRead(5000));
    ASSERT_EQ(holder.readAll(), QByteArray("held\n"));

    // While its program lives, the lock stands, and the reason names it.
    kv::SerialPort port;
    QString why;
    EXPECT_FALSE(port.open(line.a(), 4800, &why));
    // While the holder lives, the reason names its program and process id.
    EXPECT_TRUE(why.contains(QStringLiteral("занят другой программой (port-helper, процесс %1)").arg(holder.processId())))
        << why.toStdString();

    // Killed, it leaves its lock file behind.
    const qint64 pid = holder.processId();
    holder.kill();
    holder.waitForFinished();
    QStringList left;
    for (const QString& f : kv::serialLockFiles(line.a()))
        if (QFile::exists(f))
            left << f;
    // Exactly one lock file must survive the killed "hold-qt" holder for the takeover below to
    // mean anything.
    ASSERT_EQ(left.size(), 1) << "the killed holder left no lock file";

    ASSERT_TRUE(port.open(line.a(), 4800, &why)) << why.toStdString();
    // Taking over the port removes the stale file and records its path and the dead process id in
    // lockNote. A later clean open has an empty note.
    EXPECT_TRUE(port.lockNote().contains(left[0])) << port.lockNote().toStdString();
    EXPECT_TRUE(port.lockNote().contains(QStringLiteral("процесс %1").arg(pid)));
    EXPECT_FALSE(QFile::exists(left[0]));
    port.close();
    ASSERT_TRUE(port.open(line.a(), 4800, &why));
    EXPECT_TRUE(port.lockNote().isEmpty());
}

TEST(Serial, ALockOfAnotherAccountsDeadProcessDoesNotHoldThePort)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the two programs under two accounts";
    kv::test::TempInstall dir;
    // Others need read and search rights on the temporary folder to reach the pseudo-terminal
    // inside it.
    QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFile::ExeOther | QFile::ReadOther);
    kv::test::SocatPair line(dir.path());
    ASSERT_TRUE(line.ready());
    const LockSweep sweep{line.a()};
    // The device open to everyone: only the lock stands in the way.
    ASSERT_TRUE(QFile::setPermissions(QFileInfo(line.a()).canonicalFilePath(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther));
    QProcess holder; // root's program
    holder.start(QStringLiteral(KV_PORT_HELPER), {QStringLiteral("hold-qt"), line.a()});
    ASSERT_TRUE(holder.waitForReadyRead(5000));
    // Killed as root, the holder leaves a root-owned lock file behind.
    holder.kill();
    holder.waitForFinished();
    // A pseudo-terminal keeps the exclusive mode its killed holder set (a
    // USB device's line is made anew on the next open): clear it, so that
    // only the lock file stands in the way.
    ASSERT_EQ(QProcess::execute(QStringLiteral("python3"),
                                {QStringLiteral("-c"),
                                 QStringLiteral("import fcntl, os, sys, termios; fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY); "
                                                "fcntl.ioctl(fd, termios.TIOCNXCL)"),
                                 line.a()}),
              0);

    // The operator's account may not remove root's file from the lock
    // folder, and still gets the port.
    QProcess opener;
    // setpriv runs the helper's "open" mode as nobody and nogroup with no extra groups, so it
    // cannot remove root's file.
    opener.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                             QStringLiteral("--clear-groups"), QStringLiteral(KV_PORT_HELPER),
                                             QStringLiteral("open"), line.a()});
    ASSERT_TRUE(opener.waitForFinished(10000));
    const QString said = QString::fromLocal8Bit(opener.readAllStandardOutput());
    EXPECT_EQ(opener.exitCode(), 0) << said.toStdString();
    // Exit code 0 means the port opened. The output must report both that the lock was lifted and
    // that its file could not be removed.
    EXPECT_TRUE(said.contains(QStringLiteral("снята блокировка"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("файл не удалить"))) << said.toStdString();
}
