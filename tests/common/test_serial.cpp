#include "common/SerialPort.h"
#include "support/Socat.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QProcess>

namespace {

QByteArray readAll(kv::SerialPort& port, int expected)
{
    QByteArray got;
    for (int i = 0; i < 200 && got.size() < expected; ++i)
        got += port.read(1500, 10);
    return got;
}

} // namespace

TEST(Serial, PortNamesResolveThroughSettings)
{
    kv::test::TempInstall dir;
    dir.write("Settings.ini", "[Ports]\r\nCOM3=/tmp/gnss-sim-link\r\n");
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
    EXPECT_FALSE(second.open(line.a(), 4800, &why));
    EXPECT_FALSE(why.isEmpty());
    ASSERT_TRUE(peer.open(line.b(), 4800, &why)) << why.toStdString();

    const QByteArray command("\xB5\x62\x06\x08$PX,1\r\n", 11);
    EXPECT_TRUE(first.write(command));
    EXPECT_EQ(readAll(peer, command.size()), command);
    EXPECT_TRUE(peer.write("$GPRMC,1*00\r\n"));
    EXPECT_EQ(readAll(first, 13), QByteArray("$GPRMC,1*00\r\n"));

    // Once released, the next opener gets it.
    first.close();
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
    EXPECT_EQ(QProcess::execute(QStringLiteral("flock"), {"-n", line.a(), "true"}), 0);
}

TEST(Serial, MissingDeviceFailsAtOnce)
{
    kv::test::TempInstall dir;
    kv::SerialPort port;
    QString why;
    EXPECT_FALSE(port.open(dir.file("nothing"), 4800, &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_FALSE(port.open(QString(), 4800, &why));
    EXPECT_TRUE(port.read(10, 0).isEmpty());
    EXPECT_FALSE(port.write("x"));
}
