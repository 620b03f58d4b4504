// The key field of the debug page under real key presses on an X server
// (Xvfb, XTest) with the Russian layout of a cab: every key shows the
// Windows key code of its place, Shift, Ctrl, punctuation and the function
// keys included, and the arrow keys still press the arrow buttons.
#include "turret/ui/TfrmControl.h"

#include "support/FakePlatform.h"
#include "support/TempDir.h"
#include "support/XKeyboard.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QWindow>
#include <gtest/gtest.h>

using namespace kv::turret;

namespace {

struct Key {
    const char* usKeysym; // the key, named by the US layout
    int vk;
};

const Key kKeys[] = {
    {"Shift_L", 16}, {"Shift_R", 16}, {"Control_L", 17}, {"Alt_L", 18}, {"comma", 188}, {"period", 190},
    {"slash", 191}, {"semicolon", 186}, {"apostrophe", 222}, {"bracketleft", 219}, {"minus", 189},
    {"equal", 187}, {"grave", 192}, {"backslash", 220}, {"Tab", 9}, {"space", 32}, {"BackSpace", 8},
    {"Return", 13}, {"F1", 112}, {"F12", 123}, {"KP_Add", 107}, {"KP_Multiply", 106}, {"Insert", 45},
    {"e", 'E'}, {"q", 'Q'}, {"7", '7'}, {"Escape", 27}, {"Left", 37}, {"Down", 40},
};

TEST(KeyFieldOnX11, EveryKeyShowsItsCodeUnderARussianLayout)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run through with_xvfb.sh";
    kv::test::TempInstall install;
    kv::test::FakePlatform fake;
    kv::test::XKeyboard keyboard;
    ASSERT_TRUE(keyboard.open());

    ASSERT_TRUE(kv::test::XKeyboard::setLayout(QStringLiteral("us")));
    std::vector<unsigned> keycodes;
    for (const Key& k : kKeys) {
        keycodes.push_back(keyboard.keycode(k.usKeysym));
        ASSERT_NE(keycodes.back(), 0u) << k.usKeysym;
    }
    ASSERT_TRUE(kv::test::XKeyboard::setLayout(QStringLiteral("ru")));

    TurretSettings s;
    s.accessCode = QStringLiteral("58617");
    s.frameFile = install.file(QStringLiteral("cam.bmp"));
    TfrmControl screen(s);
    screen.show();
    screen.activateWindow();
    ASSERT_TRUE(kv::test::XKeyboard::waitFor([&] { return screen.isActiveWindow(); }));
    keyboard.focus(screen.winId());
    screen.chooseMenu(TfrmControl::Debug);
    QLineEdit* eKey = screen.keyField();
    ASSERT_TRUE(kv::test::XKeyboard::waitFor([&] { return eKey->hasFocus(); }));

    for (std::size_t i = 0; i < std::size(kKeys); ++i) {
        eKey->setText(QStringLiteral("-"));
        keyboard.press(keycodes[i]);
        ASSERT_TRUE(kv::test::XKeyboard::waitFor([&] { return eKey->text() != QStringLiteral("-"); }))
            << kKeys[i].usKeysym << " left the field unchanged";
        EXPECT_EQ(eKey->text(), QString::number(kKeys[i].vk)) << kKeys[i].usKeysym;
        EXPECT_TRUE(eKey->hasFocus()) << kKeys[i].usKeysym << " took the keys away from the field";
    }
}

} // namespace
