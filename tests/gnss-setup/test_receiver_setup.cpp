// The setup program without its screen, over a real serial line: the apply
// step, the bytes a receiver hears, the row steps, the search, the monitor
// tick and the report tick.
#include "GpsTestSupport.h"

#include "core/ReceiverSetup.h"
#include "core/SettingSteps.h"

#include "common/Cp1251.h"
#include "common/KeyCodes.h"
#include "common/IniFile.h"
#include "support/FakePlatform.h"
#include "support/HttpRecorder.h"
#include "support/TlsFiles.h"

#include <QDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace kv::gps;
using kv::gps::test::nmea;

namespace {

// Rate commands of every kind, base and test commands with gaps, and a
// second receiver whose catalogue holds an invalid "#" command.
const QByteArray kCatalogue = "[RECEIVER]\r\nCOUNT=3\r\n"
                              "[1]\r\nNAME= Test RX \r\nFREQ=1,5,10\r\n"
                              "FREQ_CONFIG[1]=#B5#62#06#08\r\n"
                              "FREQ_CONFIG[5]=#24AB#0D#0A\r\n"
                              "FREQ_CONFIG[10]=$PRATE,10\r\n"
                              "BASE_CONFIG[0]=$PBASE,0\r\n"
                              "BASE_CONFIG[2]=#b5#62#01\r\n"
                              "BASE_CONFIG[20]=  $PBASE,20  \r\n"
                              "TEST_CONFIG[1]=$PTEST,1\r\n"
                              "TEST_CONFIG[3]=#0d#0A\r\n"
                              "[2]\r\nNAME=Broken\r\nFREQ=\r\n"
                              "BASE_CONFIG[0]=$BEFORE\r\n"
                              "BASE_CONFIG[1]=#B5#6\r\n"
                              "BASE_CONFIG[2]=$NEVER\r\n"
                              "TEST_CONFIG[0]=$NEVER\r\n"
                              "[3]\r\nNAME=Third\r\n";

// A GGA and a valid RMC, fed together in the report tests so the report has a fix.
const QByteArray kGga = nmea("GPGGA,090507.00,5502.1234,N,03712.5678,E,4,08,0.9,150.0,M,14.0,M,,");
const QByteArray kRmc = nmea("GPRMC,090507.00,A,5502.1234,N,03712.5678,E,0.5,45.0,111226,,,A");

class GpsSetup : public ::testing::Test {
protected:
    // The install directory holds Settings.ini, gps.ini and logFile.txt. The line is a pair of
    // serial devices: the setup opens the near one as its COM port, and heard()/send() act on the
    // other end.
    kv::test::TempInstall install;
    kv::test::FakePlatform platform;
    kv::gps::test::ReceiverLine line{install.path()};

    // Every test needs the serial pair, so a pair that fails to come up stops the test here.
    void SetUp() override { ASSERT_TRUE(line.ready()) << "socat pair"; }

    // Settings.ini with COM3 on the line and the other COM names on nothing.
    void settings(const QByteArray& extra, int comOfLine = 3)
    {
        // Writes Settings.ini as the given sections plus a Ports section that maps only comOfLine
        // to the near device. It also writes the shared receiver catalogue.
        install.write("Settings.ini", extra + "\r\n" + kv::gps::test::portsSection({{comOfLine, line.nearDevice()}}));
        install.write("gps.ini", kCatalogue);
    }
    QString setting(const char* section, const char* key) const
    {
        return kv::IniFile(install.file("Settings.ini")).readString(QString::fromLatin1(section), QString::fromLatin1(key), "<none>");
    }
    QStringList logLines() const
    {
        QStringList out;
        // The log is CP1251 with CR LF lines. section(',', 2) drops the first two comma fields and
        // keeps everything after them, so a message that holds commas stays whole.
        for (const QString& l : kv::fromCp1251(install.read("logFile.txt")).split("\r\n", Qt::SkipEmptyParts))
            out << l.section(',', 2); // the quoted message and ";"
        return out;
    }
    static QString logged(const QString& port, int speed)
    {
        return QStringLiteral("\"Установлен ПОРТ: %1 СКОРОСТЬ: %2\";").arg(port).arg(speed);
    }
    // A port that did not open: the line names it, the device and why.
    static QString notSet(const QString& port, int speed, const QString& device, const QString& why)
    {
        return QStringLiteral("\"Не удалось установить ПОРТ: %1 СКОРОСТЬ: %2: %3: %4\";").arg(port).arg(speed).arg(device, why);
    }
    static QString missing(int com, int speed)
    {
        return notSet(QStringLiteral("COM%1").arg(com), speed, QStringLiteral("/nonexistent/kvgps-test/COM%1").arg(com),
                      QStringLiteral("нет такого устройства"));
    }
    // Counts how many pauses of exactly ms the fake platform recorded.
    int waitsOf(int ms) const { return int(std::count(platform.waits.begin(), platform.waits.end(), ms)); }
    // Monitor ticks, 20 ms apart in real time, until done() or 2 s: the
    // line carries bytes at its own pace.
    template <typename Done>
    static bool tickUntil(ReceiverSetup& s, Done done)
    {
        // 100 tries 20 ms apart bound the wait at about 2 s. done() is checked right after each
        // tick, so a tick that finishes the work returns without sleeping.
        for (int i = 0; i < 100; ++i) {
            s.onMonitorTick();
            if (done())
                return true;
            QThread::msleep(20);
        }
        return false;
    }
};

} // namespace

