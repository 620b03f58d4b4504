// The control screen against a real serial line (a socat pseudo-terminal
// pair): the exact bytes the turret receives for the pad, the arrows, fire
// and the terminal, and what happens without a port.
#include "turret/ui/PanelButton.h"
#include "turret/ui/TfrmControl.h"

#include "common/SerialPort.h"

#include "support/FakePlatform.h"
#include "support/Socat.h"
#include "support/TempDir.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

using namespace kv::turret;

namespace {

// These are the zero-step stop commands for each axis, as they appear on the line.
const QString kStopH = QStringLiteral("$TURN_H,STEP,0,0,0;");
const QString kStopV = QStringLiteral("$TURN_V,STEP,0,0,0;");

// A socat pseudo-terminal pair joins the screen to the test. The screen is given end a as its port
// name, and the test opens end b at 9600 as the turret.
class ControlScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(socat.ready()) << "socat";
        TurretSettings s;
        s.accessCode = QStringLiteral("58617");
        s.frameFile = install.file(QStringLiteral("cam.bmp"));
        screen = std::make_unique<TfrmControl>(s);
        screen->show();
        ASSERT_TRUE(turret.open(socat.b(), 9600));
        screen->portList()->setEditText(socat.a());
    }

    // What the turret's end of the line has received, waiting for up to
    // `expected` bytes (a short real wait: the bytes cross a pty).
    QByteArray received(qsizetype expected)
    {
        QByteArray got;
        // Reads stop on an empty 500 ms read, so a short result reaches the comparison and shows
        // what did arrive.
        while (got.size() < expected) {
            const QByteArray part = turret.read(4096, 500);
            if (part.isEmpty())
                break;
            got += part;
        }
        return got;
    }
    // A short 100 ms read shows that no further bytes were sent.
    QByteArray nothingMore() { return turret.read(4096, 100); }

    QStringList listed() const
    {
        QStringList lines;
        for (int i = 0; i < screen->terminal()->count(); ++i)
            lines << screen->terminal()->item(i)->text();
        return lines;
    }

    kv::test::TempInstall install;
    kv::test::FakePlatform fake;
    kv::test::SocatPair socat{install.path()};
    kv::SerialPort turret;
    std::unique_ptr<TfrmControl> screen;
};

// The commands are joined with no separator, as they cross the line back to back.
QByteArray bytes(const QStringList& commands)
{
    return commands.join(QString()).toLatin1();
}

} // namespace

TEST_F(ControlScreen, PressFortyFivePixelsRightStopsHThenTurnsVOneStep)
{
    auto* pad = screen->findChild<QWidget*>(QStringLiteral("iCursor"));
    ASSERT_NE(pad, nullptr);
    QTest::mousePress(pad, Qt::LeftButton, Qt::NoModifier, QPoint(125, 80));
    const QByteArray expected = bytes({kStopH, QStringLiteral("$TURN_V,STEP,1,1,0;")});
    EXPECT_EQ(received(expected.size()), expected);
    // fake.waits holds the single 100 ms wait planned before the H stop. The V command has no
    // wait.
    EXPECT_EQ(fake.waits, std::vector<int>{100}) << "100 ms before the H stop";
    // After a press, both the Debug and Terminal buttons show the offsets as "x / y".
    EXPECT_EQ(screen->menuButton(TfrmControl::Debug)->text(), QStringLiteral("45 / 0"));
    EXPECT_EQ(screen->menuButton(TfrmControl::Terminal)->text(), QStringLiteral("45 / 0"));
    // The terminal list starts with its header line, and each sent command is listed with a
    // leading space.
    EXPECT_EQ(listed(), (QStringList{QStringLiteral(" ----- ТЕРМИНАЛ -----"), QLatin1Char(' ') + kStopH,
                                     QStringLiteral(" $TURN_V,STEP,1,1,0;")}));
}

