// The preview's screen as a real window on an X display (run_xvfb.sh starts
// Xvfb): keys arrive as X key events through XTest, the replay clock is the
// test's, and the replayed point's values are compared with the track's
// records as written in the file.
#include "RecordedField.h"

#include "preview/ui/TfmPreview.h"
#include "support/FakePlatform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace kv;
using namespace kv::preview;

namespace {

class XKeys {
public:
    XKeys()
        : dpy_(XOpenDisplay(nullptr))
    {
    }
    ~XKeys()
    {
        if (dpy_)
            XCloseDisplay(dpy_);
    }
    bool ok() const { return dpy_ != nullptr; }

    void focus(WId window)
    {
        XSetInputFocus(dpy_, Window(window), RevertToParent, CurrentTime);
        XSync(dpy_, False);
    }
    void press(KeySym sym)
    {
        const KeyCode code = XKeysymToKeycode(dpy_, sym);
        XTestFakeKeyEvent(dpy_, code, True, 0);
        XTestFakeKeyEvent(dpy_, code, False, 0);
        XSync(dpy_, False);
    }

private:
    Display* dpy_;
};

// Lets window events run until done() holds; false when it never did.
// Returns as soon as it holds: only the X server's round trip is waited for.
template <typename Done>
bool until(Done done)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 5000)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

QStringList shownTexts(const PointReadout& r)
{
    return {r.date, r.time, r.speed, r.path, r.area};
}

} // namespace

TEST(PreviewOnX, ReplaysARecordedFieldDrivenByKeys)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X display (run_xvfb.sh)";
    XKeys keys;
    ASSERT_TRUE(keys.ok());
    test::FakePlatform pf;
    test::TempInstall inst;
    const auto records = test::makeRecords(600);
    test::writeField(inst, test::trackText(records), "[Settings]\r\nTimeShift=3\r\n[Functions]\r\nMAX_SPEED=13\r\n");
    const auto before = test::snapshot(inst.path());

    TfmPreview form(inst.path());
    form.show();
    ASSERT_TRUE(until([&] { return form.windowHandle() && form.windowHandle()->isExposed(); }));
    ASSERT_TRUE(form.LoadField());
    EXPECT_EQ(shownTexts(form.shown()), test::expectedReadout(records[0], 3));
    keys.focus(form.winId());
    ASSERT_TRUE(until([&] { return form.isActiveWindow(); }));

    keys.press(XK_5);
    keys.press(XK_5);
    keys.press(XK_5);
    keys.press(XK_6);
    ASSERT_TRUE(until([&] { return form.replay().playing(); }));
    EXPECT_EQ(form.replay().rate(), 8);

    // Two seconds at 8x: 16 s of recording, 160 points at ten a second.
    pf.ticks += 1000;
    form.tReplayTimer();
    pf.ticks += 1000;
    form.tReplayTimer();
    ASSERT_EQ(form.replay().current(), 160u);
    EXPECT_EQ(shownTexts(form.shown()), test::expectedReadout(records[160], 3));

    keys.press(XK_space);
    ASSERT_TRUE(until([&] { return !form.replay().playing(); }));
    pf.ticks += 3000;
    form.tReplayTimer();
    EXPECT_EQ(form.replay().current(), 160u) << "paused";

    const double zoom = form.zoom();
    keys.press(XK_Up);
    ASSERT_TRUE(until([&] { return form.zoom() == zoom * 2; }));
    keys.press(XK_Left);
    ASSERT_TRUE(until([&] { return form.replay().rate() == 4; }));

    // On to the end: 60 s of recording, 44 left.
    keys.press(XK_6);
    ASSERT_TRUE(until([&] { return form.replay().playing(); }));
    for (int i = 0; i < 11 && form.replay().playing(); ++i) {
        pf.ticks += 1000;
        form.tReplayTimer();
    }
    EXPECT_EQ(form.replay().current(), records.size() - 1);
    EXPECT_EQ(shownTexts(form.shown()), test::expectedReadout(records.back(), 3));
    EXPECT_FALSE(form.replay().playing());

    keys.press(XK_Escape);
    ASSERT_TRUE(until([&] { return !form.isVisible(); })) << "Esc ends the preview";
    EXPECT_EQ(test::snapshot(inst.path()), before) << "the preview writes nothing";
}
