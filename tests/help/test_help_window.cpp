// The help window: pages from the installation folder, the keys, dragging,
// a broken page, the about text and the settings that place the window.
#include "help/core/AboutText.h"
#include "help/core/ManualPages.h"
#include "help/ui/PageView.h"
#include "help/ui/TfmHelp.h"

#include "support/FakePlatform.h"
#include "support/TempDir.h"

#include <QBuffer>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

using kv::help::PageView;
using kv::help::TfmHelp;

namespace {

// Every window in this file is built for a 1024 by 768 screen, and the expected widths follow from
// it: 864 for the window, and 848 (864 less 16) for the page area.
const QSize kScreen(1024, 768);

// Encodes a solid image of the given size and colour as PNG bytes in memory, so the test never
// needs image files of its own.
QByteArray png(QSize size, QColor colour)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

// Each test gets a fresh temporary installation and a fake platform that records errors, program
// starts and Esc messages, so no test sees another's files.
class HelpWindow : public ::testing::Test {
protected:
    // Page n is the file _imgs/Manual/_scr/n.png under the installation; gaps in the numbers are
    // made by skipping n.
    void page(int n, QSize size, QColor colour = Qt::white)
    {
        install.write(QStringLiteral("_imgs/Manual/_scr/%1.png").arg(n), png(size, colour));
    }
    // The window reads the installation folder given here; it is shown before it is returned, so
    // the tests check the state after showing.
    std::unique_ptr<TfmHelp> shown()
    {
        auto w = std::make_unique<TfmHelp>(install.path(), kScreen);
        w->show();
        return w;
    }
    // Qt::Key_0 to Qt::Key_9 share the codes of the characters '0' to '9', so a digit character is
    // cast straight to its key.
    static void key(QWidget* w, char digit) { QTest::keyClick(w, Qt::Key(digit)); }

    kv::test::TempInstall install;
    kv::test::FakePlatform fake;
};

} // namespace

TEST_F(HelpWindow, ShowsExistingPagesInOrderSkippingGaps)
{
    page(0, {600, 400});
    page(1, {700, 300});
    page(3, {500, 200});
    page(100, {500, 200}); // beyond the last page number: never read
    auto w = shown();
    const auto& col = w->pageView()->column();
    ASSERT_EQ(col.count(), 3);
    EXPECT_EQ(col.number(0), 0);
    EXPECT_EQ(col.number(1), 1);
    EXPECT_EQ(col.number(2), 3);
    const int area = w->pageView()->width();
    // The page area is 848 wide. Each page is centred with an integer halving, so page 0 is at x =
    // (848-600)/2 = 124.
    EXPECT_EQ(area, 864 - 16);
    EXPECT_EQ(col.rect(0), QRect((area - 600) / 2, 0, 600, 400));
    // Pages are stacked 20 px apart: page 1 starts at 400 + 20 = 420, and page 3 at 420 + 300 + 20
    // = 740.
    EXPECT_EQ(col.rect(1), QRect((area - 700) / 2, 420, 700, 300));
    EXPECT_EQ(col.rect(2), QRect((area - 500) / 2, 740, 500, 200));
    EXPECT_FALSE(w->aboutShown());
    EXPECT_TRUE(fake.errors.empty());

    // What pView paints is what the column says.
    const QImage shot = w->pageView()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(col.rect(0).center()), QColor(Qt::white));
    // y = 410 lies in the gap between 400 and 420, and no page is painted there.
    EXPECT_EQ(shot.pixelColor(col.rect(0).left() + 10, 410), QColor(Qt::black)) << "the 20 px gap";
}

TEST_F(HelpWindow, ScrollKeysMoveTwoHundredPixelsWithinTheirLimits)
{
    page(0, {600, 2000});
    auto w = shown();
    const auto& col = w->pageView()->column();
    key(w.get(), '2');
    EXPECT_EQ(col.firstTop(), 0) << "key 2 on a fresh list does nothing";
    for (int i = 0; i < 3; ++i)
        key(w.get(), '3');
    // Each press of 3 moves the column by 200 px, so three presses put the top at -600.
    EXPECT_EQ(col.firstTop(), -600);
    for (int i = 0; i < 3; ++i)
        key(w.get(), '2');
    EXPECT_EQ(col.firstTop(), 0);
    key(w.get(), '2');
    EXPECT_EQ(col.firstTop(), 0) << "a fourth press does nothing";

    // Keypad digits are other keys.
    QTest::keyClick(w.get(), Qt::Key_3, Qt::KeypadModifier);
    EXPECT_EQ(col.firstTop(), 0);
}

