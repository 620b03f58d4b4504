// The launcher: the field and receiver lines, the keys, one program at a
// time (real processes in a scratch installation folder) and its return,
// and the switching off, which the fake platform records instead of running.
#include "support/FakePlatform.h"
#include "support/TempDir.h"

#include "panel/core/PanelSettings.h"
#include "panel/core/PanelStatus.h"
#include "panel/core/ProgramRunner.h"
#include "panel/ui/TfmPanel.h"

#include "common/Cp1251.h"

#include <QFile>
#include <QTemporaryDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using kv::panel::TfmPanel;

namespace {

class PanelTest : public ::testing::Test {
protected:
    PanelTest() { fake.programDir = programs.path(); }
    // The text is converted to CP1251 before it is written, so Cyrillic names such as the field
    // names below reach the panel in the encoding that logLines also decodes.
    void writeIni(const QString& rel, const QString& text) { install.write(rel, kv::toCp1251(text)); }
    // A stand-in program in the suite's program folder: records that it ran
    // in its working directory and ends when the test creates the file
    // "<name>.end" there.
    void program(const QString& name) { executable(programs.filePath(name), name, "suite"); }
    // The script's output files are named without a folder, so they land in whatever working
    // directory the runner gives it; the tests look for them in the installation folder. A failing
    // ASSERT_TRUE here returns only from this helper, not from the test.
    static void executable(const QString& path, const QString& name, const char* who)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // With name kvHelp and who "suite", the script writes "suite" to kvHelp.who and the output
        // of pwd to kvHelp.ran. It then polls every 0.01 s until kvHelp.end exists. %1 takes the
        // name and %2 the who string.
        f.write(QStringLiteral("#!/bin/sh\necho %2 > %1.who\npwd > %1.ran\nwhile [ ! -e %1.end ]; do sleep 0.01; done\n").arg(name, QLatin1String(who)).toUtf8());
        f.close();
        // The owner's execute bit is added to whatever permissions the new file has. A file
        // without it does not start, as AMissingOrBrokenProgramDoesNotStart shows.
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
    }
    // The click goes to the panel widget itself, so it does not depend on which window has the
    // focus.
    void key(TfmPanel& w, Qt::Key k) { QTest::keyClick(&w, k); }
    QStringList logLines() const
    {
        // The log is CP1251 with CRLF line ends. Empty pieces are dropped, so a final CRLF adds no
        // empty line and last() is the newest entry.
        return kv::fromCp1251(install.read(QStringLiteral("logFile.txt"))).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }

    // The folder the panel is built on: its INI files, its log, and the working directory of the
    // programs it starts.
    kv::test::TempInstall install;
    QTemporaryDir programs;
    // It lives as long as the fixture, so a test that loops over cases must clear its recorded
    // starts between them.
    kv::test::FakePlatform fake;
};

