#pragma once
// Real keys on the test's X display (see with_xvfb.sh): the keyboard layout
// as setxkbmap sets it, and key presses through XTest, which the X server
// delivers to the focused window exactly like a keyboard's. Xlib's headers
// stay in the .cpp: their macros clash with Qt's names.
#include <QString>

#include <functional>

struct _XDisplay;

namespace kv::test {

class XKeyboard {
public:
    XKeyboard();
    ~XKeyboard();
    XKeyboard(const XKeyboard&) = delete;
    XKeyboard& operator=(const XKeyboard&) = delete;

    bool open() const { return dpy_ != nullptr; }

    static bool setLayout(const QString& layout);

    // The keycode of a keysym name (X's names: "e", "comma", "Shift_L") in
    // the layout active now; 0 when no key gives it.
    unsigned keycode(const char* keysymName) const;

    // Presses and releases the key at keycode.
    void press(unsigned keycode) const;

    void focus(unsigned long window) const;

    // Runs the event loop until done() holds; false after timeoutMs (a guard
    // against a hang, not a timing the test relies on).
    static bool waitFor(const std::function<bool()>& done, int timeoutMs = 3000);

private:
    _XDisplay* dpy_;
};

} // namespace kv::test