TEST_F(HelpWindow, DraggingWithTheButtonHeldMovesThePages)
{
    page(0, {600, 1000});
    auto w = shown();
    PageView* view = w->pageView();
    const auto& col = view->column();
    const QPoint onPage = col.rect(0).center();

    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, onPage);
    // The move event is built by hand so that its buttons field reports the left button as held.
    // That is what makes the view drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(onPage + QPoint(0, -130)), view->mapToGlobal(QPointF(onPage + QPoint(0, -130))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    EXPECT_EQ(col.firstTop(), -130) << "the page follows the finger";
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, onPage + QPoint(0, -130));

    // Without the button only the position is recorded.
    QMouseEvent hover(QEvent::MouseMove, QPointF(onPage), view->mapToGlobal(QPointF(onPage)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(view, &hover);
    // The hover carries no held button, so the column stays where the drag left it.
    EXPECT_EQ(col.firstTop(), -130);
}

TEST_F(HelpWindow, BrokenPageEndsTheListWithOneErrorAndKeepsThePagesBeforeIt)
{
    page(0, {600, 400});
    // The 18 bytes are not a loadable image. The length is passed explicitly so that the whole
    // literal is stored.
    install.write(QStringLiteral("_imgs/Manual/_scr/1.png"), QByteArray("\x89PNG\r\n\x1a\nnot really", 18));
    page(2, {600, 400});
    auto w = shown();
    // Page 2 is valid but comes after the broken page 1, so the list holds only page 0.
    ASSERT_EQ(w->pageView()->column().count(), 1);
    EXPECT_EQ(w->pageView()->column().number(0), 0);
    ASSERT_EQ(fake.errors.size(), 1u);
    EXPECT_TRUE(fake.errors[0].contains(QStringLiteral("1.png"))) << fake.errors[0].toStdString();

    // The list is built once: showing the window again neither reads nor reports anything.
    w->hide();
    w->show();
    EXPECT_EQ(w->pageView()->column().count(), 1);
    EXPECT_EQ(fake.errors.size(), 1u);
}

TEST_F(HelpWindow, WithoutPagesTheAboutTextIsShownAndKeyOneTogglesIt)
{
    auto w = shown();
    ASSERT_TRUE(w->aboutShown());
    const QStringList lines = kv::help::aboutLines();
    ASSERT_EQ(lines.size(), 14);
    ASSERT_EQ(w->aboutLabels().size(), 14u);
    for (int i = 0; i < 14; ++i) {
        const QLabel* l = w->aboutLabels()[i];
        EXPECT_EQ(l->text(), lines[i]);
        // The labels start at (25, 40) and sit 20 px apart, so label 13 is at y = 300.
        EXPECT_EQ(l->pos(), QPoint(25, 40 + 20 * i));
        EXPECT_TRUE(l->font().bold());
        EXPECT_EQ(l->font().pointSize(), 12);
    }
    EXPECT_EQ(lines[5], QString());
    EXPECT_EQ(lines[13], QStringLiteral("полученный при использовании данного программного обеспечения."));

    key(w.get(), '1');
    EXPECT_FALSE(w->aboutShown());
    // After key 1 no label named lAbout1 remains among the children, so the labels are deleted
    // rather than hidden.
    EXPECT_TRUE(w->findChildren<QLabel*>(QStringLiteral("lAbout1")).isEmpty()) << "labels are released";
    key(w.get(), '1');
    // Exactly one lAbout1 after the second toggle shows that the old labels were not kept
    // alongside the new ones.
    EXPECT_EQ(w->findChildren<QLabel*>(QStringLiteral("lAbout1")).size(), 1) << "shown again, not twice";
}

TEST_F(HelpWindow, WithPagesKeyOneShowsTheAboutTextOverThem)
{
    page(0, {600, 400});
    auto w = shown();
    EXPECT_FALSE(w->aboutShown());
    key(w.get(), '1');
    EXPECT_TRUE(w->aboutShown());
}

TEST_F(HelpWindow, SettingsPlaceTheWindowAndDecideStayOnTop)
{
    {
        auto w = shown();
        // Without Settings.ini the window is 864 wide, stays on top and has no frame.
        EXPECT_EQ(w->geometry(), QRect(0, 0, 864, 768));
        EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_EQ(w->windowTitle(), QStringLiteral("СПРАВКА"));
    }
    // With these settings the window narrows to 764 and loses stay-on-top. The other keys in the
    // file must not prevent this.
    install.write(QStringLiteral("Settings.ini"), "[Settings]\r\nBigButtons=1\r\n[Mode]\r\nDebug=7\r\n");
    auto w = shown();
    EXPECT_EQ(w->geometry(), QRect(0, 0, 764, 768));
    EXPECT_FALSE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    const auto* lFon = w->findChild<QLabel*>(QStringLiteral("lFon"));
    const auto* lVersion = w->findChild<QLabel*>(QStringLiteral("lVersion"));
    ASSERT_TRUE(lFon && lVersion);
    EXPECT_EQ(lFon->text(), QStringLiteral("О ПРОГРАММЕ"));
    EXPECT_EQ(lFon->geometry(), QRect(8, 8, 764 - 16, 28));
    EXPECT_EQ(lVersion->text(), QStringLiteral("  ВЕРСИЯ 181003  "));
    // The version label sits 8 px above the bottom edge: 768 - 8 - 17 = 743.
    EXPECT_EQ(lVersion->geometry(), QRect(8, 768 - 8 - 17, 185, 17));
}

TEST_F(HelpWindow, BigButtonsWrittenAsTrueCountsAsAbsent)
{
    // Only the value 1 turns on big buttons, so "true" leaves the width at 864.
    install.write(QStringLiteral("Settings.ini"), "[Settings]\r\nBigButtons=true\r\n");
    auto w = shown();
    EXPECT_EQ(w->width(), 864);
}

TEST_F(HelpWindow, EscClosesTheWindow)
{
    auto w = shown();
    ASSERT_TRUE(w->isVisible());
    QTest::keyClick(w.get(), Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    // Esc only closes the window: nothing is started and no Esc is sent to another program.
    EXPECT_TRUE(fake.starts.empty());
    EXPECT_TRUE(fake.escapes.empty());
}