TEST_F(GpsSetup, FirstOpeningSendsTheCatalogueBytesWithTheirPauses)
{
    settings("[CommPort]\r\nPort=COM3\r\nBaudRate=9600\r\n[GPS]\r\nCURRENT=1\r\nFREQ=5\r\n");
    ReceiverSetup s;
    // start() reads settings and fills the labels but does not open the port.
    s.start();
    EXPECT_EQ(s.portName(), "COM3");
    EXPECT_EQ(s.speed(), 9600);
    EXPECT_EQ(s.receiverName(), "Test RX");
    EXPECT_EQ(s.rateLabel(), "5");
    EXPECT_FALSE(s.portOpen()) << "the port opens a second after the screen shows";
    // shown() arms a one-second single-shot timer, and that timer's tick opens the port.
    s.shown();
    EXPECT_TRUE(s.tSetPort.isActive());
    EXPECT_TRUE(s.tSetPort.isSingleShot());
    EXPECT_EQ(s.tSetPort.interval(), 1000);

    // What the screen is asked to paint at once, and the state at the first pause.
    struct Paint {
        QString port;
        PanelColour panel;
        bool open;
    };
    std::vector<Paint> paints;
    // Records the state each time the setup asks for an immediate repaint.
    s.onChanged = [&](bool now) {
        if (now)
            paints.push_back({s.portName(), s.portPanel(), s.portOpen()});
    };
    std::optional<Paint> atFirstPause;
    // Catches the state at the first pause, which comes before any command is written.
    platform.onWait = [&](int) {
        if (!atFirstPause)
            atFirstPause = Paint{s.portName(), s.portPanel(), s.Timer1.isActive()};
    };
    // Runs the one-second tick at once rather than waiting for it.
    s.onSetPortTick();
    ASSERT_GE(paints.size(), 2u);
    EXPECT_EQ(paints[0].port, "COM3");
    EXPECT_FALSE(paints[0].open) << "the labels are painted before the port opens";
    EXPECT_EQ(paints[1].panel, PanelColour::Green);
    ASSERT_TRUE(atFirstPause.has_value());
    EXPECT_EQ(atFirstPause->panel, PanelColour::Green) << "green before the commands go out";
    EXPECT_TRUE(atFirstPause->open) << "the monitor runs before the commands go out";
    EXPECT_FALSE(s.tSetPort.isActive());
    EXPECT_TRUE(s.portOpen());
    EXPECT_EQ(s.portPanel(), PanelColour::Green);
    EXPECT_TRUE(s.Timer1.isActive());
    EXPECT_EQ(s.Timer1.interval(), 100);

    // A "#" followed by two hex digits becomes one byte, and other characters pass unchanged. So
    // #24AB#0D#0A gives 0x24, 'A', 'B', CR, LF. "$" commands get CR LF added. The missing indices
    // 1 and 3 of BASE and 2 of TEST are passed over, not treated as an end. Only the rate command
    // for rate 5 is sent.
    const QByteArray expected = QByteArray("$AB\r\n")          // FREQ_CONFIG[5], "#" form, no CR LF added
        + "$PBASE,0\r\n" + QByteArray::fromHex("b56201")        // BASE_CONFIG[0], [2]
        + "$PBASE,20\r\n"                                       // BASE_CONFIG[20], blanks dropped
        + "$PTEST,1\r\n" + QByteArray::fromHex("0d0a");         // TEST_CONFIG[1], [3]
    EXPECT_EQ(line.heard(expected.size()).toHex(' '), expected.toHex(' '));
    EXPECT_EQ(platform.waits, (std::vector<int>{100, 100, 100, 100, 100, 100, 100}))
        << "100 ms before sending, then 100 ms after each of the six commands";
    EXPECT_EQ(logLines(), QStringList{logged("COM3", 9600)});
    EXPECT_EQ(setting("CommPort", "Port"), "COM3");
    EXPECT_EQ(setting("CommPort", "BaudRate"), "9600");
}

// Each rate step writes FREQ and resends the new rate's command followed by the base commands.
TEST_F(GpsSetup, RateCommandsFollowTheRateShown)
{
    settings("[CommPort]\r\nPort=COM3\r\n[GPS]\r\nCURRENT=1\r\nFREQ=5\r\n");
    ReceiverSetup s;
    s.start();
    s.stepRate(+1);
    EXPECT_EQ(s.rateLabel(), "10");
    EXPECT_EQ(setting("GPS", "FREQ"), "10");
    QByteArray heard = line.heard();
    EXPECT_TRUE(heard.startsWith("$PRATE,10\r\n$PBASE,0\r\n")) << heard.constData();

    // From the last rate, 10, a step up wraps to 1. That rate's command is pure "#" bytes, so no
    // CR LF follows it.
    s.stepRate(+1);
    EXPECT_EQ(s.rateLabel(), "1") << "wraps to the first label";
    heard = line.heard();
    EXPECT_TRUE(heard.startsWith(QByteArray::fromHex("b5620608") + "$PBASE,0\r\n"));

    s.stepRate(-1);
    EXPECT_EQ(s.rateLabel(), "10");
    // Drains the bytes from the last step.
    line.heard();
}

