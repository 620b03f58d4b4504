// kvgps-xdrive: drives a program's window on an X display for the
// acceptance run under Xvfb, where no keyboard or window manager exists.
//   kvgps-xdrive wait NAME MS        wait until a window of WM_CLASS NAME is mapped
//   kvgps-xdrive key NAME KEYSYM...  key presses (X keysym names: F, 3, Escape)
//   kvgps-xdrive shot NAME FILE.png  the window's pixels as a PNG
#include <QImage>
#include <QString>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

// Searches depth-first from w through XQueryTree's child list and returns the first window whose
// WM_CLASS name or class equals name and that is viewable, or 0 if none is.
Window findWindow(Display* dpy, Window w, const char* name)
{
    XClassHint hint{};
    // A window without a WM_CLASS hint fails this call and is not matched itself, but its children
    // are still searched.
    if (XGetClassHint(dpy, w, &hint)) {
        const bool match = (hint.res_name && std::strcmp(hint.res_name, name) == 0)
            || (hint.res_class && std::strcmp(hint.res_class, name) == 0);
        XFree(hint.res_name);
        XFree(hint.res_class);
        XWindowAttributes a{};
        // A matching window that is not viewable is passed over, and the search goes on into its
        // children.
        if (match && XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable)
            return w;
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (XQueryTree(dpy, w, &root, &parent, &children, &n)) {
        // The loop stops at the first child subtree that yields a window, so later siblings are
        // not searched.
        for (unsigned i = 0; i < n && !found; ++i)
            found = findWindow(dpy, children[i], name);
        if (children)
            XFree(children);
    }
    return found;
}

// Sends a synthesized press and then a release of one key straight to w. An unknown keysym name
// gives NoSymbol, so no valid keycode is sent.
void sendKey(Display* dpy, Window w, const char* keysymName)
{
    const KeySym sym = XStringToKeysym(keysymName);
    XKeyEvent ev{};
    ev.display = dpy;
    ev.window = w;
    ev.root = DefaultRootWindow(dpy);
    ev.subwindow = None;
    ev.time = CurrentTime;
    ev.same_screen = True;
    ev.keycode = XKeysymToKeycode(dpy, sym);
    ev.type = KeyPress;
    XSendEvent(dpy, w, True, KeyPressMask, reinterpret_cast<XEvent*>(&ev));
    ev.type = KeyRelease;
    XSendEvent(dpy, w, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&ev));
    // Flushes both events to the server before the caller goes on and closes the display.
    XSync(dpy, False);
}

bool shot(Display* dpy, Window w, const char* file)
{
    XWindowAttributes a{};
    XGetWindowAttributes(dpy, w, &a);
    XImage* x = XGetImage(dpy, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!x)
        return false;
    QImage img(a.width, a.height, QImage::Format_RGB32);
    // Each pixel's low 24 bits are taken as 0xRRGGBB and the alpha is forced to opaque.
    for (int y = 0; y < a.height; ++y)
        for (int xx = 0; xx < a.width; ++xx)
            img.setPixel(xx, y, 0xff000000u | (XGetPixel(x, xx, y) & 0xffffffu));
    XDestroyImage(x);
    return img.save(QString::fromLocal8Bit(file), "PNG");
}

} // namespace

// Exit status is 0 on success, 1 when no window is found or the PNG is not written, and 2 for bad
// usage, no display or an unknown command.
int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: kvgps-xdrive wait|key|shot NAME ...\n");
        return 2;
    }
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    const char* cmd = argv[1];
    const char* name = argv[2];
    // Searched once here. Only wait searches again; key and shot fail at once without a window.
    Window w = findWindow(dpy, DefaultRootWindow(dpy), name);
    if (std::strcmp(cmd, "wait") == 0) {
        const int ms = argc > 3 ? std::atoi(argv[3]) : 5000;
        // Polls every 50 ms: with MS 120 it sleeps and searches again at t=0, 50 and 100, then
        // stops at 150.
        for (int t = 0; !w && t < ms; t += 50) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            w = findWindow(dpy, DefaultRootWindow(dpy), name);
        }
        XCloseDisplay(dpy);
        return w ? 0 : 1;
    }
    if (!w) {
        std::fprintf(stderr, "no window %s\n", name);
        XCloseDisplay(dpy);
        return 1;
    }
    int rc = 0;
    if (std::strcmp(cmd, "key") == 0) {
        // Focus is set on the window before the keys, since no window manager gives it focus.
        XSetInputFocus(dpy, w, RevertToParent, CurrentTime);
        for (int i = 3; i < argc; ++i)
            sendKey(dpy, w, argv[i]);
    } else if (std::strcmp(cmd, "shot") == 0 && argc > 3) {
        rc = shot(dpy, w, argv[3]) ? 0 : 1;
    } else {
        rc = 2;
    }
    XCloseDisplay(dpy);
    return rc;
}