TEST_F(ControlScreen, PressSeventyAboveIsClampedAndTheReleaseSendsFourStops)
{
    screen->pressPad({80, 10});
    QByteArray expected = bytes({QStringLiteral("$TURN_H,STEP,2,100,1;"), kStopV});
    EXPECT_EQ(received(expected.size()), expected);
    // The Debug readout shows the measured offset, while the Terminal readout shows the clamped
    // one.
    EXPECT_EQ(screen->menuButton(TfrmControl::Debug)->text(), QStringLiteral("0 / -70")) << "as measured";
    EXPECT_EQ(screen->menuButton(TfrmControl::Terminal)->text(), QStringLiteral("0 / -50")) << "clamped";

    fake.waits.clear();
    auto* pad = screen->findChild<QWidget*>(QStringLiteral("iCursor"));
    // Releasing with the right button still releases the pad.
    QTest::mouseRelease(pad, Qt::RightButton, Qt::NoModifier, QPoint(80, 10)); // any button releases
    expected = bytes({kStopH, kStopV, kStopH, kStopV});
    EXPECT_EQ(received(expected.size()), expected);
    // Each of the four stops waits 100 ms.
    EXPECT_EQ(fake.waits, (std::vector<int>{100, 100, 100, 100}));
    EXPECT_TRUE(nothingMore().isEmpty());
}

TEST_F(ControlScreen, PressAndReleaseAtTheCentreSendNothing)
{
    screen->pressPad({80, 80});
    screen->releasePad();
    EXPECT_TRUE(nothingMore().isEmpty());
    EXPECT_EQ(screen->terminal()->count(), 1);
    // A press at the centre plans no commands, so the port is never opened and the list keeps only
    // its header.
    EXPECT_FALSE(screen->link().isOpen()) << "nothing needed the line";
}

TEST_F(ControlScreen, ArrowsSendTheSlidersValues)
{
    // With the sliders at their defaults, the command has speed 2 and 100 steps.
    QTest::mouseClick(screen->findChild<QPushButton*>(QStringLiteral("bLeft")), Qt::LeftButton);
    QByteArray expected("$TURN_V,STEP,2,100,1;");
    EXPECT_EQ(received(expected.size()), expected);

    screen->speedSlider()->setValue(7);
    screen->stepSlider()->setValue(3000);
    // The labels follow the slider values.
    EXPECT_EQ(screen->speedLabel()->text(), QStringLiteral("Скорость поворота (7):"));
    EXPECT_EQ(screen->stepLabel()->text(), QStringLiteral("Количество шагов (3000):"));
    for (const char* name : {"bRight", "bUp", "bDown"})
        screen->findChild<QPushButton*>(QString::fromLatin1(name))->click();
    expected = "$TURN_V,STEP,7,3000,0;$TURN_H,STEP,7,3000,0;$TURN_H,STEP,7,3000,1;";
    EXPECT_EQ(received(expected.size()), expected);
    // Unlike the pad, arrow commands go out without a wait.
    EXPECT_TRUE(fake.waits.empty()) << "arrows do not wait";
}

TEST_F(ControlScreen, KeyFieldShowsTheKeyCodeAndArrowKeysPressTheArrows)
{
    screen->chooseMenu(TfrmControl::Debug);
    QLineEdit* eKey = screen->keyField();
    QTest::keyClick(eKey, Qt::Key_A);
    // The A key shows its code, 65, and sends nothing.
    EXPECT_EQ(eKey->text(), QStringLiteral("65"));
    EXPECT_TRUE(nothingMore().isEmpty());
    QTest::keyClick(eKey, Qt::Key_Down);
    // The Down key shows 40 and presses the Down arrow, which sends TURN_H with direction 1.
    EXPECT_EQ(eKey->text(), QStringLiteral("40"));
    const QByteArray expected("$TURN_H,STEP,2,100,1;");
    EXPECT_EQ(received(expected.size()), expected);
}

TEST_F(ControlScreen, FireFlashesRedWhileTheCommandGoesOut)
{
    PanelButton* fire = screen->fireButton();
    QColor during;
    // onWait records the fire button's colour during the 100 ms wait.
    fake.onWait = [&](int) { during = fire->colour(); };
    QTest::mouseClick(fire, Qt::LeftButton);
    const QByteArray expected("$TURN_H,FIRE,100;");
    EXPECT_EQ(received(expected.size()), expected);
    EXPECT_EQ(fake.waits, std::vector<int>{100});
    EXPECT_EQ(during, QColor(Qt::red));
    // After sending, the button returns to light red.
    EXPECT_EQ(fire->colour(), QColor(255, 128, 128));
    EXPECT_GE(fake.eventRuns, 1) << "the red button is painted before the wait";
}

