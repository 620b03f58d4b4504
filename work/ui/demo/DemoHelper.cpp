// kvwork-demo-helper: what scripts/demo and the documentation need around
// kvWork, kept out of the program itself.
//
//   kvwork-demo-helper art INSTALL_DIR
//       writes the info tile backgrounds into INSTALL_DIR/_imgs/forms
//   kvwork-demo-helper wait CLASS SECONDS [MINWIDTH]
//       waits until a window of WM_CLASS CLASS (at least MINWIDTH pixels
//       wide) is mapped on $DISPLAY
//   kvwork-demo-helper key CLASS KEYSYM...
//       presses keys in the mapped window of WM_CLASS CLASS (X keysym names: 6, e, Escape)
//   kvwork-demo-helper tap CLASS INSTALL_DIR menu N | map N
//       a real pointer click (XTest) on the work screen's picture button: the
//       N-th shown button of the open menu, or map button N (0 next to the
//       menu, 1 left of it); the layout comes from INSTALL_DIR/Settings.ini
//   kvwork-demo-helper shot FILE
//       saves the X screen once as FILE (PNG)
//   kvwork-demo-helper grab DIR SECONDS
//       saves the X screen as DIR/screen-NNNN.png every SECONDS until stopped
//   kvwork-demo-helper screenshots DIR
//       the work screen on a generated field, day and night, as
//       DIR/work-day.png, DIR/work-night.png and DIR/work-menu.png
#include "FieldGen.h"

#include "common/Application.h"
#include "common/Cp1251.h"
#include "common/Platform.h"
#include "work/ui/Artwork.h"
#include "work/ui/TFGPS.h"
#include "work/ui/TFormSplash.h"
#include "work/ui/TFormWork.h"
#include "work/ui/WorkLayout.h"
#include "work/ui/WorkProgram.h"
#include "common/IniFile.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

int usage()
{
    std::fprintf(stderr,
                 "usage: kvwork-demo-helper art INSTALL_DIR\n"
                 "       kvwork-demo-helper wait CLASS SECONDS [MINWIDTH]\n"
                 "       kvwork-demo-helper key CLASS KEYSYM...\n"
                 "       kvwork-demo-helper tap CLASS INSTALL_DIR menu|map N\n"
                 "       kvwork-demo-helper shot FILE\n"
                 "       kvwork-demo-helper grab DIR SECONDS\n"
                 "       kvwork-demo-helper screenshots DIR\n");
    return 2;
}

// ---- X display ----

Window findMapped(Display* dpy, Window w, const char* name, int minWidth = 0)
{
    XClassHint hint{};
    if (XGetClassHint(dpy, w, &hint)) {
        const bool match = (hint.res_name && std::strcmp(hint.res_name, name) == 0)
            || (hint.res_class && std::strcmp(hint.res_class, name) == 0);
        if (hint.res_name)
            XFree(hint.res_name);
        if (hint.res_class)
            XFree(hint.res_class);
        XWindowAttributes a{};
        if (match && XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable && a.width >= minWidth)
            return w;
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (XQueryTree(dpy, w, &root, &parent, &children, &n)) {
        // Topmost first: the last child is on top.
        for (unsigned i = n; i > 0 && !found; --i)
            found = findMapped(dpy, children[i - 1], name, minWidth);
        if (children)
            XFree(children);
    }
    return found;
}

int waitWindow(const char* name, double seconds, int minWidth)
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return 1;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(long(seconds * 1000));
    Window w = 0;
    while (!(w = findMapped(dpy, DefaultRootWindow(dpy), name, minWidth)) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    XCloseDisplay(dpy);
    return w ? 0 : 1;
}

int sendKeys(const char* name, int argc, char** keys)
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return 1;
    const Window w = findMapped(dpy, DefaultRootWindow(dpy), name);
    if (!w) {
        XCloseDisplay(dpy);
        return 1;
    }
    for (int i = 0; i < argc; ++i) {
        const KeySym sym = XStringToKeysym(keys[i]);
        if (sym == NoSymbol)
            continue;
        XKeyEvent ev{};
        ev.display = dpy;
        ev.window = w;
        ev.root = DefaultRootWindow(dpy);
        ev.time = CurrentTime;
        ev.same_screen = True;
        ev.keycode = XKeysymToKeycode(dpy, sym);
        ev.type = KeyPress;
        XSendEvent(dpy, w, True, KeyPressMask, reinterpret_cast<XEvent*>(&ev));
        ev.type = KeyRelease;
        XSendEvent(dpy, w, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&ev));
        XSync(dpy, False);
        // One command per 50 ms tick of the work screen.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    XCloseDisplay(dpy);
    return 0;
}