TEST_F(PanelTest, StatusLinesFromTheInstallation)
{
    // Rows: base.ini text and Settings.ini text (null: no file), the expected field line, the
    // receiver line and receiverSet. The second row builds the receiver line from the GPS name,
    // port and baud rate. The third shows that a registry without Current and an empty Port give
    // neither line. The fourth shows that Current=0 without Count, and a port alone, are enough.
    const struct {
        const char* registry;
        const char* settings;
        const char* field;
        const char* receiver;
        bool set;
    } cases[] = {
        {nullptr, nullptr, "Поле не создано", "Приёмник не настроен", false},
        {"[Fields]\r\nCount=3\r\nCurrent=2\r\n[2]\r\nName=ПОЛЕ У РЕКИ\r\n", "[CommPort]\r\nPort=COM3\r\nBaudRate=9600\r\n[GPS]\r\nNAME=NMEA 0183, 1 Гц\r\n",
         "Поле: ПОЛЕ У РЕКИ", "Приёмник: NMEA 0183, 1 Гц, COM3, 9600", true},
        {"[Fields]\r\nCount=1\r\n[0]\r\nName=X\r\n", "[CommPort]\r\nPort=\r\nBaudRate=9600\r\n", "Поле не создано", "Приёмник не настроен", false},
        {"[Fields]\r\nCurrent=0\r\n[0]\r\nName=Поле\r\n", "[CommPort]\r\nPort=/dev/ttyUSB0\r\n", "Поле: Поле", "Приёмник: /dev/ttyUSB0", true},
        // Current as the field-work program reads it: not a number is field 0.
        {"[Fields]\r\nCurrent=x\r\n[0]\r\nName=Поле\r\n[x]\r\nName=Другое\r\n", nullptr, "Поле: Поле", "Приёмник не настроен", false},
    };
    for (const auto& c : cases) {
        // Both files are removed first, so a null entry means no file rather than the previous
        // case's file.
        QFile::remove(install.file(QStringLiteral("_base/base.ini")));
        QFile::remove(install.file(QStringLiteral("Settings.ini")));
        if (c.registry)
            writeIni(QStringLiteral("_base/base.ini"), QString::fromUtf8(c.registry));
        if (c.settings)
            writeIni(QStringLiteral("Settings.ini"), QString::fromUtf8(c.settings));
        // The status is read straight from the folder and then compared with what a panel built on
        // the same folder shows.
        const auto status = kv::panel::readPanelStatus(install.path());
        EXPECT_EQ(status.fieldText(), QString::fromUtf8(c.field));
        EXPECT_EQ(status.receiverText(), QString::fromUtf8(c.receiver));
        EXPECT_EQ(status.receiverSet, c.set);
        // A fresh panel is built after this case's files are written, so its labels must match
        // this case.
        TfmPanel w(install.path());
        EXPECT_EQ(w.fieldLabel()->text(), QString::fromUtf8(c.field));
        // Only the receiver line's colour is checked on the widget: green 0,192,0 when
        // receiverSet, red otherwise.
        EXPECT_EQ(w.receiverLabel()->palette().color(QPalette::WindowText), c.set ? QColor(0, 192, 0) : QColor(255, 0, 0));
    }
}

TEST_F(PanelTest, EscapeSwitchesOffOnlyWithShutDownAtThatMoment)
{
    // Rows: the Settings.ini text, whether Esc switches off, and the program and arguments the
    // fake must record. With ShutDown=1 and no PowerOffCommand the command is systemctl poweroff.
    // A given command is split into words, with double quotes keeping "/tmp/a b" as one argument.
    const struct {
        const char* settings;
        bool off;
        QString program;
        QStringList args;
    } cases[] = {
        {"", false, {}, {}},
        {"[Settings]\r\nShutDown=0\r\n", false, {}, {}},
        {"[Settings]\r\nShutDown=1\r\n", true, QStringLiteral("systemctl"), {QStringLiteral("poweroff")}},
        {"[Settings]\r\nShutDown=1\r\nPowerOffCommand=touch \"/tmp/a b\" c\r\n", true, QStringLiteral("touch"), {QStringLiteral("/tmp/a b"), QStringLiteral("c")}},
        {"[Settings]\r\nShutDown=true\r\n", false, {}, {}},                    // not an integer: the default
    };
    for (const auto& c : cases) {
        // The file is rewritten for each case. The empty first row still leaves a file, just with
        // no [Settings] section.
        writeIni(QStringLiteral("Settings.ini"), QString::fromUtf8(c.settings));
        // The fake outlives the cases, so its record of started programs is cleared for each one.
        fake.starts.clear();
        TfmPanel w(install.path());
        w.show();
        // kvHelp's way: the flag changes after the panel was shown, before Esc.
        key(w, Qt::Key_Escape);
        // Esc hides the panel in every row, whether or not it switches off.
        EXPECT_FALSE(w.isVisible()) << c.settings;
        EXPECT_EQ(w.switchedOff(), c.off) << c.settings;
        if (c.program.isEmpty()) {
            EXPECT_TRUE(fake.starts.empty()) << c.settings;
        } else {
            ASSERT_EQ(fake.starts.size(), 1u) << c.settings;
            EXPECT_EQ(fake.starts[0].program, c.program);
            EXPECT_EQ(fake.starts[0].args, c.args);
            // The command runs with the installation folder as its working directory.
            EXPECT_EQ(fake.starts[0].workDir, install.path());
        }
    }
}

