#include "common/KeyCodes.h"

#include <gtest/gtest.h>

#include <QKeyEvent>

namespace {

// A key event as the X11 platform delivers it: the layout's Qt key and text,
// the X keycode of the key pressed.
int pressed(unsigned keycode, int qtKey, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    const QKeyEvent e(QEvent::KeyPress, qtKey, mods, keycode, 0, 0, text);
    return kv::virtualKey(e);
}

} // namespace

TEST(KeyCodes, RussianLayoutKeysGiveTheCodesOfTheirPlaces)
{
    struct Case { unsigned keycode; int qtKey; const char16_t* text; int vk; };
    const Case cases[] = {
        {26, 0x0423, u"у", 'E'},          // kvWork's palette key
        {38, 0x0424, u"ф", 'A'},          // kvWork's exit key
        {54, 0x0421, u"с", 'C'},          // kvGPS's keys
        {41, 0x0410, u"а", 'F'},
        {59, 0x0411, u"б", 188},          // the comma key
        {60, 0x042E, u"ю", 190},
        {61, Qt::Key_Period, u".", 191},  // the slash key gives a dot
        {47, 0x0416, u"ж", 186},
        {34, 0x0425, u"х", 219},
        {49, 0x0401, u"ё", 192},
        {12, Qt::Key_3, u"3", '3'},
        {9, Qt::Key_Escape, u"\x1b", 27},
        {50, Qt::Key_Shift, u"", 16},
        {62, Qt::Key_Shift, u"", 16},
        {37, Qt::Key_Control, u"", 17},
        {64, Qt::Key_Alt, u"", 18},
        {65, Qt::Key_Space, u" ", 32},
        {113, Qt::Key_Left, u"", 37},
        {116, Qt::Key_Down, u"", 40},
        {119, Qt::Key_Delete, u"", 46},
        {67, Qt::Key_F1, u"", 112},
        {96, Qt::Key_F12, u"", 123},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pressed(c.keycode, c.qtKey, QString::fromUtf16(c.text)), c.vk) << "keycode " << c.keycode;
}

TEST(KeyCodes, KeypadDigitsFollowNumLock)
{
    EXPECT_EQ(pressed(88, Qt::Key_2, "2", Qt::KeypadModifier), 98);
    EXPECT_EQ(pressed(88, Qt::Key_Down, {}, Qt::KeypadModifier), 40);
    EXPECT_EQ(pressed(84, Qt::Key_5, "5", Qt::KeypadModifier), 101);
    EXPECT_EQ(pressed(84, Qt::Key_Clear, {}, Qt::KeypadModifier), 12);
    EXPECT_EQ(pressed(91, Qt::Key_Comma, ",", Qt::KeypadModifier), 110);
    EXPECT_EQ(pressed(91, Qt::Key_Delete, {}, Qt::KeypadModifier), 46);
    EXPECT_EQ(pressed(63, Qt::Key_Asterisk, "*", Qt::KeypadModifier), 106);
    EXPECT_EQ(pressed(104, Qt::Key_Enter, "\r", Qt::KeypadModifier), 13);
}

// Events without a keycode (made by Qt itself or another program) and keys
// the table does not know fall back to the Qt key.
TEST(KeyCodes, EventsWithoutAKnownKeycodeUseTheQtKey)
{
    struct Case { unsigned keycode; int qtKey; bool keypad; int vk; };
    const Case cases[] = {
        {0, Qt::Key_E, false, 'E'}, {0, Qt::Key_0, false, '0'}, {0, Qt::Key_Escape, false, 27},
        {0, Qt::Key_Comma, false, 188}, {0, Qt::Key_Less, false, 188}, {0, Qt::Key_Exclam, false, '1'},
        {0, Qt::Key_Shift, false, 16}, {0, Qt::Key_Up, false, 38}, {0, Qt::Key_F24, false, 135},
        {0, Qt::Key_2, true, 98}, {0, Qt::Key_Minus, true, 109}, {0, Qt::Key_Minus, false, 189},
        {0, 0x0415, false, 'T'},  // Russian Е lies on T
        {0, 0x042A, false, 221},  // Ъ on ]
        {0, 0x0416, false, 186},  // Ж on ;
        {255, Qt::Key_A, false, 'A'},
        {0, Qt::Key_Launch0, false, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pressed(c.keycode, c.qtKey, {}, c.keypad ? Qt::KeypadModifier : Qt::NoModifier), c.vk)
            << std::hex << c.qtKey;
    EXPECT_EQ(kv::virtualKeyFromKeycode(100000), 0);
}
