#pragma once
// A real pointer on the test's X display (see with_xvfb.sh): motion and
// button events through XTest, which the X server delivers to the window
// under the pointer exactly like a mouse's or a touch panel's. Xlib's
// headers stay in the .cpp: their macros clash with Qt's names.
#include <QPoint>

struct _XDisplay;

namespace kv::test {

class XPointer {
public:
    XPointer();
    ~XPointer();
    XPointer(const XPointer&) = delete;
    XPointer& operator=(const XPointer&) = delete;

    bool open() const { return dpy_ != nullptr; }

    // Screen coordinates; buttons as X numbers them (1 left, 2 middle, 3 right).
    void moveTo(const QPoint& at) const;
    void press(int button) const;
    void release(int button) const;

private:
    _XDisplay* dpy_;
};

} // namespace kv::test
