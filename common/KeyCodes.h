#pragma once
// The panel's keys as the key tables of the screens know them: Windows
// virtual key codes (Esc 27, digits 48-57, letters 65-90, arrows 37-40).
// A key's code names its place on the keyboard, not the character the active
// layout gives it: with a Russian layout the key marked E is still 69.
class QKeyEvent;

namespace kv {

enum VirtualKey : int {
    VK_BACK = 8,
    VK_TAB = 9,
    VK_RETURN = 13,
    VK_SHIFT = 16,
    VK_CONTROL = 17,
    VK_MENU = 18,
    VK_ESCAPE = 27,
    VK_SPACE = 32,
    VK_LEFT = 37,
    VK_UP = 38,
    VK_RIGHT = 39,
    VK_DOWN = 40,
    VK_DELETE = 46,
    VK_OEM_COMMA = 188,
};

// The code of the key at an X keycode (the kernel's key number + 8, as X
// servers, Wayland and libinput number keys), whatever layout is active; 0
// for keys with none. The keypad's digit keys give the digit codes or the
// arrow/page codes by what Num Lock made of them, which qtKey tells.
int virtualKeyFromKeycode(unsigned keycode, int qtKey = 0);

// The code of a Qt key (Qt::Key) for events that carry no keycode; letters of
// the Russian layout count as the keys they lie on.
int virtualKeyFromQt(int qtKey, bool keypad = false);

// The code of a key event: from its keycode where it carries one.
int virtualKey(const QKeyEvent& event);

} // namespace kv
