/*
 * Opens a private X connection for the object's life and injects pointer motion and button events
 * through XTest, flushing after each so the server acts on it immediately.
 */
#include "XPointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace kv::test {

XPointer::XPointer()
    : dpy_(XOpenDisplay(nullptr))
{
}

XPointer::~XPointer()
{
    if (dpy_)
        XCloseDisplay(dpy_);
}

void XPointer::moveTo(const QPoint& at) const
{
    // Screen -1 means the screen the pointer is on.
    XTestFakeMotionEvent(dpy_, -1, at.x(), at.y(), CurrentTime);
    XFlush(dpy_);
}

void XPointer::press(int button) const
{
    XTestFakeButtonEvent(dpy_, unsigned(button), True, CurrentTime);
    XFlush(dpy_);
}

void XPointer::release(int button) const
{
    XTestFakeButtonEvent(dpy_, unsigned(button), False, CurrentTime);
    XFlush(dpy_);
}

} // namespace kv::test
