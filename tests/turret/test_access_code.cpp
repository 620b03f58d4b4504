// The access-code screen and the settings behind it; where the control
// screen opens on small and large displays.
#include "turret/core/AccessCode.h"
#include "turret/core/TurretSettings.h"
#include "turret/ui/PanelButton.h"
#include "turret/ui/TfrmControl.h"
#include "turret/ui/TfrmPass.h"

#include "support/FakePlatform.h"
#include "support/TempDir.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace kv::turret;

namespace {

// Each test gets its own TempInstall, whose path the access screen is given to find Settings.ini,
// and a FakePlatform whose errors list the tests check for reports.
class AccessScreen : public ::testing::Test {
protected:
    // The default 1024x768 screen is the one the first test's centring arithmetic assumes.
    std::unique_ptr<TfrmPass> shown(QSize screen = {1024, 768})
    {
        auto p = std::make_unique<TfrmPass>(install.path(), screen);
        p->show();
        return p;
    }
    static void keyIn(TfrmPass& p, const char* digits)
    {
        // Subtracting '0' turns each character into its digit 0-9, and the loop ends at the
        // string's terminating NUL. digit() is called directly, so no key widgets are involved.
        for (const char* c = digits; *c; ++c)
            p.digit(*c - '0');
    }

    kv::test::TempInstall install;
    kv::test::FakePlatform fake;
};

} // namespace

