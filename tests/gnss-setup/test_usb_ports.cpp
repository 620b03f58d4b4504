// Receivers on USB: the devices a USB receiver shows up as, the port row's
// steps through them, and the search finding a receiver behind a stable
// by-id name, all in a device folder of the test's own.
#include "GpsTestSupport.h"

#include "core/ReceiverSetup.h"
#include "core/SettingSteps.h"
#include "core/UsbPorts.h"

#include "common/IniFile.h"
#include "support/FakePlatform.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace kv::gps;

namespace {

void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
}

void link(const QString& target, const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(QFile::link(target, path)) << path.toStdString();
}

} // namespace

TEST(UsbPorts, StableNamesFirstThenTheDevicesNoneOfThemNames)
{
    QTemporaryDir dev;
    const QString d = dev.path();
    for (const char* name : {"ttyUSB0", "ttyUSB2", "ttyUSB10", "ttyACM0", "ttyACM1", "ttyS0", "ttyUSB"})
        touch(d + "/" + name);
    link("../../ttyUSB0", d + "/serial/by-id/usb-u-blox_GNSS_receiver-if00");
    link("../../ttyACM1", d + "/serial/by-id/usb-FTDI_FT232R_A1-if00-port0");
    link("../../ttyUSB7", d + "/serial/by-id/usb-gone-if00"); // unplugged: its link dangles

    const QStringList expected{d + "/serial/by-id/usb-FTDI_FT232R_A1-if00-port0",
                               d + "/serial/by-id/usb-u-blox_GNSS_receiver-if00",
                               d + "/ttyUSB", d + "/ttyUSB2", d + "/ttyUSB10", d + "/ttyACM0"};
    EXPECT_EQ(usbSerialPorts(d), expected);
    EXPECT_TRUE(usbSerialPorts(d + "/nothing-here").isEmpty());
}

TEST(UsbPorts, PortRowStepsThroughThemAfterCom29)
{
    const QStringList usb{"/dev/serial/by-id/usb-A", "/dev/ttyACM0"};
    struct Step {
        QString from, next, previous;
    };
    const Step steps[] = {
        {"COM28", "COM29", "COM27"},
        {"COM29", usb[0], "COM28"},
        {usb[0], usb[1], "COM29"},
        {usb[1], "COM1", usb[0]},
        {"COM1", "COM2", "COM9"},           // the left arrow's jump from COM1 stays
        {"/dev/ttyUSB9", "COM1", "COM9"},   // a device no longer there steps like COM0
    };
    for (const Step& s : steps) {
        EXPECT_EQ(nextPortName(s.from, usb), s.next) << s.from.toStdString();
        EXPECT_EQ(previousPortName(s.from, usb), s.previous) << s.from.toStdString();
    }
    EXPECT_EQ(nextPortName("COM29", {}), "COM1") << "no USB device: as before";

    EXPECT_EQ(portCaption("COM4"), "COM4");
    EXPECT_EQ(portCaption("/dev/ttyUSB0"), "ttyUSB0");
    EXPECT_EQ(portCaption("/dev/serial/by-id/usb-u-blox-if00"), "usb-u-blox-if00");
    EXPECT_EQ(portCaption("/tmp/gnss-sim-tty"), "/tmp/gnss-sim-tty");
}

class UsbReceiver : public ::testing::Test {
protected:
    kv::test::TempInstall install;
    kv::test::FakePlatform platform;
    QTemporaryDir dev;
    kv::test::SocatPair line{install.path()};
    QString byId;

    void SetUp() override
    {
        ASSERT_TRUE(line.ready()) << "socat pair";
        // The receiver's adapter as udev names it: ttyUSB0 and a stable name.
        link(line.a(), dev.path() + "/ttyUSB0");
        byId = dev.path() + "/serial/by-id/usb-Sim_GNSS_receiver-if00-port0";
        link("../../ttyUSB0", byId);
    }
    QString setting(const char* key) const
    {
        return kv::IniFile(install.file("Settings.ini")).readString(u"CommPort", QString::fromLatin1(key), "<none>");
    }
};

TEST_F(UsbReceiver, WithoutPortsTheRowAndTheSearchReachTheUsbDevice)
{
    install.write("Settings.ini", "[CommPort]\r\nPort=COM29\r\nBaudRate=9600\r\n");
    {
        ReceiverSetup s;
        s.setDeviceRoot(dev.path());
        s.start();
        EXPECT_EQ(s.usbPorts(), QStringList{byId}) << "ttyUSB0 is listed once, by its stable name";

        s.arrow(ReceiverSetup::RowPort, +1);
        EXPECT_EQ(s.portName(), byId);
        ASSERT_EQ(s.portPanel(), PanelColour::Green) << "the device opened";
        EXPECT_EQ(setting("Port"), byId) << "stored as the device's name, which kvWork opens as it is";
        s.shutdown(); // the port is free for the next program
    }

    // The search from COM29 goes to the USB device first; the receiver answers.
    install.write("Settings.ini", "[CommPort]\r\nPort=COM29\r\nBaudRate=9600\r\n");
    ReceiverSetup t;
    t.setDeviceRoot(dev.path());
    t.start();
    kv::SerialPort receiver;
    ASSERT_TRUE(receiver.open(line.b(), 4800));
    std::vector<QString> tried;
    platform.onWait = [&](int ms) {
        if (ms != ReceiverSetup::kSearchListenMs)
            return;
        tried.push_back(t.portName());
        receiver.write(kv::gps::test::nmea("GPGGA,090507.00,5502.1234,N,03712.5678,E,1,08,0.9,150.0,M,14.0,M,,"));
        QThread::msleep(100); // let the line carry it
    };
    ASSERT_TRUE(t.searchPorts());
    EXPECT_EQ(tried, std::vector<QString>{byId});
    EXPECT_EQ(setting("Port"), byId);
    EXPECT_EQ(setting("BaudRate"), "4800");
}

TEST_F(UsbReceiver, PortsInTheSettingsKeepTheDealersNames)
{
    install.write("Settings.ini", "[CommPort]\r\nPort=COM3\r\n" + kv::gps::test::portsSection({{3, line.a()}}));
    ReceiverSetup s;
    s.setDeviceRoot(dev.path());
    s.start();
    EXPECT_TRUE(s.usbPorts().isEmpty());
}
