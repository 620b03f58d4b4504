// kvWork on a real X server: its keys with a Russian layout active, as in a
// Russian-language cab (E switches the palette, A leaves, 1 opens the menu,
// whatever letters the layout puts on those keys), and the splash's pixels
// while a start-up message stands.
#include "WorkFixture.h"

#include "support/XKeyboard.h"
#include "work/ui/WorkCommands.h"

#include <QGuiApplication>
#include <QWindow>

using namespace kv::work;
using kv::work::test::WorkFixture;

TEST(WorkKeysOnX11, PaletteExitAndMenuKeysWorkUnderARussianLayout)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run through with_xvfb.sh";
    kv::test::XKeyboard keyboard;
    ASSERT_TRUE(keyboard.open());
    const std::vector<unsigned> code = keyboard.usKeycodes({"e", "a", "1"});
    ASSERT_TRUE(kv::test::XKeyboard::setLayout(QStringLiteral("ru")));

    WorkFixture f;
    f.create();
    f.startUp();
    TFormWork& w = f.work();
    w.RunPendingCommand(); // the palette queued by the showing
    kv::test::KeyRecorder keys(w);
    ASSERT_TRUE(keys.focus(keyboard));
    ASSERT_TRUE(keys.layoutReached(keyboard, code[0], QStringLiteral("у")));
    w.commands.take(); // what the presses before the layout arrived queued

    ASSERT_TRUE(keys.press(keyboard, code[0]));
    EXPECT_EQ(w.commands.take(), command::DayNight);

    ASSERT_TRUE(keys.press(keyboard, code[1]));
    EXPECT_EQ(keys.text, QStringLiteral("ф"));
    EXPECT_EQ(w.commands.take(), command::Exit);

    const bool menuShown = w.pMenu->isVisible();
    ASSERT_TRUE(keys.press(keyboard, code[2]));
    EXPECT_NE(w.pMenu->isVisible(), menuShown);
}

namespace {

// Pixels of the status line's text: red ones and the splash's blue ones.
struct TextColours {
    int red = 0;
    int blue = 0;
};

TextColours coloursIn(const QImage& image, const QRect& area)
{
    TextColours c;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            c.red += qRed(p) > 150 && qGreen(p) < 60 && qBlue(p) < 60;
            c.blue += qBlue(p) > 150 && qRed(p) < 60;
        }
    return c;
}

} // namespace

// What the X server shows while the port's failure messages stand (the
// waits paint nothing): each message in red for its whole pause.
TEST(WorkSplashOnX11, PortFailureMessagesAreRedOnTheScreen)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run through with_xvfb.sh";
    kv::test::XKeyboard x;
    ASSERT_TRUE(x.open());
    WorkFixture f;
    f.settings(QStringLiteral("[CommPort]\r\nPort=COM3\r\nBaudRate=4800\r\n[Ports]\r\nCOM3=/nonexistent/kvwork-test/tty\r\n"));
    f.create().start();
    TFormSplash& splash = f.splash();
    ASSERT_TRUE(kv::test::XKeyboard::waitFor([&] {
        return splash.isVisible() && splash.windowHandle() && splash.windowHandle()->isExposed();
    }));
    // Everything painted so far reaches the server before the stages run.
    kv::test::XKeyboard::waitFor([] { return false; }, 200);

    std::vector<std::pair<QString, TextColours>> seen;
    f.fake.onWait = [&](int ms) {
        if (ms != 3000)
            return;
        const QImage shown = x.pixels(splash.winId());
        seen.emplace_back(splash.status(), coloursIn(shown, splash.LStart->geometry()));
    };
    f.startUp();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, QStringLiteral("Не удалось открыть порт GPS..."));
    EXPECT_EQ(seen[1].first, QStringLiteral("Не удалось настроить порт GPS..."));
    for (const auto& [text, c] : seen) {
        EXPECT_GT(c.red, 30) << text.toStdString() << ": red text on the screen";
        EXPECT_EQ(c.blue, 0) << text.toStdString() << ": no blue text on the screen";
    }
}