// Entry 2 has an empty FREQ list, so its rate label falls back to "1". Its "#B5#6" ends in a lone
// hex digit, which stops the sending after "$BEFORE".
TEST_F(GpsSetup, InvalidHexCommandStopsTheSendingAndTheLogLine)
{
    settings("[CommPort]\r\nPort=COM3\r\nBaudRate=4800\r\n[GPS]\r\nCURRENT=1\r\n");
    ReceiverSetup s;
    s.start();
    s.stepReceiver(+1);
    EXPECT_EQ(s.receiverName(), "Broken");
    EXPECT_EQ(s.rateLabel(), "1");
    EXPECT_EQ(setting("GPS", "CURRENT"), "2");
    EXPECT_EQ(setting("GPS", "NAME"), "Broken");
    EXPECT_EQ(setting("GPS", "FREQ"), "1");
    EXPECT_EQ(line.heard(), "$BEFORE\r\n") << "neither the bad command nor those after it are sent";
    EXPECT_TRUE(s.portOpen()) << "the port stays open";
    EXPECT_EQ(s.portPanel(), PanelColour::Green);
    EXPECT_TRUE(s.Timer1.isActive());
    EXPECT_TRUE(logLines().isEmpty()) << "the step ended before its log line";

    // This receiver lists no rates: the rate arrows do nothing.
    platform.waits.clear();
    s.stepRate(+1);
    s.stepRate(-1);
    EXPECT_EQ(s.rateLabel(), "1");
    EXPECT_TRUE(platform.waits.empty());
    EXPECT_TRUE(line.heard(-1, 100).isEmpty());
}

// With CURRENT=0 the name is NONAME and no commands are sent.
TEST_F(GpsSetup, ReceiverTypeStepsWrapAndEntryZeroSendsNothing)
{
    settings("[CommPort]\r\nPort=COM3\r\n[GPS]\r\nCURRENT=0\r\nFREQ=10\r\n");
    ReceiverSetup s;
    s.start();
    EXPECT_EQ(s.receiverName(), "NONAME");
    s.onSetPortTick();
    EXPECT_TRUE(line.heard(-1, 100).isEmpty()) << "no receiver type: nothing sent";

    // Two presses of '3' move the selection down to the receiver row, where '4' steps left and '5'
    // steps right.
    s.keyDown('3');
    s.keyDown('3');
    EXPECT_EQ(s.selectedRow(), ReceiverSetup::RowReceiver);
    s.keyDown('4'); // the left arrow of the receiver row
    EXPECT_EQ(s.receiverName(), "Third") << "left from entry 0 selects entry COUNT";
    EXPECT_EQ(setting("GPS", "CURRENT"), "3");
    EXPECT_EQ(s.rateLabel(), "1");
    // Right from the last entry, 3, wraps to 0. Entry 0 writes NONAME as the stored name.
    s.keyDown('5');
    EXPECT_EQ(s.receiverName(), "NONAME");
    EXPECT_EQ(setting("GPS", "CURRENT"), "0");
    EXPECT_EQ(setting("GPS", "NAME"), "NONAME");
    s.keyDown('5');
    EXPECT_EQ(s.receiverName(), "Test RX");
    EXPECT_TRUE(line.heard().startsWith(QByteArray::fromHex("b5620608"))) << "the new receiver's commands at rate 1";
    EXPECT_EQ(logLines().size(), 4);
}

// The screen treats an index above COUNT as entry 0. The sending still reads the [9] section
// directly.
TEST_F(GpsSetup, CurrentAboveCountShowsNonameButStillSendsItsSection)
{
    // Entry 0 on the screen; the sending reads the section CURRENT names.
    install.write("Settings.ini", "[CommPort]\r\nPort=COM3\r\n[GPS]\r\nCURRENT=9\r\n\r\n"
                                      + kv::gps::test::portsSection({{3, line.nearDevice()}}));
    install.write("gps.ini", kCatalogue + "[9]\r\nBASE_CONFIG[0]=$NINE\r\n");
    ReceiverSetup s;
    s.start();
    EXPECT_EQ(s.receiverName(), "NONAME");
    s.onSetPortTick();
    EXPECT_EQ(line.heard(), "$NINE\r\n");
}

TEST_F(GpsSetup, ACommandTooLongForTheIniReaderIsLoggedByName)
{
    // 700 "#B5" escapes: the reader keeps 2047 characters, which ends in a
    // lone "#" and stops the configuration there.
    QByteArray longCommand;
    // 700 escapes make 2100 characters. The first 2047 characters are 682 whole escapes and a lone
    // "#", which is invalid, so $AFTER is never sent.
    for (int i = 0; i < 700; ++i)
        longCommand += "#B5";
    install.write("Settings.ini", "[CommPort]\r\nPort=COM3\r\n[GPS]\r\nCURRENT=9\r\n\r\n"
                                      + kv::gps::test::portsSection({{3, line.nearDevice()}}));
    install.write("gps.ini", kCatalogue + "[9]\r\nBASE_CONFIG[0]=$NINE\r\nBASE_CONFIG[1]=" + longCommand
                                 + "\r\nBASE_CONFIG[2]=$AFTER\r\nTEST_CONFIG[4]=" + longCommand.left(2047) + "\r\n");
    ReceiverSetup s;
    s.start();
    s.onSetPortTick();
    EXPECT_EQ(line.heard(), "$NINE\r\n");
    const QStringList lines = logLines();
    EXPECT_EQ(lines.count(QStringLiteral("\"gps.ini [9] BASE_CONFIG[1]: команда длиннее 2047 символов обрезана\";")), 1)
        << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(lines.join(QString()).contains(QStringLiteral("TEST_CONFIG"))) << "2047 characters fit";
}

