/*
 * Opens its own connection to the X display named by the environment and keeps it for the object's
 * life, then drives it with Xlib and XTest. It looks up keycodes for keysym names, injects
 * complete keystrokes, sets and reads the input focus, finds a viewable top-level window by
 * WM_CLASS, and copies a window's screen pixels into a QImage. Calls that send requests flush at
 * once, so the server acts before the test goes on to wait. Only setLayout and waitFor work
 * without the connection, and open() tells whether it was made.
 */
#include "XKeyboard.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QThread>

#include <cstring>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace kv::test {

// XOpenDisplay with no name uses the DISPLAY environment variable and gives null when no server
// answers.
XKeyboard::XKeyboard()
    : dpy_(XOpenDisplay(nullptr))
{
}

XKeyboard::~XKeyboard()
{
    // Only a connection that was opened is closed.
    if (dpy_)
        XCloseDisplay(dpy_);
}

bool XKeyboard::setLayout(const QString& layout)
{
    // QProcess::execute gives the program's exit code, and a negative value when it cannot start
    // or crashes, so only a clean exit of setxkbmap counts.
    return QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), layout}) == 0;
}

std::vector<unsigned> XKeyboard::usKeycodes(const std::vector<const char*>& keysymNames) const
{
    std::vector<unsigned> codes;
    // On failure the result still has one entry per name, all 0, so callers can index it like a
    // success.
    if (!setLayout(QStringLiteral("us")))
        return std::vector<unsigned>(keysymNames.size(), 0);
    for (const char* name : keysymNames)
        codes.push_back(keycode(name));
    return codes;
}

unsigned XKeyboard::keycode(const char* keysymName) const
{
    const KeySym sym = XStringToKeysym(keysymName);
    // Unknown names give NoSymbol, and XKeysymToKeycode gives 0 when no key in the current mapping
    // yields the keysym; both end as 0.
    return sym == NoSymbol ? 0 : XKeysymToKeycode(dpy_, sym);
}

void XKeyboard::press(unsigned keycode) const
{
    // A press followed by its release makes one keystroke; a press alone would leave the key held
    // for the events that follow.
    XTestFakeKeyEvent(dpy_, keycode, True, CurrentTime);
    XTestFakeKeyEvent(dpy_, keycode, False, CurrentTime);
    // Without the flush the fake events could wait in Xlib's output buffer.
    XFlush(dpy_);
}

void XKeyboard::focus(unsigned long window) const
{
    // RevertToParent hands the focus to the window's parent if this window stops being viewable.
    XSetInputFocus(dpy_, window, RevertToParent, CurrentTime);
    XFlush(dpy_);
}

unsigned long XKeyboard::focusedWindow() const
{
    Window w = 0;
    int revert = 0;
    // The revert mode is a required out value and is not used.
    XGetInputFocus(dpy_, &w, &revert);
    return w;
}

unsigned long XKeyboard::findWindow(const char* wmClass) const
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    Window found = 0;
    // Only the root's direct children are searched; a failed query gives 0.
    if (!XQueryTree(dpy_, DefaultRootWindow(dpy_), &root, &parent, &children, &n))
        return 0;
    // The loop ends at the first window that matches.
    for (unsigned i = 0; i < n && !found; ++i) {
        XClassHint hint{};
        // Windows without a WM_CLASS property are skipped.
        if (!XGetClassHint(dpy_, children[i], &hint))
            continue;
        // Either the instance name or the class name may match.
        const bool match = (hint.res_name && std::strcmp(hint.res_name, wmClass) == 0)
            || (hint.res_class && std::strcmp(hint.res_class, wmClass) == 0);
        // Both strings are freed whether or not the window matched.
        XFree(hint.res_name);
        XFree(hint.res_class);
        XWindowAttributes a{};
        // IsViewable needs the window and all its ancestors mapped, so a matching window that is
        // hidden is passed over.
        if (match && XGetWindowAttributes(dpy_, children[i], &a) && a.map_state == IsViewable)
            found = children[i];
    }
    // The child list is freed only after the loop, because the loop reads from it.
    if (children)
        XFree(children);
    return found;
}

QImage XKeyboard::pixels(unsigned long window) const
{
    XWindowAttributes a{};
    // The attributes give the size to copy; a window that cannot be queried yields a null image.
    if (!XGetWindowAttributes(dpy_, window, &a))
        return {};
    // Copies the whole window from its origin, all planes, in the server's pixel format.
    XImage* x = XGetImage(dpy_, window, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!x)
        return {};
    QImage img(a.width, a.height, QImage::Format_RGB32);
    for (int y = 0; y < a.height; ++y)
        for (int xx = 0; xx < a.width; ++xx)
            img.setPixel(xx, y, 0xff000000u | (XGetPixel(x, xx, y) & 0xffffffu));
    // Frees the XImage and its data once the copy is made.
    XDestroyImage(x);
    return img;
}

bool XKeyboard::waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    // done() is tested before the clock, so a condition that already holds returns true even with
    // a timeout of 0.
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        // Lets queued events run for up to 10 ms, then sleeps 1 ms so the loop does not spin.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

} // namespace kv::test
