// The launcher on an X display without a window manager, as in the cab: the
// program it starts gets the keys as soon as its window shows, and the
// launcher gets them back when the program ends. Real processes, real key
// presses (XTest), and nobody gives any window the focus by hand.
#include "support/TempDir.h"
#include "support/XKeyboard.h"

#include "common/Cp1251.h"
#include "common/IniFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

using kv::test::XKeyboard;

namespace {

// The launcher's program now, if any (its only child).
qint64 childOf(qint64 pid)
{
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (!children.open(QIODevice::ReadOnly))
        return 0;
    return children.readAll().trimmed().split(' ').value(0).toLongLong();
}

bool waitFor(const std::function<bool()>& done, int ms = 15000)
{
    return XKeyboard::waitFor(done, ms); // a guard against a hang, not a timing
}

} // namespace

TEST(PanelOnX11, TheProgramInFrontGetsTheKeysAndTheLauncherGetsThemBack)
{
    XKeyboard keyboard;
    ASSERT_TRUE(keyboard.open()) << "no X display (run through with_xvfb.sh)";
    const auto keys = keyboard.usKeycodes({"1", "3", "6", "Escape"});
    const unsigned k1 = keys[0], k3 = keys[1], k6 = keys[2], kEsc = keys[3];
    ASSERT_TRUE(k1 && k3 && k6 && kEsc);

    kv::test::TempInstall install;
    install.write(QStringLiteral("Settings.ini"),
                  "[Settings]\r\nShutDown=0\r\nPowerOffCommand=touch switched-off\r\n");
    QProcess panel;
    panel.setWorkingDirectory(install.path());
    panel.setProcessChannelMode(QProcess::ForwardedChannels);
    panel.start(QStringLiteral(KV_BIN_DIR "/kvPanel"), {});
    ASSERT_TRUE(panel.waitForStarted());
    unsigned long launcher = 0;
    ASSERT_TRUE(waitFor([&] { return (launcher = keyboard.findWindow("TfmPanel")) != 0; }));
    ASSERT_TRUE(waitFor([&] { return keyboard.focusedWindow() == launcher; })) << "the launcher never had the keys";

    // Key 3 to the calendar's button, 6 to start it.
    keyboard.press(k3);
    keyboard.press(k6);
    unsigned long calendar = 0;
    ASSERT_TRUE(waitFor([&] { return (calendar = keyboard.findWindow("kvCalendar")) != 0; })) << "no calendar window";
    const qint64 calendarPid = childOf(panel.processId());
    ASSERT_GT(calendarPid, 0);
    EXPECT_TRUE(waitFor([&] { return keyboard.focusedWindow() == calendar; }))
        << "the keys stay with window " << keyboard.focusedWindow() << ", the launcher is " << launcher;

    // Key 1 in the calendar creates a field.
    const QString registry = install.file(QStringLiteral("_base/base.ini"));
    auto fields = [&] { return kv::IniFile(registry).readInteger(u"Fields", u"Count", 0); };
    const int before = fields();
    keyboard.press(k1);
    EXPECT_TRUE(waitFor([&] { return fields() == before + 1; })) << "key 1 created no field";

    // Esc ends the calendar, not the launcher, which takes the keys back.
    keyboard.press(kEsc);
    EXPECT_TRUE(waitFor([&] { return !QFile::exists(QStringLiteral("/proc/%1").arg(calendarPid)); }))
        << "the calendar did not end on Esc";
    EXPECT_EQ(panel.state(), QProcess::Running) << "Esc closed the launcher";
    EXPECT_TRUE(waitFor([&] { return keyboard.focusedWindow() == launcher; })) << "the launcher did not get the keys back";

    // The launcher's own Esc now ends it (ShutDown off: nothing switched off).
    if (panel.state() == QProcess::Running) {
        keyboard.press(kEsc);
        EXPECT_TRUE(panel.waitForFinished(15000)) << "the launcher did not end on its own Esc";
    }
    if (panel.state() != QProcess::NotRunning) {
        panel.kill();
        panel.waitForFinished();
    }
    // A program left behind (the keys went elsewhere) ends with the test.
    if (QFile::exists(QStringLiteral("/proc/%1").arg(calendarPid)))
        ::kill(pid_t(calendarPid), SIGTERM);
    EXPECT_FALSE(QFile::exists(install.file(QStringLiteral("switched-off"))));
}