// Each port or speed step writes the setting and tries to open the port. COM1 and COM9 lead to
// missing devices, so each step logs a failed opening.
TEST_F(GpsSetup, PortAndSpeedSteps)
{
    settings("[CommPort]\r\nPort=COM29\r\nBaudRate=115200\r\n");
    ReceiverSetup s;
    s.start();
    // Up from COM29 wraps to COM1.
    s.arrow(ReceiverSetup::RowPort, +1);
    EXPECT_EQ(s.portName(), "COM1");
    EXPECT_EQ(s.speed(), 115200) << "speed kept";
    EXPECT_EQ(setting("CommPort", "Port"), "COM1");
    s.arrow(ReceiverSetup::RowPort, -1);
    EXPECT_EQ(s.portName(), "COM9") << "down from COM1 goes to COM9";
    // Up from 115200 wraps to 4800, the first speed in the list.
    s.arrow(ReceiverSetup::RowSpeed, +1);
    EXPECT_EQ(s.speed(), 4800);
    EXPECT_EQ(s.portName(), "COM9") << "port kept";
    EXPECT_EQ(setting("CommPort", "BaudRate"), "4800");
    EXPECT_EQ(logLines(), (QStringList{missing(1, 115200), missing(9, 115200), missing(9, 4800)}));

    // A Ports section with no entries, an unreadable port name and a speed that is not in the
    // list.
    install.write("Settings.ini", "[CommPort]\r\nPort=COMX\r\nBaudRate=2400\r\n" + kv::gps::test::portsSection({}));
    ReceiverSetup t;
    t.start();
    t.stepSpeed(+1);
    EXPECT_EQ(t.speed(), 9600) << "a speed not in the list steps from the first place";
    t.stepPort(+1);
    EXPECT_EQ(t.portName(), "COM1") << "an unreadable port number steps as 0";
}

TEST_F(GpsSetup, MissingOrBusyPortTurnsTheRowRedAtOnce)
{
    settings("[CommPort]\r\nPort=COM12\r\nBaudRate=4800\r\n[GPS]\r\nCURRENT=1\r\n");
    ReceiverSetup s;
    s.start();
    // nullopt and 0 reapply the port and speed already chosen. A missing device turns the row red
    // without starting the monitor or pausing.
    EXPECT_FALSE(s.applyPort(std::nullopt, 0));
    EXPECT_EQ(s.portPanel(), PanelColour::Red);
    EXPECT_FALSE(s.Timer1.isActive()) << "the monitor stays stopped";
    EXPECT_TRUE(platform.waits.empty()) << "no pause: nothing was sent";
    EXPECT_EQ(logLines(), QStringList{missing(12, 4800)}) << "the log says the port is not set, and why";

    // Another program holds COM3.
    kv::SerialPort other;
    ASSERT_TRUE(other.open(line.nearDevice(), 4800));
    EXPECT_FALSE(s.applyPort(QStringLiteral("COM3"), 0));
    EXPECT_EQ(s.portPanel(), PanelColour::Red);
    EXPECT_EQ(logLines().value(1), notSet("COM3", 4800, line.nearDevice(), QStringLiteral("занят другой программой")));
    other.close();
    EXPECT_TRUE(s.applyPort(std::nullopt, 0)) << "choosing again retries";
    EXPECT_EQ(s.portPanel(), PanelColour::Green);
    EXPECT_EQ(logLines().value(2), logged("COM3", 4800));
}

TEST_F(GpsSetup, KeySixAppliesCom4At4800)
{
    settings("[CommPort]\r\nPort=COM12\r\nBaudRate=57600\r\n", 4);
    ReceiverSetup s;
    s.start();
    // Key '6' applies COM4 at 4800 whatever speed was stored, and saves it.
    EXPECT_EQ(s.keyDown('6'), ReceiverSetup::Key::Handled);
    EXPECT_EQ(s.portName(), "COM4");
    EXPECT_EQ(s.speed(), 4800);
    EXPECT_EQ(s.portPanel(), PanelColour::Green);
    EXPECT_EQ(setting("CommPort", "BaudRate"), "4800");
}

TEST_F(GpsSetup, RowSelectionAndModeKeys)
{
    settings("[GPS]\r\nMODE=2\r\n");
    ReceiverSetup s;
    s.start();
    EXPECT_EQ(s.mode(), ModeRover);
    EXPECT_FALSE(s.tPOST.isActive());
    // Keys '2' and '3' move the row selection up and down, held within rows 0 to 4. Row 4 is the
    // mode row, where '4' and '5' step the mode.
    s.keyDown('2');
    EXPECT_EQ(s.selectedRow(), 0) << "not above row 0";
    for (int i = 0; i < 6; ++i)
        s.keyDown('3');
    EXPECT_EQ(s.selectedRow(), 4) << "not below row 4";
    s.keyDown('5');
    EXPECT_EQ(s.mode(), ModeRover) << "no wrap";
    // Entering RTK stores MODE=1 and starts the one-second report timer. Leaving RTK stops it.
    s.keyDown('4');
    EXPECT_EQ(s.mode(), ModeRtk);
    EXPECT_EQ(setting("GPS", "MODE"), "1");
    EXPECT_TRUE(s.tPOST.isActive());
    EXPECT_EQ(s.tPOST.interval(), 1000);
    s.keyDown('4');
    EXPECT_EQ(s.mode(), ModeGnss);
    EXPECT_FALSE(s.tPOST.isActive());
    EXPECT_EQ(s.modePanel(), PanelColour::Silver);
    EXPECT_FALSE(s.portOpen()) << "a mode change does not open the port";
    EXPECT_EQ(s.keyDown('Z'), ReceiverSetup::Key::Ignored);
    EXPECT_EQ(s.keyDown(kv::VK_ESCAPE), ReceiverSetup::Key::Close);
}