// Where the work screen shows a picture button, from the same layout rules
// the program uses, and a click there.
int tap(const char* name, const QString& install, const std::string& where, int n)
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return 1;
    const Window w = findMapped(dpy, DefaultRootWindow(dpy), name, 700);
    XWindowAttributes a{};
    int x = 0, y = 0;
    Window child = 0;
    if (!w || !XGetWindowAttributes(dpy, w, &a)
        || !XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &x, &y, &child)) {
        XCloseDisplay(dpy);
        return 1;
    }
    const kv::IniDocument settings = kv::IniFile(QDir(install).filePath(QStringLiteral("Settings.ini"))).load();
    const QSize screen(DisplayWidth(dpy, DefaultScreen(dpy)), DisplayHeight(dpy, DefaultScreen(dpy)));
    const kv::work::WorkGeometry g = kv::work::workGeometry(
        screen, settings.readInteger(u"Settings", u"BigButtons", 0) != 0,
        settings.readInteger(u"Functions", u"VIEW", 0) != 0, settings.readInteger(u"Functions", u"LINE", 0));
    namespace L = kv::work::layout;
    QPoint at;
    if (where == "menu") {
        at = g.map.topLeft() + kv::work::menuPlace(g.map.width(), L::kMenu)
            + QPoint(L::kMenuBorder, L::kMenuBorder + n * L::kPictureButton);
    } else {
        const QPoint first = kv::work::mapButtonPlace(g.map.width(), L::kPictureButton, false, 0);
        at = g.map.topLeft()
            + (n == 0 ? first : kv::work::mapButtonPlace(g.map.width(), L::kPictureButton, true, first.x()));
    }
    at += QPoint(L::kPictureButton / 2, L::kPictureButton / 2);
    XTestFakeMotionEvent(dpy, -1, x + at.x(), y + at.y(), CurrentTime);
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, False, 50);
    XSync(dpy, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    XCloseDisplay(dpy);
    return 0;
}

QImage grabScreen(Display* dpy)
{
    const Window root = DefaultRootWindow(dpy);
    XWindowAttributes a{};
    XGetWindowAttributes(dpy, root, &a);
    XImage* xi = XGetImage(dpy, root, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!xi)
        return {};
    QImage img(a.width, a.height, QImage::Format_RGB32);
    for (int y = 0; y < a.height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < a.width; ++x) {
            const unsigned long p = XGetPixel(xi, x, y);
            line[x] = qRgb(int((p & xi->red_mask) >> 16), int((p & xi->green_mask) >> 8), int(p & xi->blue_mask));
        }
    }
    XDestroyImage(xi);
    return img;
}

volatile std::sig_atomic_t g_stop = 0;

int grabLoop(const QString& dir, double seconds)
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "kvwork-demo-helper: no X display\n");
        return 1;
    }
    QDir().mkpath(dir);
    std::signal(SIGTERM, [](int) { g_stop = 1; });
    std::signal(SIGINT, [](int) { g_stop = 1; });
    for (int n = 1; !g_stop; ++n) {
        const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(long(seconds * 1000));
        const QImage img = grabScreen(dpy);
        if (!img.isNull())
            img.save(QDir(dir).filePath(QStringLiteral("screen-%1.png").arg(n, 4, 10, QLatin1Char('0'))));
        while (!g_stop && std::chrono::steady_clock::now() < next)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    XCloseDisplay(dpy);
    return 0;
}

// ---- screenshots on a generated field ----

// No pauses on the splash (there is no receiver to wait for).
class QuickPlatform : public kv::Platform {
public:
    void wait(int) override {}
};

void writeText(const QString& path, const QString& text)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(kv::toCp1251(text));
}

