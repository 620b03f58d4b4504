// x11shot: drives a program's real window on an X display (Xvfb) with real
// input events and saves screenshots of it, for the documentation.
//
//   x11shot CLASS ACTION...
//     key:NAME      press and release a key (X keysym name: 1, 4, Escape, e)
//     click:X,Y     touch the point X,Y of the window
//     sleep:MS      let the program work
//     shot:FILE     save the window as a PNG
//
// CLASS is the WM_CLASS name of the program; the topmost mapped window of it
// is the one acted on. Input goes through the XTest extension, so the
// program sees what a keyboard and a touch screen would send.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>
#include <dlfcn.h>

namespace {

using FakeKey = int (*)(Display*, unsigned int, Bool, unsigned long);
using FakeButton = int (*)(Display*, unsigned int, Bool, unsigned long);
using FakeMotion = int (*)(Display*, int, int, int, unsigned long);

struct XTest {
    FakeKey key = nullptr;
    FakeButton button = nullptr;
    FakeMotion motion = nullptr;
    bool load()
    {
        void* lib = dlopen("libXtst.so.6", RTLD_NOW);
        if (!lib)
            return false;
        key = reinterpret_cast<FakeKey>(dlsym(lib, "XTestFakeKeyEvent"));
        button = reinterpret_cast<FakeButton>(dlsym(lib, "XTestFakeButtonEvent"));
        motion = reinterpret_cast<FakeMotion>(dlsym(lib, "XTestFakeMotionEvent"));
        return key && button && motion;
    }
};

bool hasClass(Display* dpy, Window w, const char* name)
{
    XClassHint hint{};
    if (!XGetClassHint(dpy, w, &hint))
        return false;
    const bool match = (hint.res_name && !std::strcmp(hint.res_name, name)) || (hint.res_class && !std::strcmp(hint.res_class, name));
    if (hint.res_name)
        XFree(hint.res_name);
    if (hint.res_class)
        XFree(hint.res_class);
    return match;
}

// The topmost mapped top-level window of the class (children come bottom to top).
Window topmost(Display* dpy, const char* name)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    Window found = 0;
    if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &n))
        return 0;
    for (unsigned int i = 0; i < n; ++i) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable && hasClass(dpy, children[i], name))
            found = children[i];
    }
    if (children)
        XFree(children);
    return found;
}

QRect geometryOf(Display* dpy, Window w)
{
    XWindowAttributes a{};
    XGetWindowAttributes(dpy, w, &a);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
    return QRect(x, y, a.width, a.height);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: x11shot CLASS key:NAME|click:X,Y|sleep:MS|shot:FILE ...\n");
        return 2;
    }
    Display* dpy = XOpenDisplay(nullptr);
    XTest xtest;
    if (!dpy || !xtest.load()) {
        std::fprintf(stderr, "x11shot: no X display or no XTest\n");
        return 1;
    }
    const char* cls = argv[1];
    Window w = 0;
    for (int tries = 0; tries < 100 && !(w = topmost(dpy, cls)); ++tries)
        QThread::msleep(100);
    if (!w) {
        std::fprintf(stderr, "x11shot: no window of class %s\n", cls);
        return 1;
    }
    for (int i = 2; i < argc; ++i) {
        const QString action = QString::fromLocal8Bit(argv[i]);
        const QString arg = action.section(QLatin1Char(':'), 1);
        w = topmost(dpy, cls);
        if (!w) {
            std::fprintf(stderr, "x11shot: the window of class %s is gone\n", cls);
            return 1;
        }
        const QRect g = geometryOf(dpy, w);
        if (action.startsWith(QLatin1String("key:"))) {
            xtest.motion(dpy, -1, g.center().x(), g.center().y(), 0);
            XSetInputFocus(dpy, w, RevertToPointerRoot, CurrentTime);
            const KeyCode code = XKeysymToKeycode(dpy, XStringToKeysym(arg.toLatin1().constData()));
            xtest.key(dpy, code, True, 0);
            xtest.key(dpy, code, False, 0);
        } else if (action.startsWith(QLatin1String("click:"))) {
            xtest.motion(dpy, -1, g.x() + arg.section(QLatin1Char(','), 0, 0).toInt(), g.y() + arg.section(QLatin1Char(','), 1, 1).toInt(), 0);
            xtest.button(dpy, 1, True, 0);
            xtest.button(dpy, 1, False, 0);
        } else if (action.startsWith(QLatin1String("sleep:"))) {
            XFlush(dpy);
            QThread::msleep(arg.toULong());
        } else if (action.startsWith(QLatin1String("shot:"))) {
            XSync(dpy, False);
            const QPixmap pm = QGuiApplication::primaryScreen()->grabWindow(0, g.x(), g.y(), g.width(), g.height());
            if (pm.isNull() || !pm.save(arg, "PNG")) {
                std::fprintf(stderr, "x11shot: could not save %s\n", qPrintable(arg));
                return 1;
            }
        } else {
            std::fprintf(stderr, "x11shot: unknown action %s\n", argv[i]);
            return 2;
        }
        XSync(dpy, False);
    }
    XCloseDisplay(dpy);
    return 0;
}
