#pragma once
// The panel's keys as the key tables of the screens know them: Windows
// virtual key codes (Esc 27, digits 48-57, letters 65-90, arrows 37-40).
class QKeyEvent;

namespace kv {

enum VirtualKey : int {
    VK_BACK = 8,
    VK_TAB = 9,
    VK_RETURN = 13,
    VK_ESCAPE = 27,
    VK_SPACE = 32,
    VK_LEFT = 37,
    VK_UP = 38,
    VK_RIGHT = 39,
    VK_DOWN = 40,
    VK_DELETE = 46,
};

// The virtual key code of a Qt key (Qt::Key); 0 for keys with none.
int virtualKeyFromQt(int qtKey, bool keypad = false);
int virtualKey(const QKeyEvent& event);

} // namespace kv
