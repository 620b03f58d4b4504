#include "X11Keys.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <cstring>

namespace kv {
namespace {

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
    for (unsigned int i = 0; i < n && !found; ++i)
        if (classMatches(dpy, children[i], name))
            found = children[i];
    for (unsigned int i = 0; i < n && !found && depth > 0; ++i)
        found = findByClass(dpy, children[i], name, depth - 1);
    if (children)
        XFree(children);
    return found;
}

} // namespace

bool sendEscapeToX11Window(const QString& className)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        return false;
    Display* dpy = XOpenDisplay(nullptr);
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
        XSync(dpy, False);
    }
    XCloseDisplay(dpy);
    return sent;
}

void x11RaiseAndFocus(unsigned long window)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display || !window)
        return;
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return;
    XRaiseWindow(dpy, window);
    XSetInputFocus(dpy, window, RevertToParent, CurrentTime);
    XCloseDisplay(dpy); // flushes the requests
}

bool x11WindowExists(const QString& className)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        return false;
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return false;
    const bool found = findByClass(dpy, DefaultRootWindow(dpy), className.toLocal8Bit(), 2) != 0;
    XCloseDisplay(dpy);
    return found;
}

} // namespace kv