TEST_F(GpsSetup, SearchFindsTheAnsweringPortAndSpeed)
{
    settings("[CommPort]\r\nPort=COM4\r\nBaudRate=9600\r\n", 7);
    ReceiverSetup s;
    s.start();
    // The receiver answers only at 19200 baud (a pseudo-terminal carries any speed).
    int keysTried = 0;
    // Every pause goes through this hook. The 1000 ms ones are the listening pauses of the search,
    // taken while the search flag is set and keys are refused.
    platform.onWait = [&](int ms) {
        if (ms != 1000)
            return;
        EXPECT_TRUE(s.searchRunning());
        EXPECT_EQ(s.keyDown('3'), ReceiverSetup::Key::Ignored) << "keys do nothing while searching";
        s.arrow(ReceiverSetup::RowPort, +1);
        EXPECT_EQ(s.portName(), "COM7") << "nor do the port arrows";
        ++keysTried;
        // Sends a sentence only while COM7 is at 19200, so only that attempt hears an answer.
        if (s.portName() == "COM7" && s.speed() == 19200) {
            line.send(nmea("GPGGA,1,2,3"));
            QThread::msleep(200); // let the line carry it
        }
    };
    // The search runs to its end inside this key press.
    EXPECT_EQ(s.keyDown('F'), ReceiverSetup::Key::Handled);
    EXPECT_FALSE(s.searchRunning());
    // Three listening pauses are made at COM7: at 4800, 9600 and 19200.
    EXPECT_EQ(keysTried, 3);
    EXPECT_EQ(s.selectedRow(), 0);
    EXPECT_EQ(s.portName(), "COM7");
    EXPECT_EQ(s.speed(), 19200);
    EXPECT_EQ(s.portPanel(), PanelColour::Green);
    EXPECT_EQ(setting("CommPort", "Port"), "COM7");
    EXPECT_EQ(setting("CommPort", "BaudRate"), "19200");
    // The log shows COM5 and COM6 failing and COM7 opening first at the stored 9600, then at each
    // speed tried. It records no attempt at COM4, the stored port.
    EXPECT_EQ(logLines(), (QStringList{missing(5, 9600), missing(6, 9600), logged("COM7", 9600),
                                       logged("COM7", 4800), logged("COM7", 9600), logged("COM7", 19200)}));
}

TEST_F(GpsSetup, SearchWithoutAnswerTriesTwentyNinePortsAndClearsTheFlag)
{
    settings("[CommPort]\r\nPort=COM4\r\nBaudRate=9600\r\n", 7);
    ReceiverSetup s;
    s.start();
    // Two bytes are sent, too few to be taken for a sentence at any speed.
    line.send("$G"); // too short to count as NMEA
    platform.onWait = [&](int ms) {
        // Sleeps during the 4800 listening pause, which gives the two bytes time to arrive on the
        // line.
        if (ms == 1000 && s.speed() == 4800)
            QThread::msleep(100);
    };
    // Starting after COM4, the search tries COM5 to COM29 and then COM1 to COM4. That makes 29
    // ports and leaves COM4 applied. Only COM7 opens, and it is tried at six speeds.
    EXPECT_FALSE(s.searchPorts());
    EXPECT_FALSE(s.searchRunning());
    EXPECT_EQ(waitsOf(1000), 6) << "one listening pause per speed of the one port that opened";
    EXPECT_EQ(s.portName(), "COM4") << "the last port tried stays applied";
    EXPECT_EQ(logLines().size(), 29 + 6);
    EXPECT_EQ(s.keyDown(kv::VK_ESCAPE), ReceiverSetup::Key::Close);
}