TEST_F(PanelTest, TheFlagIsReadWhenEscapeArrivesNotAtStart)
{
    writeIni(QStringLiteral("Settings.ini"), QStringLiteral("[Settings]\r\nShutDown=1\r\n"));
    TfmPanel w(install.path());
    w.show();
    // kvHelp's key 6 clears the flag just while the launcher handles Esc.
    writeIni(QStringLiteral("Settings.ini"), QStringLiteral("[Settings]\r\nShutDown=0\r\n"));
    key(w, Qt::Key_Escape);
    EXPECT_FALSE(w.switchedOff());
    EXPECT_TRUE(fake.starts.empty());
}

TEST_F(PanelTest, PowerButtonNeedsASecondPress)
{
    // PowerOffCommand=true names the program the fake records. ShutDown=0 shows that the button
    // does not depend on that flag.
    writeIni(QStringLiteral("Settings.ini"), QStringLiteral("[Settings]\r\nShutDown=0\r\nPowerOffCommand=true\r\n"));
    TfmPanel w(install.path());
    w.show();
    // Per this test, four presses of 3 from the starting Work button reach Off.
    for (int i = 0; i < 4; ++i)
        key(w, Qt::Key_3);
    ASSERT_EQ(w.selected(), TfmPanel::Off);
    // The first 6 on Off only arms it: nothing is started and the panel stays.
    key(w, Qt::Key_6);
    EXPECT_TRUE(w.offArmed());
    EXPECT_TRUE(fake.starts.empty());
    EXPECT_TRUE(w.isVisible());
    // Selecting another button and coming back leaves Off disarmed, so the next 6 arms it again
    // rather than switching off.
    key(w, Qt::Key_2); // moving away disarms it
    key(w, Qt::Key_3);
    EXPECT_FALSE(w.offArmed());
    key(w, Qt::Key_6);
    EXPECT_TRUE(fake.starts.empty());
    // A touch: the first arms, the second switches off, whatever ShutDown says.
    QTest::mouseClick(w.button(TfmPanel::Off), Qt::LeftButton);
    key(w, Qt::Key_6);
    ASSERT_EQ(fake.starts.size(), 1u);
    EXPECT_EQ(fake.starts[0].program, QStringLiteral("true"));
    EXPECT_TRUE(w.switchedOff());
    EXPECT_FALSE(w.isVisible());
}

