// The preview's screen as a real window on an X display (with_xvfb.sh starts
// Xvfb): keys arrive as X key events through XTest, the replay clock is the
// test's, and the replayed point's values are compared with the track's
// records as written in the file.
#include "RecordedField.h"

#include "preview/ui/TfmPreview.h"
#include "support/FakePlatform.h"
#include "support/XKeyboard.h"

#include <QGuiApplication>
#include <QWindow>
#include <gtest/gtest.h>

using namespace kv;
using namespace kv::preview;

namespace {

using kv::test::XKeyboard;

void press(const XKeyboard& keys, const char* keysym)
{
    keys.press(keys.keycode(keysym));
}

QStringList shownTexts(const PointReadout& r)
{
    return {r.date, r.time, r.speed, r.path, r.area};
}

} // namespace

TEST(PreviewOnX, ReplaysARecordedFieldDrivenByKeys)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X display (with_xvfb.sh)";
    XKeyboard keys;
    ASSERT_TRUE(keys.open());
    test::FakePlatform pf;
    test::TempInstall inst;
    const auto records = test::makeRecords(600);
    test::writeField(inst, test::trackText(records), "[Settings]\r\nTimeShift=3\r\n[Functions]\r\nMAX_SPEED=13\r\n");
    const auto before = test::snapshot(inst.path());

    TfmPreview form(inst.path());
    form.show();
    ASSERT_TRUE(XKeyboard::waitFor([&] { return form.windowHandle() && form.windowHandle()->isExposed(); }));
    ASSERT_TRUE(form.LoadField());
    EXPECT_EQ(shownTexts(form.shown()), test::expectedReadout(records[0], 3));
    keys.focus(form.winId());
    ASSERT_TRUE(XKeyboard::waitFor([&] { return form.isActiveWindow(); }));

    press(keys, "5");
    press(keys, "5");
    press(keys, "5");
    press(keys, "6");
    ASSERT_TRUE(XKeyboard::waitFor([&] { return form.replay().playing(); }));
    EXPECT_EQ(form.replay().rate(), 8);

    // Two seconds at 8x: 16 s of recording, 160 points at ten a second.
    pf.ticks += 1000;
    form.tReplayTimer();
    pf.ticks += 1000;
    form.tReplayTimer();
    ASSERT_EQ(form.replay().current(), 160u);
    EXPECT_EQ(shownTexts(form.shown()), test::expectedReadout(records[160], 3));

    press(keys, "space");
    ASSERT_TRUE(XKeyboard::waitFor([&] { return !form.replay().playing(); }));
    pf.ticks += 3000;
    form.tReplayTimer();
    EXPECT_EQ(form.replay().current(), 160u) << "paused";

    const double zoom = form.zoom();
    press(keys, "Up");
    ASSERT_TRUE(XKeyboard::waitFor([&] { return form.zoom() == zoom * 2; }));
    press(keys, "Left");
    ASSERT_TRUE(XKeyboard::waitFor([&] { return form.replay().rate() == 4; }));

    // On to the end: 60 s of recording, 44 left.
    press(keys, "6");
    ASSERT_TRUE(XKeyboard::waitFor([&] { return form.replay().playing(); }));
    for (int i = 0; i < 11 && form.replay().playing(); ++i) {
        pf.ticks += 1000;
        form.tReplayTimer();
    }
    EXPECT_EQ(form.replay().current(), records.size() - 1);
    EXPECT_EQ(shownTexts(form.shown()), test::expectedReadout(records.back(), 3));
    EXPECT_FALSE(form.replay().playing());

    press(keys, "Escape");
    ASSERT_TRUE(XKeyboard::waitFor([&] { return !form.isVisible(); })) << "Esc ends the preview";
    EXPECT_EQ(test::snapshot(inst.path()), before) << "the preview writes nothing";
}