TEST_F(GpsSetup, MonitorTickTakesAWholeBurstButABoundedRead)
{
    settings("[CommPort]\r\nPort=COM3\r\n");
    ReceiverSetup s;
    s.start();
    ASSERT_TRUE(s.applyPort(std::nullopt, 0));
    // A tick that finds nothing to read ends without changing the tables.
    s.onMonitorTick();
    EXPECT_EQ(s.monitor().gps().count, 0) << "nothing came: the tick ends";

    // A USB receiver's second, kilobytes at once: one tick handles it all.
    QByteArray second = nmea("GPGSV,1,1,01,07,45,120,40");
    // Grows the burst past 4000 bytes so that its GPS and GLONASS sentences sit at opposite ends.
    while (second.size() < 4000)
        second += nmea("GNVTG,45.00,T,,M,6.500,N,12.038,K,A");
    line.send(second + nmea("GLGSV,1,1,01,71,60,10,29"));
    QThread::msleep(100); // everything on the near side
    s.onMonitorTick();
    EXPECT_EQ(s.monitor().gps().count, 1);
    EXPECT_EQ(s.monitor().glonass().count, 1);

    // One read stays bounded: what lies beyond it comes with the next tick.
    const QByteArray first = nmea("GPGSV,1,1,02,07,45,120,40,08,30,200,33");
    // The first sentence plus this filler fill exactly kReadBytes, so the GLONASS sentence can
    // only come with a later read.
    const QByteArray filler(SatelliteMonitor::kReadBytes - first.size(), '\n');
    line.send(first + filler + nmea("GLGSV,1,1,01,70,60,10,28"));
    QThread::msleep(100);
    s.onMonitorTick();
    EXPECT_EQ(s.monitor().gps().count, 2);
    // Still 29, the value from the earlier burst.
    EXPECT_EQ(s.monitor().glonassBars()[0].length, 29) << "the GLONASS sentence lies beyond the first read";
    ASSERT_TRUE(tickUntil(s, [&] { return s.monitor().glonassBars()[0].length == 28; }));

    // Reopening empties the bars but keeps the tables.
    s.stepSpeed(+1);
    EXPECT_EQ(s.monitor().glonassBars()[0].length, 0);
    EXPECT_EQ(s.monitor().glonass().count, 1);
}

TEST_F(GpsSetup, MalformedGsvIsReportedOnce)
{
    settings("[CommPort]\r\nPort=COM3\r\n");
    ReceiverSetup s;
    s.start();
    ASSERT_TRUE(s.applyPort(std::nullopt, 0));
    // "12o" is not a number, so the GSV sentence is malformed. It is reported once through the
    // platform.
    line.send(nmea("GPGSV,1,1,01,07,45,12o,40"));
    ASSERT_TRUE(tickUntil(s, [&] { return !platform.errors.empty(); }));
    ASSERT_EQ(platform.errors.size(), 1u);
    EXPECT_TRUE(platform.errors[0].contains("$GPGSV"));
    s.onMonitorTick();
    EXPECT_EQ(platform.errors.size(), 1u);
}

TEST_F(GpsSetup, TerminalKeyShowsRawBytesInGnssMode)
{
    settings("[CommPort]\r\nPort=COM3\r\n");
    ReceiverSetup s;
    s.start();
    ASSERT_TRUE(s.applyPort(std::nullopt, 0));
    // Key 'C' toggles the terminal. In the default GNSS mode it shows the raw bytes read.
    s.keyDown('C');
    EXPECT_TRUE(s.terminalVisible());
    line.send(kGga);
    ASSERT_TRUE(tickUntil(s, [&] { return s.terminal().text().size() >= kGga.size(); }));
    EXPECT_EQ(s.terminal().text(), QString::fromLatin1(kGga));
    s.keyDown('C');
    EXPECT_FALSE(s.terminalVisible());
    s.keyDown('C');
    EXPECT_TRUE(s.terminal().text().isEmpty()) << "shown again: emptied";
}

TEST_F(GpsSetup, ReportTicksInRtkMode)
{
    const QString dir = install.path();
    kv::test::HttpRecorder server(dir + "/requests.jsonl");
    ASSERT_GT(server.port(), 0);
    settings("[CommPort]\r\nPort=COM3\r\n[GPS]\r\nMODE=1\r\n[Server]\r\nUrl=" + server.baseUrl()
             + "\r\n[Install]\r\nVal=abc\r\nNum=42\r\n");
    ReceiverSetup s;
    s.start();
    // A stored MODE=1 starts the report timer during start(). The report address is the base URL
    // followed by "/trek_addRtk.php".
    EXPECT_TRUE(s.tPOST.isActive()) << "stored mode RTK starts the report";
    EXPECT_EQ(s.reportUrl(), server.baseUrl() + "/trek_addRtk.php");

    s.onReportTick();
    EXPECT_EQ(s.terminal().text(), report::noSignal) << "the port is not open yet";
    EXPECT_EQ(s.modePanel(), PanelColour::Silver);

    ASSERT_TRUE(s.applyPort(std::nullopt, 0));
    s.onReportTick();
    EXPECT_EQ(s.terminal().text(), report::noFix);

    line.send(nmea("GPGSV,1,1,01,07,45,120,40") + kRmc + kGga);
    // Waits until the monitor has passed the GSV sentence on to the report, so the posted summary
    // is the fed one.
    ASSERT_TRUE(tickUntil(s, [&] { return s.report().gpsSummary() == "$GPGSV,7,45,120,40,*01;"; }));
    s.onReportTick();
    EXPECT_EQ(s.modePanel(), PanelColour::Green);
    EXPECT_TRUE(s.terminal().text().endsWith(report::sent));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto parts = kv::gps::test::multipartParts(requests[0].header("Content-Type"), requests[0].body);
    ASSERT_EQ(parts.size(), 9u);
    // The first two parts come from Val and Num in the [Install] section. Part 7 is the GPS
    // summary.
    EXPECT_EQ(parts[0].value, "abc");
    EXPECT_EQ(parts[1].value, "42");
    EXPECT_EQ(parts[7].value, "$GPGSV,7,45,120,40,*01;");

    // Leaving RTK stops the report and paints the row silver.
    s.stepMode(-1);
    EXPECT_FALSE(s.tPOST.isActive());
    EXPECT_EQ(s.modePanel(), PanelColour::Silver);

    // A base address written with a trailing "/" gives the same request line.
    settings("[CommPort]\r\nPort=COM3\r\n[Server]\r\nUrl=" + server.baseUrl() + "//\r\n");
    ReceiverSetup slashed;
    slashed.start();
    EXPECT_EQ(slashed.reportUrl(), server.baseUrl() + "/trek_addRtk.php");
}

