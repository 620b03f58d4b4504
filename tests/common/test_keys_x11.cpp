// The key codes of real key presses on an X server with a Russian layout
// active, as in a Russian-language cab: every key must give the code of the
// key at its place, which the US layout's keysym names.
#include "common/KeyCodes.h"
#include "support/XKeyboard.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QWidget>

namespace {

// One row of the table: the keysym the US layout gives a key, and the Windows-style code
// virtualKey must return for that key whatever layout is active.
struct Key {
    const char* usKeysym;
    int vk;
};

// Every key of a PC keyboard that the X server's US layout names.
const Key kKeys[] = {
    {"Escape", 27}, {"1", '1'}, {"2", '2'}, {"3", '3'}, {"4", '4'}, {"5", '5'}, {"6", '6'}, {"7", '7'},
    {"8", '8'}, {"9", '9'}, {"0", '0'}, {"minus", 189}, {"equal", 187}, {"BackSpace", 8}, {"Tab", 9},
    {"q", 'Q'}, {"w", 'W'}, {"e", 'E'}, {"r", 'R'}, {"t", 'T'}, {"y", 'Y'}, {"u", 'U'}, {"i", 'I'},
    {"o", 'O'}, {"p", 'P'}, {"bracketleft", 219}, {"bracketright", 221}, {"Return", 13},
    {"Control_L", 17}, {"a", 'A'}, {"s", 'S'}, {"d", 'D'}, {"f", 'F'}, {"g", 'G'}, {"h", 'H'},
    {"j", 'J'}, {"k", 'K'}, {"l", 'L'}, {"semicolon", 186}, {"apostrophe", 222}, {"grave", 192},
    {"Shift_L", 16}, {"backslash", 220}, {"z", 'Z'}, {"x", 'X'}, {"c", 'C'}, {"v", 'V'}, {"b", 'B'},
    {"n", 'N'}, {"m", 'M'}, {"comma", 188}, {"period", 190}, {"slash", 191}, {"Shift_R", 16},
    {"KP_Multiply", 106}, {"Alt_L", 18}, {"space", 32}, {"F1", 112}, {"F2", 113}, {"F3", 114},
    {"F4", 115}, {"F5", 116}, {"F6", 117}, {"F7", 118}, {"F8", 119}, {"F9", 120}, {"F10", 121},
    {"F11", 122}, {"F12", 123}, {"KP_Home", 36}, {"KP_Up", 38}, {"KP_Prior", 33}, {"KP_Subtract", 109},
    {"KP_Left", 37}, {"KP_Right", 39}, {"KP_Add", 107}, {"KP_End", 35}, {"KP_Down", 40},
    {"KP_Next", 34}, {"KP_Insert", 45}, {"KP_Delete", 46}, {"KP_Enter", 13}, {"Control_R", 17},
    {"KP_Divide", 111}, {"Home", 36}, {"Up", 38}, {"Prior", 33}, {"Left", 37}, {"Right", 39},
    {"End", 35}, {"Down", 40}, {"Next", 34}, {"Insert", 45}, {"Delete", 46}, {"Pause", 19},
    {"Super_L", 91}, {"Menu", 93},
};

// True only for text of exactly one character in the Cyrillic script, so an empty or longer text
// counts as not Cyrillic.
bool isCyrillic(const QString& s)
{
    return s.size() == 1 && s[0].script() == QChar::Script_Cyrillic;
}

} // namespace

TEST(KeysOnX11, EveryKeyGivesTheCodeOfItsPlaceUnderARussianLayout)
{
    // The keycodes from the XKeyboard helper only mean something on the xcb platform, so the test
    // stops at once elsewhere.
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run through with_xvfb.sh";
    kv::test::XKeyboard keyboard;
    ASSERT_TRUE(keyboard.open());
    std::vector<const char*> names;
    for (const Key& k : kKeys)
        names.push_back(k.usKeysym);
    // The keycodes are looked up by their US names before the layout is switched. The vector
    // follows the order of names, and 0 marks a name the server did not resolve, which the next
    // loop rejects.
    const std::vector<unsigned> keycodes = keyboard.usKeycodes(names);
    for (size_t i = 0; i < keycodes.size(); ++i)
        ASSERT_NE(keycodes[i], 0u) << names[i];
    ASSERT_TRUE(kv::test::XKeyboard::setLayout(QStringLiteral("ru")));

    QWidget w;
    w.resize(200, 100);
    kv::test::KeyRecorder keys(w, true);
    ASSERT_TRUE(keys.focus(keyboard));
    // Index 17 of kKeys is "e". Typing that key must give "у" before any code is checked;
    // otherwise the layout switch has not reached the widget yet.
    ASSERT_TRUE(keys.layoutReached(keyboard, keycodes[17], QStringLiteral("у")))
        << "the Russian layout is not active: E typed " << keys.text.toStdString();

    // kKeys and keycodes share indices, so keycodes[i] is the key of kKeys[i].
    for (size_t i = 0; i < std::size(kKeys); ++i) {
        const Key& k = kKeys[i];
        ASSERT_TRUE(keys.press(keyboard, keycodes[i])) << k.usKeysym << " never arrived";
        EXPECT_EQ(keys.vk, k.vk) << k.usKeysym << " (keycode " << keycodes[i] << ", typed " << keys.text.toStdString()
                                 << ")";
        // For letter keys the typed text must also be Cyrillic. This proves the Russian layout
        // really made the press, so a right code came from the key's place and not from a Latin
        // letter.
        if (k.vk >= 'A' && k.vk <= 'Z') {
            EXPECT_TRUE(isCyrillic(keys.text)) << k.usKeysym << " typed " << keys.text.toStdString();
        }
    }
}
