/*
 * Finds other programs' top-level windows by WM_CLASS and acts on X11 windows, opening a
 * short-lived display connection for each call. findByClass walks the window tree from the root,
 * checking all children of a level before descending, so it can see past window-manager frames.
 * Each public call opens its connection through OwnDisplay, which closes it on return. Without a
 * display, every call gives up at once.
 */
#include "X11Keys.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <cstring>

namespace kv {
namespace {

// True when either the instance name or the class name equals name; both strings from
// XGetClassHint are freed whatever the result.
bool classMatches(Display* dpy, Window w, const QByteArray& name)
{
    XClassHint hint{};
    if (!XGetClassHint(dpy, w, &hint))
        return false;
    const bool match = (hint.res_name && name == hint.res_name) || (hint.res_class && name == hint.res_class);
    if (hint.res_name)
        XFree(hint.res_name);
    if (hint.res_class)
        XFree(hint.res_class);
    return match;
}

// Window managers wrap top-level windows in frames: look two levels down.
Window findByClass(Display* dpy, Window parent, const QByteArray& name, int depth)
{
    Window root = 0, par = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(dpy, parent, &root, &par, &children, &n))
        return 0;
    Window found = 0;
    // Siblings are all checked before any is descended into, so a match nearer the root wins.
    for (unsigned int i = 0; i < n && !found; ++i)
        if (classMatches(dpy, children[i], name))
            found = children[i];
    // Called from the root with depth 2, this reaches windows up to three levels below the root.
    for (unsigned int i = 0; i < n && !found && depth > 0; ++i)
        found = findByClass(dpy, children[i], name, depth - 1);
    if (children)
        XFree(children);
    return found;
}

// A connection of its own for one request, closed (and so flushed) at the
// end; none without a display.
class OwnDisplay {
public:
    OwnDisplay()
    {
        const char* display = std::getenv("DISPLAY");
        // No connection is tried when DISPLAY is unset or empty; get() then stays null.
        if (display && *display)
            dpy_ = XOpenDisplay(nullptr);
    }
    ~OwnDisplay()
    {
        if (dpy_)
            XCloseDisplay(dpy_);
    }
    OwnDisplay(const OwnDisplay&) = delete;
    OwnDisplay& operator=(const OwnDisplay&) = delete;
    Display* get() const { return dpy_; }

private:
    Display* dpy_ = nullptr;
};

} // namespace

bool sendEscapeToX11Window(const QString& className)
{
    const OwnDisplay own;
    Display* dpy = own.get();
    if (!dpy)
        return false;
    const Window w = findByClass(dpy, DefaultRootWindow(dpy), className.toLocal8Bit(), 2);
    bool sent = false;
    if (w) {
        XKeyEvent ev{};
        ev.type = KeyPress;
        ev.display = dpy;
        ev.window = w;
        ev.root = DefaultRootWindow(dpy);
        ev.time = CurrentTime;
        ev.same_screen = True;
        ev.keycode = XKeysymToKeycode(dpy, XK_Escape);
        sent = XSendEvent(dpy, w, True, KeyPressMask, reinterpret_cast<XEvent*>(&ev)) != 0;
        // Waits until the server has handled the event before the connection closes.
        XSync(dpy, False);
    }
    return sent;
}

void x11RaiseAndFocus(unsigned long window)
{
    const OwnDisplay own;
    if (!own.get() || !window)
        return;
    XRaiseWindow(own.get(), window);
    XSetInputFocus(own.get(), window, RevertToParent, CurrentTime);
}

bool x11WindowExists(const QString& className)
{
    const OwnDisplay own;
    return own.get() && findByClass(own.get(), DefaultRootWindow(own.get()), className.toLocal8Bit(), 2) != 0;
}

} // namespace kv