TEST_F(GpsSetup, AReportReachesAnHttpsServerOnlyWhenTheUnitTrustsItsAuthority)
{
    kv::test::TlsFiles tls;
    ASSERT_TRUE(tls.ok()) << tls.error().toStdString();
    for (const bool trusted : {true, false}) {
        SCOPED_TRACE(trusted ? "the farm's authority" : "another authority");
        kv::test::HttpRecorder server(install.path() + (trusted ? "/trusted.jsonl" : "/other.jsonl"),
                                      {"--tls-cert", tls.serverCert(), "--tls-key", tls.serverKey()});
        ASSERT_GT(server.port(), 0);
        // The server's certificate is checked against the authority named by CaFile. With the
        // other authority the request never reaches the recorder and the row turns red.
        settings("[CommPort]\r\nPort=COM3\r\n[GPS]\r\nMODE=1\r\n[Server]\r\nUrl=https://127.0.0.1:" + QByteArray::number(server.port())
                 + "\r\nCaFile=" + QFile::encodeName(trusted ? tls.caCert() : tls.otherCaCert()) + "\r\n[Install]\r\nVal=abc\r\nNum=42\r\n");
        ReceiverSetup s;
        s.start();
        ASSERT_TRUE(s.applyPort(std::nullopt, 0));
        line.send(kRmc + kGga);
        ASSERT_TRUE(tickUntil(s, [&] { return s.report().status() == "A"; }));
        s.onReportTick();
        EXPECT_EQ(s.modePanel(), trusted ? PanelColour::Green : PanelColour::Red) << s.terminal().text().toStdString();
        EXPECT_EQ(server.requests().size(), trusted ? 1u : 0u);
    }
}

TEST_F(GpsSetup, AReportThatFailsNamesWhyOnTheTerminalAndOnceInTheLog)
{
    const QString dir = install.path();
    QByteArray base;
    QStringList reportLines;
    // Keeps only the log lines that are not about opening a port.
    auto reportLog = [&] {
        QStringList out;
        for (const QString& l : logLines())
            if (!l.startsWith("\"Установлен ПОРТ"))
                out << l;
        return out;
    };
    ReceiverSetup s;
    {
        kv::test::HttpRecorder server(dir + "/requests.jsonl",
                                      {"--status", "301", "--location", "https://elsewhere.example/trek_addRtk.php"});
        ASSERT_GT(server.port(), 0);
        base = server.baseUrl();
        settings("[CommPort]\r\nPort=COM3\r\n[GPS]\r\nMODE=1\r\n[Server]\r\nUrl=" + base + "\r\n");
        s.start();
        ASSERT_TRUE(s.applyPort(std::nullopt, 0));
        line.send(kRmc + kGga);
        ASSERT_TRUE(tickUntil(s, [&] { return s.report().status() == "A"; }));

        // A 301 answer: the terminal ends with the failed message and the detail. The log gets one
        // line naming the address and the detail.
        s.onReportTick();
        EXPECT_EQ(s.modePanel(), PanelColour::Red);
        const QString detail = QStringLiteral("HTTP/1.1 301 -> https://elsewhere.example/trek_addRtk.php");
        EXPECT_TRUE(s.terminal().text().endsWith(report::failed + "\r\n" + detail)) << s.terminal().text().toStdString();
        reportLines = reportLog();
        ASSERT_EQ(reportLines.size(), 1);
        EXPECT_EQ(reportLines[0], "\"Ошибка отправки сообщения: " + QString::fromLatin1(base) + "/trek_addRtk.php: "
                                      + detail + "\";");

        // The server stays moved: the terminal says so every second, the log once.
        s.onReportTick();
        s.onReportTick();
        EXPECT_TRUE(s.terminal().text().endsWith(detail));
        EXPECT_EQ(reportLog().size(), 1);
        EXPECT_EQ(server.requests().size(), 3u);
    }
    // Another fault is a new line.
    s.onReportTick();
    EXPECT_EQ(s.modePanel(), PanelColour::Red);
    reportLines = reportLog();
    ASSERT_EQ(reportLines.size(), 2);
    EXPECT_TRUE(reportLines[1].startsWith("\"Ошибка отправки сообщения: " + QString::fromLatin1(base) + "/trek_addRtk.php: "));
    EXPECT_FALSE(reportLines[1].contains("301"));
}

TEST_F(GpsSetup, DefaultsOfTheReportAndAWriteRefusedEndsTheStepQuietly)
{
    install.write("gps.ini", kCatalogue);
    // A directory named Settings.ini makes the settings file impossible to write.
    QDir(install.path()).mkdir("Settings.ini"); // nothing can be written there
    ReceiverSetup s;
    s.start();
    // With no readable settings, the defaults apply: a localhost address, COM4 at 4800, rate 1,
    // GNSS.
    EXPECT_EQ(s.reportUrl(), "http://localhost/trek_addRtk.php");
    EXPECT_EQ(s.portName(), "COM4");
    EXPECT_EQ(s.speed(), 4800);
    EXPECT_EQ(s.rateLabel(), "1");
    EXPECT_EQ(s.mode(), ModeGnss);
    // The new name is shown, but the refused write ends the step before the port opens or a log
    // line is written.
    EXPECT_NO_THROW(EXPECT_FALSE(s.applyPort(QStringLiteral("COM5"), 9600)));
    EXPECT_EQ(s.portName(), "COM5");
    EXPECT_EQ(s.portPanel(), PanelColour::Silver) << "ended at the refused write, before the opening";
    EXPECT_TRUE(logLines().isEmpty());
}

