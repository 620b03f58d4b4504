#pragma once
// Real keys on the test's X display (see with_xvfb.sh): the keyboard layout
// as setxkbmap sets it, and key presses through XTest, which the X server
// delivers to the focused window exactly like a keyboard's. Xlib's headers
// stay in the .cpp: their macros clash with Qt's names.
#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class QWidget;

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

    // The keycodes of the keys that give these keysyms under the US layout,
    // which names the keys' places; 0 for a name no key gives. Switches the
    // layout to US.
    std::vector<unsigned> usKeycodes(const std::vector<const char*>& keysymNames) const;

    // The keycode of a keysym name (X's names: "e", "comma", "Shift_L") in
    // the layout active now; 0 when no key gives it.
    unsigned keycode(const char* keysymName) const;

    // Presses and releases the key at keycode.
    void press(unsigned keycode) const;

    void focus(unsigned long window) const;

    // The window that has the keyboard focus now (0: none, 1: pointer root).
    unsigned long focusedWindow() const;
    // A mapped top-level window whose WM_CLASS name or class is wmClass; 0 when none.
    unsigned long findWindow(const char* wmClass) const;

    // What the X server shows of a window now (its pixels, not a fresh
    // rendering of the widget): what the operator sees.
    QImage pixels(unsigned long window) const;

    // Runs the event loop until done() holds; false after timeoutMs (a guard
    // against a hang, not a timing the test relies on).
    static bool waitFor(const std::function<bool()>& done, int timeoutMs = 3000);

private:
    _XDisplay* dpy_;
};

// The last key press that reached a window, seen before the window sees it
// (Tab included); swallowed when asked.
class KeyRecorder : public QObject {
public:
    explicit KeyRecorder(QWidget& window, bool swallow = false);

    unsigned keycode = 0;
    int vk = -1; // the shared mapping's code for it
    QString text;

    // Shows the window, gives it the keyboard focus and waits until it has.
    bool focus(const XKeyboard& keyboard);
    // Presses the key and runs the event loop until the window got it.
    bool press(const XKeyboard& keyboard, unsigned keycode);
    // Once the program has the layout, the key at keycode types `typed`:
    // presses it until it does (the program learns of setxkbmap by an event).
    bool layoutReached(const XKeyboard& keyboard, unsigned keycode, const QString& typed);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window_;
    bool swallow_;
};

} // namespace kv::test