TEST_F(AccessScreen, TheRightCodeOpensTheControlScreenAndHidesThisOne)
{
    auto p = shown();
    // The access screen has a fixed 450x250 size.
    EXPECT_EQ(p->size(), QSize(450, 250));
    // Centred on 1024x768: x = (1024 - 450) / 2 = 287 and y = (768 - 250) / 2 = 259.
    EXPECT_EQ(p->pos(), QPoint((1024 - 450) / 2, (768 - 250) / 2));
    // The field starts as a single space, and each digit then appends one star.
    EXPECT_EQ(p->field()->text(), QStringLiteral(" "));
    // Touch the keys as the operator does.
    for (int d : {5, 8, 6, 1, 7})
        QTest::mouseClick(p->digitKey(d), Qt::LeftButton);
    // Five digits give the leading space plus five stars.
    EXPECT_EQ(p->field()->text(), QStringLiteral(" *****"));
    QTest::mouseClick(p->findChild<PanelButton*>(QStringLiteral("pGo")), Qt::LeftButton);
    ASSERT_NE(p->control(), nullptr);
    EXPECT_TRUE(p->control()->isVisible());
    // The control screen opens as a stay-on-top window.
    EXPECT_TRUE(p->control()->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(p->isVisible());
    EXPECT_TRUE(fake.errors.empty());
}

TEST_F(AccessScreen, OneExtraDigitNeverOpensAndNothingClearsTheEntry)
{
    auto p = shown();
    // The default code 58617 followed by an extra 0 fails, so the comparison needs the exact text
    // and not a prefix.
    keyIn(*p, "586170");
    p->go();
    EXPECT_EQ(p->control(), nullptr);
    EXPECT_TRUE(p->isVisible());
    EXPECT_EQ(p->field()->text(), QStringLiteral(" ******")) << "the stars stay";
    // A failed attempt keeps the earlier digits, so these five are appended to make eleven and
    // still fail.
    keyIn(*p, "58617");
    p->go();
    EXPECT_EQ(p->control(), nullptr) << "further digits are appended to the wrong code";
    EXPECT_TRUE(fake.errors.empty()) << "a wrong code gives no message";
}

TEST_F(AccessScreen, ShowingTheScreenAgainDropsTheDigitsButKeepsTheStars)
{
    auto p = shown();
    // The "9" is dropped when the screen is shown again, but its star is kept. The five correct
    // digits then show six stars yet still open the control screen.
    keyIn(*p, "9");
    p->hide();
    p->show();
    keyIn(*p, "58617");
    EXPECT_EQ(p->field()->text(), QStringLiteral(" ******"));
    p->go();
    EXPECT_NE(p->control(), nullptr);
}

TEST_F(AccessScreen, TheCodeComesFromSettings)
{
    // The section is written with CRLF line ends. The configured code replaces the built-in 58617.
    install.write(QStringLiteral("Settings.ini"), "[Turret]\r\nAccessCode=0042\r\n");
    auto p = shown();
    keyIn(*p, "58617");
    p->go();
    EXPECT_EQ(p->control(), nullptr) << "the built-in default no longer opens";

    // A second screen reads the same Settings.ini and so also gets 0042.
    auto q = shown();
    keyIn(*q, "0042");
    q->go();
    // "0042" matches only as text; a numeric comparison would also accept "42".
    EXPECT_NE(q->control(), nullptr) << "compared as text: the leading zeros count";
}

TEST_F(AccessScreen, CloseKeyEndsTheProgramAndTheControlScreenCloseDoesTheSame)
{
    auto p = shown();
    // The pClose key hides the access screen.
    QTest::mouseClick(p->findChild<PanelButton*>(QStringLiteral("pClose")), Qt::LeftButton);
    EXPECT_FALSE(p->isVisible());

    auto q = shown();
    keyIn(*q, "58617");
    q->go();
    ASSERT_NE(q->control(), nullptr);
    // Panel7 on the control screen hides both the control screen and the access screen that opened
    // it.
    QTest::mouseClick(q->control()->findChild<PanelButton*>(QStringLiteral("Panel7")), Qt::LeftButton);
    EXPECT_FALSE(q->control()->isVisible());
    EXPECT_FALSE(q->isVisible());
}

TEST_F(AccessScreen, ControlScreenIsAtMost1024By600AndCentred)
{
    struct Case {
        QSize screen;
        QRect expected;
    };
    // The rectangle is at most 1024x600 and centred. On 1920x1080 that gives x = (1920 - 1024) / 2
    // = 448 and y = (1080 - 600) / 2 = 240. On 1024x768, y = 84. Smaller screens are filled whole.
    const Case cases[] = {
        {{800, 600}, {0, 0, 800, 600}},
        {{1920, 1080}, {448, 240, 1024, 600}},
        {{1024, 768}, {0, 84, 1024, 600}},
        {{640, 480}, {0, 0, 640, 480}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(controlScreenRect(c.screen), c.expected) << c.screen.width() << "x" << c.screen.height();

    auto p = shown({1920, 1080});
    keyIn(*p, "58617");
    p->go();
    ASSERT_NE(p->control(), nullptr);
    EXPECT_EQ(p->control()->geometry(), QRect(448, 240, 1024, 600));
}

TEST(TurretSettings, DefaultsAndConfiguredValues)
{
    kv::test::TempInstall install;
    const QString path = install.file(QStringLiteral("Settings.ini"));
    TurretSettings s = readTurretSettings(path);
    // With no Settings.ini present, the defaults apply.
    EXPECT_EQ(s.accessCode, QStringLiteral("58617"));
#ifdef Q_OS_WIN
    EXPECT_EQ(s.frameFile, QStringLiteral("c:\\cam.bmp"));
#else
    EXPECT_EQ(s.frameFile, QStringLiteral("/tmp/cam.bmp"));
#endif
    // The section and key are written in lower case, the code is empty, and spaces surround the
    // FrameFile key and value. The expectations show that names match regardless of case and that
    // the value is trimmed.
    install.write(QStringLiteral("Settings.ini"), "[turret]\r\naccesscode=\r\nFrameFile = /var/cam/frame.bmp \r\n");
    s = readTurretSettings(path);
    EXPECT_EQ(s.accessCode, QStringLiteral("58617")) << "an empty code does not unlock the bench";
    EXPECT_EQ(s.frameFile, QStringLiteral("/var/cam/frame.bmp"));
}