TEST_F(GpsSetup, ShutdownReleasesThePort)
{
    settings("[CommPort]\r\nPort=COM3\r\n[GPS]\r\nMODE=1\r\n");
    ReceiverSetup s;
    s.start();
    ASSERT_TRUE(s.applyPort(std::nullopt, 0));
    line.send(nmea("GPGSV,1,1,01,07,45,120,40"));
    ASSERT_TRUE(tickUntil(s, [&] { return s.monitor().gpsBars()[0].length == 40; }));
    // Stops both timers, clears the bars and closes the port, so the device can be opened again
    // below.
    s.shutdown();
    EXPECT_FALSE(s.Timer1.isActive());
    EXPECT_FALSE(s.tPOST.isActive());
    EXPECT_EQ(s.monitor().gpsBars()[0].length, 0);
    kv::SerialPort next;
    EXPECT_TRUE(next.open(line.nearDevice(), 4800)) << "another program can take the port";
}

TEST_F(GpsSetup, AReceiverPulledOutIsLetGoAndTakenBackUnderItsName)
{
    settings("[CommPort]\r\nPort=COM3\r\n[GPS]\r\nCURRENT=1\r\nFREQ=10\r\n");
    ReceiverSetup s;
    s.start();
    s.onSetPortTick();
    ASSERT_TRUE(s.portOpen());
    EXPECT_TRUE(line.heard().startsWith("$PRATE,10\r\n"));
    line.send(nmea("GPGSV,1,1,01,07,45,120,40"));
    ASSERT_TRUE(tickUntil(s, [&] { return s.monitor().gpsBars()[0].length == 40; }));
    // The log size before the receiver is pulled out.
    const qsizetype logged = logLines().size();

    // Removes the near device so the next read fails.
    line.unplug();
    // The lost line stops the monitor, starts the reopen timer, turns the row red, clears the bars
    // and logs the loss once.
    ASSERT_TRUE(tickUntil(s, [&] { return !s.portOpen(); }));
    EXPECT_FALSE(s.Timer1.isActive()) << "a line that is gone is not read";
    EXPECT_TRUE(s.tReopen.isActive());
    EXPECT_EQ(s.tReopen.interval(), ReceiverSetup::kReopenMs);
    EXPECT_EQ(s.portPanel(), PanelColour::Red);
    EXPECT_EQ(s.monitor().gpsBars()[0].length, 0);
    ASSERT_EQ(logLines().size(), logged + 1);
    EXPECT_TRUE(logLines().last().startsWith("\"Связь с приемником GNSS потеряна: ПОРТ: COM3: ")) << logLines().last().toStdString();

    // Looked for while it is away: nothing new in the log.
    s.onReopenTick();
    EXPECT_FALSE(s.portOpen());
    EXPECT_EQ(logLines().size(), logged + 1);

    ASSERT_TRUE(line.plugBack());
    // On return, the port reopens at the stored speed, 4800 here since none is set. The monitor
    // restarts, the reopen timer stops, and the catalogue commands are sent again.
    s.onReopenTick();
    ASSERT_TRUE(s.portOpen());
    EXPECT_TRUE(s.Timer1.isActive());
    EXPECT_FALSE(s.tReopen.isActive());
    EXPECT_EQ(s.portPanel(), PanelColour::Green);
    EXPECT_EQ(logLines().last(), "\"Приемник GNSS подключен: ПОРТ: COM3 СКОРОСТЬ: 4800\";");
    // It is set up again, and the monitor shows what it sends.
    EXPECT_TRUE(line.heard().startsWith("$PRATE,10\r\n"));
    line.send(nmea("GPGSV,1,1,01,07,45,120,38"));
    EXPECT_TRUE(tickUntil(s, [&] { return s.monitor().gpsBars()[0].length == 38; }));
}

TEST_F(GpsSetup, AReceiverPluggedInAfterTheScreenOpenedIsFound)
{
    settings("[CommPort]\r\nPort=COM3\r\n");
    // Removed before the first opening, so that opening fails and starts the reopen timer.
    line.unplug();
    ReceiverSetup s;
    s.start();
    s.onSetPortTick();
    EXPECT_FALSE(s.portOpen());
    EXPECT_TRUE(s.tReopen.isActive());
    ASSERT_TRUE(line.plugBack());
    s.onReopenTick();
    ASSERT_TRUE(s.portOpen());
    EXPECT_TRUE(s.Timer1.isActive());
    // A name that leads to no serial line is a setting to change, not a
    // receiver to wait for.
    kv::IniFile(install.file("Settings.ini")).writeString(u"Ports", u"COM3", install.file("Settings.ini"));
    s.applyPort(std::nullopt, 0);
    EXPECT_FALSE(s.portOpen());
    EXPECT_FALSE(s.tReopen.isActive());
}
