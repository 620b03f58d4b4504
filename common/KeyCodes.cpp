#include "KeyCodes.h"

#include <QKeyEvent>

#include <array>

namespace kv {
namespace {

// One physical key: its X keycode, its code, and for the keypad keys that
// Num Lock turns into navigation keys, the code they have then.
struct PhysicalKey {
    unsigned keycode;
    int vk;
    int vkNavigation = 0;
};

// The keys of a PC keyboard by X keycode (the kernel's key number + 8).
constexpr PhysicalKey kPhysicalKeys[] = {
    {9, 27},                                                           // Esc
    {10, '1'}, {11, '2'}, {12, '3'}, {13, '4'}, {14, '5'}, {15, '6'}, {16, '7'}, {17, '8'}, {18, '9'}, {19, '0'},
    {20, 189}, {21, 187}, {22, 8}, {23, 9},                            // - = Backspace Tab
    {24, 'Q'}, {25, 'W'}, {26, 'E'}, {27, 'R'}, {28, 'T'}, {29, 'Y'}, {30, 'U'}, {31, 'I'}, {32, 'O'}, {33, 'P'},
    {34, 219}, {35, 221}, {36, 13}, {37, 17},                          // [ ] Enter Ctrl
    {38, 'A'}, {39, 'S'}, {40, 'D'}, {41, 'F'}, {42, 'G'}, {43, 'H'}, {44, 'J'}, {45, 'K'}, {46, 'L'},
    {47, 186}, {48, 222}, {49, 192}, {50, 16}, {51, 220},              // ; ' ` Shift backslash
    {52, 'Z'}, {53, 'X'}, {54, 'C'}, {55, 'V'}, {56, 'B'}, {57, 'N'}, {58, 'M'},
    {59, 188}, {60, 190}, {61, 191}, {62, 16},                         // , . / right Shift
    {63, 106}, {64, 18}, {65, 32}, {66, 20},                           // keypad * Alt Space Caps Lock
    {67, 112}, {68, 113}, {69, 114}, {70, 115}, {71, 116}, {72, 117}, {73, 118}, {74, 119}, {75, 120}, {76, 121},
    {77, 144}, {78, 145},                                              // Num Lock, Scroll Lock
    {79, 103, 36}, {80, 104, 38}, {81, 105, 33}, {82, 109},            // keypad 7 8 9 -
    {83, 100, 37}, {84, 101, 12}, {85, 102, 39}, {86, 107},            // keypad 4 5 6 +
    {87, 97, 35}, {88, 98, 40}, {89, 99, 34},                          // keypad 1 2 3
    {90, 96, 45}, {91, 110, 46},                                       // keypad 0 .
    {94, 226},                                                         // the extra key beside left Shift
    {95, 122}, {96, 123},                                              // F11 F12
    {104, 13}, {105, 17}, {106, 111}, {107, 44}, {108, 18},            // keypad Enter, right Ctrl, keypad /, Print, right Alt
    {110, 36}, {111, 38}, {112, 33}, {113, 37}, {114, 39},             // Home Up PgUp Left Right
    {115, 35}, {116, 40}, {117, 34}, {118, 45}, {119, 46},             // End Down PgDn Insert Delete
    {121, 173}, {122, 174}, {123, 175}, {127, 19},                     // Mute, Volume -, Volume +, Pause
    {133, 91}, {134, 92}, {135, 93},                                   // left and right Windows, Menu
    {148, 183}, {150, 95}, {163, 180}, {164, 171}, {165, 182},         // Calculator, Sleep, Mail, Favourites, Computer
    {166, 166}, {167, 167}, {171, 176}, {172, 179}, {173, 177},        // Back, Forward, next, play, previous track
    {174, 178}, {180, 172}, {181, 168}, {225, 170},                    // stop, Home page, Refresh, Search
    {191, 124}, {192, 125}, {193, 126}, {194, 127}, {195, 128}, {196, 129}, // F13-F18
    {197, 130}, {198, 131}, {199, 132}, {200, 133}, {201, 134}, {202, 135}, // F19-F24
};

constexpr unsigned kMaxKeycode = 256;

constexpr std::array<PhysicalKey, kMaxKeycode> byKeycode()
{
    std::array<PhysicalKey, kMaxKeycode> table{};
    for (const PhysicalKey& k : kPhysicalKeys)
        table[k.keycode] = k;
    return table;
}
constexpr auto kByKeycode = byKeycode();

// The Russian layout's letters on the keys of the US layout's characters.
constexpr char16_t kRussianLetters[] = u"ЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮЁ";
constexpr char kUsKeys[] = "QWERTYUIOP[]ASDFGHJKL;'ZXCVBNM,.`";

// Printable ASCII as Qt reports it (letters upper case) to the key it is on
// in the US layout, shifted characters included.
int virtualKeyFromAscii(int c)
{
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == ' ')
        return c;
    switch (c) {
    case ')': return '0';
    case '!': return '1';
    case '@': return '2';
    case '#': return '3';
    case '$': return '4';
    case '%': return '5';
    case '^': return '6';
    case '&': return '7';
    case '*': return '8';
    case '(': return '9';
    case ';': case ':': return 186;
    case '=': case '+': return 187;
    case ',': case '<': return 188;
    case '-': case '_': return 189;
    case '.': case '>': return 190;
    case '/': case '?': return 191;
    case '`': case '~': return 192;
    case '[': case '{': return 219;
    case '\\': case '|': return 220;
    case ']': case '}': return 221;
    case '\'': case '"': return 222;
    default: return 0;
    }
}

bool isKeypadDigit(int qtKey)
{
    return (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || qtKey == Qt::Key_Period || qtKey == Qt::Key_Comma;
}

} // namespace

int virtualKeyFromKeycode(unsigned keycode, int qtKey)
{
    if (keycode >= kMaxKeycode)
        return 0;
    const PhysicalKey& k = kByKeycode[keycode];
    if (k.vkNavigation && qtKey && !isKeypadDigit(qtKey))
        return k.vkNavigation;
    return k.vk;
}

int virtualKeyFromQt(int key, bool keypad)
{
    if (keypad) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9)
            return 96 + (key - Qt::Key_0); // VK_NUMPAD0..
        switch (key) {
        case Qt::Key_Asterisk: return 106;
        case Qt::Key_Plus: return 107;
        case Qt::Key_Minus: return 109;
        case Qt::Key_Period:
        case Qt::Key_Comma: return 110;
        case Qt::Key_Slash: return 111;
        default: break;
        }
    }
    if (key >= 0x20 && key < 0x7f)
        return virtualKeyFromAscii(key);
    for (int i = 0; kRussianLetters[i]; ++i)
        if (key == kRussianLetters[i])
            return virtualKeyFromAscii(kUsKeys[i]);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return 112 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Pause: return 19;
    case Qt::Key_Print:
    case Qt::Key_SysReq: return 44;
    case Qt::Key_Clear: return 12;
    case Qt::Key_Home: return 36;
    case Qt::Key_End: return 35;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt:
    case Qt::Key_AltGr: return VK_MENU;
    case Qt::Key_Meta: return 91;
    case Qt::Key_Menu: return 93;
    case Qt::Key_CapsLock: return 20;
    case Qt::Key_NumLock: return 144;
    case Qt::Key_ScrollLock: return 145;
    case Qt::Key_VolumeMute: return 173;
    case Qt::Key_VolumeDown: return 174;
    case Qt::Key_VolumeUp: return 175;
    case Qt::Key_MediaNext: return 176;
    case Qt::Key_MediaPrevious: return 177;
    case Qt::Key_MediaStop: return 178;
    case Qt::Key_MediaPlay:
    case Qt::Key_MediaTogglePlayPause: return 179;
    default: return 0;
    }
}

int virtualKey(const QKeyEvent& event)
{
    // Events from the window system carry the keycode of the key pressed;
    // the Qt key follows the layout, so it is only the fallback.
    if (const int vk = virtualKeyFromKeycode(event.nativeScanCode(), event.key()))
        return vk;
    return virtualKeyFromQt(event.key(), event.modifiers() & Qt::KeypadModifier);
}

} // namespace kv