TEST_F(ControlScreen, TerminalSendsTheTextExactlyAsTyped)
{
    // bPortSend sends the terminal's preset text.
    screen->findChild<QPushButton*>(QStringLiteral("bPortSend"))->click();
    QByteArray expected("$TURN_V,STEP,5,100,1;");
    EXPECT_EQ(received(expected.size()), expected);

    screen->terminalEdit()->setText(QStringLiteral(" $PING,1 "));
    screen->sendTerminal();
    expected = " $PING,1 "; // no ";" added, nothing trimmed
    EXPECT_EQ(received(expected.size()), expected);
    // The list shows the text behind the usual leading space, so it starts with two spaces.
    EXPECT_EQ(listed().last(), QStringLiteral("  $PING,1 "));
}

TEST_F(ControlScreen, WithoutAPortTheFirstCommandIsReportedAndNotListed)
{
    // With an empty port name, the first command is reported once, is not listed, and leaves the
    // link closed.
    screen->portList()->setEditText(QString());
    screen->arrowClicked(Arrow::Left);
    ASSERT_EQ(fake.errors.size(), 1u);
    EXPECT_EQ(screen->terminal()->count(), 1);
    EXPECT_FALSE(screen->link().isOpen());

    screen->portList()->setEditText(install.file(QStringLiteral("no-such-tty")));
    screen->pressPad({125, 80});
    // The failed H stop ends the pad's plan, so the V command is not tried and only one more error
    // appears.
    ASSERT_EQ(fake.errors.size(), 2u) << "the pad stops at its first failed command";
    EXPECT_TRUE(fake.errors[1].contains(QStringLiteral("no-such-tty"))) << fake.errors[1].toStdString();
    EXPECT_EQ(screen->terminal()->count(), 1);

    // The pad's offsets were not sent, so pressing there again tries again once a port exists.
    screen->portList()->setEditText(socat.a());
    screen->pressPad({125, 80});
    const QByteArray expected = bytes({kStopH, QStringLiteral("$TURN_V,STEP,1,1,0;")});
    EXPECT_EQ(received(expected.size()), expected);
}

// The screen opens on the Settings page, whose button is green.
TEST_F(ControlScreen, MenuChoiceRecoloursTheBarAndTheMovementPageOpensThePort)
{
    EXPECT_EQ(screen->page(), TfrmControl::Settings);
    EXPECT_EQ(screen->menuButton(TfrmControl::Settings)->colour(), QColor(128, 255, 128));
    screen->pressPad({125, 80});
    // 38 bytes are the 19-byte H stop plus the 19-byte V command.
    received(38);
    screen->closePort();
    ASSERT_FALSE(screen->link().isOpen());

    QTest::mouseClick(screen->menuButton(TfrmControl::Movement), Qt::LeftButton);
    EXPECT_EQ(screen->page(), TfrmControl::Movement);
    // Choosing Movement reopens the port, starts the camera, turns the other buttons grey and
    // restores the readouts' captions.
    EXPECT_TRUE(screen->link().isOpen());
    EXPECT_TRUE(screen->cameraRunning());
    EXPECT_EQ(screen->menuButton(TfrmControl::Settings)->colour(), QColor(192, 192, 192));
    EXPECT_EQ(screen->menuButton(TfrmControl::Movement)->colour(), QColor(128, 255, 128));
    EXPECT_EQ(screen->menuButton(TfrmControl::Debug)->text(), QStringLiteral("ОТЛАДКА")) << "readouts get their captions back";
    // Those offsets were marked sent, so reopening the port sends nothing again.
    EXPECT_TRUE(nothingMore().isEmpty()) << "the pad's offsets were already sent";

    screen->chooseMenu(TfrmControl::Terminal);
    EXPECT_FALSE(screen->cameraRunning()) << "any menu choice stops the camera";
    EXPECT_TRUE(fake.errors.empty());
}

TEST_F(ControlScreen, ClosingStopsTheCameraClosesThePortAndTellsTheOwner)
{
    bool closed = false;
    // onClosed is how the owner learns that the screen closed.
    screen->onClosed = [&] { closed = true; };
    screen->chooseMenu(TfrmControl::Movement);
    ASSERT_TRUE(screen->link().isOpen());
    screen->close();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(screen->link().isOpen());
    EXPECT_FALSE(screen->cameraRunning());
    // Opening end a again shows that close() released the port.
    kv::SerialPort again;
    EXPECT_TRUE(again.open(socat.a(), 9600)) << "the line is free for others";
}