// Rows: the PowerOffCommand text (null: none, so the fake's run result is used) and the reason
// expected after "Выключение не удалось: ". Per the rows, the reason is a line written to stderr,
// or the last non-empty line of standard output, or the exit code. It can also say that the
// program was interrupted by a signal or was not found. A blank command and a command that does
// not answer have texts of their own.
TEST_F(PanelTest, ARefusedSwitchingOffSaysWhyOnTheLauncherAndInTheLog)
{
    // Real commands, as the launcher runs them; the last one never answers.
    const struct {
        const char* command;
        kv::ProgramRun fakeRun; // used when the command is empty
        const char* reason;
    } cases[] = {
        {"sh -c \"echo Failed to power off system via logind: Interactive authentication required. >&2; exit 1\"", {},
         "Failed to power off system via logind: Interactive authentication required."},
        {"sh -c \"printf 'first\\nlast words\\n\\n'; exit 3\"", {}, "last words"},
        {"false", {}, "false: код завершения 1"},
        {"sh -c \"kill -KILL $$\"", {}, "sh прервана"},
        // The command's words are shown as they are, never as markup.
        {"sh -c \"echo '<img src=x><b>no</b>' >&2; exit 1\"", {}, "<img src=x><b>no</b>"},
        {"kvNoSuchPowerOff now", {}, "команда не найдена: kvNoSuchPowerOff"},
        {"  ", {}, "команда выключения не задана ([Settings] PowerOffCommand)"},
        {nullptr, {true, false, false, -1, {}}, "команда не ответила за 20 с: systemctl"},
    };
    for (const auto& c : cases) {
        // Names the row in failure messages; the row without a command is called "(no answer)".
        const QString label = QString::fromUtf8(c.command ? c.command : "(no answer)");
        // Rows with a command run it for real; the row without one gets the fake's runResult
        // instead.
        fake.realRuns = c.command != nullptr;
        fake.runResult = c.fakeRun;
        // Without PowerOffCommand the default command applies, which the expected text names as
        // systemctl.
        writeIni(QStringLiteral("Settings.ini"),
                 c.command ? QStringLiteral("[Settings]\r\nShutDown=1\r\nPowerOffCommand=%1\r\n").arg(QString::fromUtf8(c.command))
                           : QStringLiteral("[Settings]\r\nShutDown=1\r\n"));
        const QString expected = QStringLiteral("Выключение не удалось: ") + QString::fromUtf8(c.reason);
        // Both ways of switching off: Esc with ShutDown, the power button twice.
        for (bool byButton : {false, true}) {
            // Each way of switching off gets a fresh panel built on the same files.
            TfmPanel w(install.path());
            w.show();
            if (byButton) {
                // The first press arms, the second switches off.
                w.press(TfmPanel::Off);
                w.press(TfmPanel::Off);
            } else {
                key(w, Qt::Key_Escape);
            }
            // switchedOff is true here although the command failed. The panel stays visible to
            // show why.
            EXPECT_TRUE(w.switchedOff()) << label.toStdString();
            EXPECT_TRUE(w.isVisible()) << "the launcher stays: " << label.toStdString();
            EXPECT_EQ(w.stateLabel()->text(), expected);
            EXPECT_TRUE(w.stateLabel()->wordWrap());
            // Plain text with word wrap, so the markup row shows its tags literally and a long
            // stderr line wraps.
            EXPECT_EQ(w.stateLabel()->textFormat(), Qt::PlainText);
            ASSERT_FALSE(logLines().isEmpty());
            // The newest log line must end with the message in quotes, followed by a semicolon.
            EXPECT_TRUE(logLines().last().endsWith(QStringLiteral(",\"%1\";").arg(expected))) << logLines().last().toStdString();
            // Nothing else of the launcher broke: a program still starts.
            program(QStringLiteral("kvGPS"));
            w.press(TfmPanel::Gps);
            EXPECT_TRUE(w.runner().running());
            install.write(QStringLiteral("kvGPS.end"), "");
            EXPECT_TRUE(QTest::qWaitFor([&] { return !w.runner().running(); }, 5000));
            // The end file is removed; otherwise the next pass's kvGPS would find it and end at
            // once.
            QFile::remove(install.file(QStringLiteral("kvGPS.end")));
        }
    }
    // The fake row runs last, so the final recorded timeout is the one the launcher passed for the
    // power-off command.
    EXPECT_EQ(fake.runTimeouts.back(), kv::panel::kPowerOffAnswerMs);
}

TEST_F(PanelTest, ADoneSwitchingOffClosesTheLauncherAndIsLogged)
{
    fake.realRuns = true;
    writeIni(QStringLiteral("Settings.ini"), QStringLiteral("[Settings]\r\nShutDown=1\r\nPowerOffCommand=true\r\n"));
    TfmPanel w(install.path());
    w.show();
    key(w, Qt::Key_Escape);
    EXPECT_TRUE(w.switchedOff());
    EXPECT_FALSE(w.isVisible());
    // The installation is fresh, so a single line means the switching-off entry is the only one
    // written.
    ASSERT_EQ(logLines().size(), 1);
    EXPECT_TRUE(logLines()[0].endsWith(QStringLiteral(",\"Выключение\";"))) << logLines()[0].toStdString();
}

TEST_F(PanelTest, KeysSelectAndClampAtTheEnds)
{
    TfmPanel w(install.path());
    w.show();
    EXPECT_EQ(w.selected(), TfmPanel::Work);
    // Key 2 on the first button stays there.
    key(w, Qt::Key_2);
    EXPECT_EQ(w.selected(), TfmPanel::Work);
    key(w, Qt::Key_5);
    key(w, Qt::Key_3);
    EXPECT_EQ(w.selected(), TfmPanel::Gps);
    key(w, Qt::Key_4);
    EXPECT_EQ(w.selected(), TfmPanel::Calendar);
    // More presses than there are buttons: the selection stops at Off, the last.
    for (int i = 0; i < 9; ++i)
        key(w, Qt::Key_3);
    EXPECT_EQ(w.selected(), TfmPanel::Off);
}