int screenshots(int argc, char** argv, const QString& out)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    kv::Application app(argc, argv);
    QuickPlatform quick;
    kv::setPlatform(&quick);
    QTemporaryDir install;
    const QString oldDir = QDir::currentPath();
    QDir::setCurrent(install.path());
    writeText(QStringLiteral("Settings.ini"),
              QStringLiteral("[Settings]\r\nWidth=18\r\nTimeShift=3\r\nMapSize=1\r\n"
                             "[Functions]\r\nVIEW=1\r\nMIN_SPEED=5\r\nMAX_SPEED=12\r\nCOURSE_LINE=1\r\nPOI=1\r\nAB=1\r\nSQUARE=1\r\n"
                             "[View]\r\nSPEED=1\r\nPATH=1\r\nAREA=1\r\nAZIMUT=1\r\nDATE=1\r\nTIME=1\r\nFILL=1\r\n"
                             "FREQ=1\r\nQUALITY=1\r\nPDOP=1\r\nSQUARE=1\r\n"));
    kv::work::writeTileBackgrounds(install.filePath(QStringLiteral("_imgs/forms")));

    int rc = 0;
    {
        using namespace kv::work;
        WorkProgram program(QSize(1024, 768));
        for (int i = 0; i < TFormSplash::kStartStages; ++i)
            program.splash->Timer1Timer();
        TFormWork& w = *program.work;
        w.HideStatus();

        // Nine passes of a 300 m field, the tenth half driven, 10 fixes a
        // second at 10 km/h, with stretches driven too fast.
        bench::FieldSpec spec;
        spec.passLength = 300;
        spec.headingGons = 0;
        spec.fastEvery = 120;
        spec.fastLength = 25;
        const double step = spec.speed / 3.6 / spec.rateHz;
        const double cycle = spec.passLength + M_PI * spec.width / 2;
        const std::size_t count = std::size_t((9 * cycle + 0.62 * spec.passLength) / step);
        w.work.aGBASE.setLength(std::max<std::size_t>(w.work.aGBASE.length(), count));
        const bench::Pose pose = bench::makeField(spec, count, w.work.aGBASE);
        w.work.state.TrackCount = int(count);

        ViewTable& v = w.work.aView;
        v[view::SPEED].Value = 10.2;
        v[view::PATH].Value = double(count) * step;
        v[view::AREA].Value = double(count) * step * 18 / 10000;
        v[view::LAT].Value = 5530.1234;
        v[view::LONG].Value = 3736.0421;
        v[view::HEIGHT].Value = 152.4;
        v[view::UTM_X].Value = pose.x;
        v[view::UTM_Y].Value = pose.y;
        v[view::AZIMUT].Value = pose.azimut;
        v[view::FREQ].Value = 10;
        v[view::DATE].Text = QStringLiteral("111226");
        v[view::TIME].Text = QStringLiteral("090507,00");
        v[view::QUALITY].Value = 4;
        v[view::FILL].Value = 1;
        v[view::PDOP].Text = QStringLiteral("0,8");

        w.show();
        w.RunPendingCommand(); // the day palette queued by the showing
        w.DrawInfoTiles();
        w.RedrawMap();
        QDir().mkpath(out);
        rc |= !w.grab().save(QDir(out).filePath(QStringLiteral("work-day.png")));
        w.ToggleMenu();
        rc |= !w.grab().save(QDir(out).filePath(QStringLiteral("work-menu.png")));
        w.ToggleMenu();
        w.commands.queue(command::DayNight);
        w.RunPendingCommand();
        w.commands.queue(command::ZoomOut);
        w.RunPendingCommand();
        rc |= !w.grab().save(QDir(out).filePath(QStringLiteral("work-night.png")));
        w.FormClose();
    }
    QDir::setCurrent(oldDir);
    kv::setPlatform(nullptr);
    return rc;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return usage();
    const std::string cmd = argv[1];
    if (cmd == "art") {
        return kv::work::writeTileBackgrounds(QDir(QString::fromLocal8Bit(argv[2])).filePath(QStringLiteral("_imgs/forms"))) ? 0 : 1;
    }
    if (cmd == "wait" && (argc == 4 || argc == 5))
        return waitWindow(argv[2], std::atof(argv[3]), argc == 5 ? std::atoi(argv[4]) : 0);
    if (cmd == "key" && argc >= 4)
        return sendKeys(argv[2], argc - 3, argv + 3);
    if (cmd == "tap" && argc == 6)
        return tap(argv[2], QString::fromLocal8Bit(argv[3]), argv[4], std::atoi(argv[5]));
    if (cmd == "shot" && argc == 3) {
        Display* dpy = XOpenDisplay(nullptr);
        if (!dpy)
            return 1;
        const QImage img = grabScreen(dpy);
        XCloseDisplay(dpy);
        return !img.isNull() && img.save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    }
    if (cmd == "grab" && argc == 4)
        return grabLoop(QString::fromLocal8Bit(argv[2]), std::max(0.5, std::atof(argv[3])));
    if (cmd == "screenshots")
        return screenshots(argc, argv, QDir(QString::fromLocal8Bit(argv[2])).absolutePath());
    return usage();
}