TEST_F(PanelTest, RunsOneProgramAtATimeInTheFolderAndComesBack)
{
    program(QStringLiteral("kvHelp"));
    program(QStringLiteral("kvWork"));
    TfmPanel w(install.path());
    w.show();
    // Three presses of 3 from Work reach Help.
    for (int i = 0; i < 3; ++i)
        key(w, Qt::Key_3);
    ASSERT_EQ(w.selected(), TfmPanel::Help);
    key(w, Qt::Key_6);
    ASSERT_TRUE(w.runner().running());
    EXPECT_EQ(w.runner().program(), QStringLiteral("kvHelp"));
    EXPECT_EQ(w.stateLabel()->text(), QStringLiteral("Запущено: kvHelp"));
    // While a program runs, the other buttons are disabled.
    EXPECT_FALSE(w.button(TfmPanel::Work)->isEnabled());

    // While it runs, neither a key nor a touch starts another.
    QTest::mouseClick(w.button(TfmPanel::Work), Qt::LeftButton);
    w.press(TfmPanel::Work);
    EXPECT_EQ(w.runner().program(), QStringLiteral("kvHelp"));
    // The .ran file appears once the script has run, in the installation folder; kvWork must not
    // have written its own.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(install.file(QStringLiteral("kvHelp.ran"))); }, 5000));
    EXPECT_FALSE(QFile::exists(install.file(QStringLiteral("kvWork.ran"))));
    // The .ran file holds pwd's output and a newline, which is trimmed here; it is compared with
    // the canonical installation path.
    EXPECT_EQ(install.read(QStringLiteral("kvHelp.ran")).trimmed(), QDir(install.path()).canonicalPath().toUtf8());

    // The program changed the current field; it ends; the panel is back.
    writeIni(QStringLiteral("_base/base.ini"), QStringLiteral("[Fields]\r\nCurrent=1\r\n[1]\r\nName=НОВОЕ\r\n"));
    install.write(QStringLiteral("kvHelp.end"), "");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.runner().running(); }, 5000));
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.button(TfmPanel::Work)->isEnabled());
    // The state line is cleared and the buttons are enabled again.
    EXPECT_EQ(w.stateLabel()->text(), QString());
    EXPECT_EQ(w.fieldLabel()->text(), QStringLiteral("Поле: НОВОЕ"));

    // Now the next one starts.
    w.press(TfmPanel::Work);
    EXPECT_EQ(w.runner().program(), QStringLiteral("kvWork"));
    install.write(QStringLiteral("kvWork.end"), "");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.runner().running(); }, 5000));
}

TEST_F(PanelTest, AnEscapeFromTheProgramInFrontNeverSwitchesOff)
{
    // kvHelp's key 6 clears ShutDown, sends Esc and puts the flag back; on a
    // busy unit the launcher may handle the Esc only after that.
    writeIni(QStringLiteral("Settings.ini"), QStringLiteral("[Settings]\r\nShutDown=1\r\nPowerOffCommand=true\r\n"));
    program(QStringLiteral("kvHelp"));
    TfmPanel w(install.path());
    w.show();
    w.press(TfmPanel::Help);
    ASSERT_TRUE(w.runner().running());
    // Esc while a program runs hides the panel but switches nothing off, even though ShutDown=1
    // and a command are set.
    key(w, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.switchedOff());
    EXPECT_TRUE(fake.starts.empty());
    // kvHelp goes on to start the synchronisation.
    EXPECT_TRUE(w.runner().running());
    install.write(QStringLiteral("kvHelp.end"), "");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.runner().running(); }, 5000));
}

TEST_F(PanelTest, AMissingOrBrokenProgramDoesNotStart)
{
    // TempInstall::write gives no execute bit, so this file exists but cannot run.
    install.write(QStringLiteral("kvNotExecutable"), "#!/bin/sh\n");
    // A runner used on its own, without a panel.
    kv::panel::ProgramRunner runner(install.path());
    EXPECT_FALSE(runner.start(QStringLiteral("kvNoSuchProgram")));
    EXPECT_FALSE(runner.start(QStringLiteral("kvNotExecutable")));
    // After two refused starts, nothing is running.
    EXPECT_FALSE(runner.running());
}

} // namespace
