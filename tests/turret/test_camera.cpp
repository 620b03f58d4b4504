// The camera tick: the frame file with its crosshair and the tick readout;
// a missing file freezes the picture until the movement page is chosen again.
#include "turret/core/CameraFrame.h"
#include "turret/ui/CameraView.h"
#include "turret/ui/PanelButton.h"
#include "turret/ui/TfrmControl.h"

#include "support/FakePlatform.h"
#include "support/TempDir.h"

#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <gtest/gtest.h>

using namespace kv::turret;

namespace {

// This is the fill colour of the test frames; pixels in the crosshair's gap must keep it.
const QColor kBlue(0, 0, 200);

// The BMP is encoded in memory from a solid image, so each test writes its own frame file without
// needing a fixture file.
QByteArray bmp(QSize size, QColor colour)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "BMP");
    return bytes;
}

// The control screen is built directly, without the access screen. Its frame file points into the
// temp install, and cam.bmp exists only once a test writes it.
class CameraTick : public ::testing::Test {
protected:
    void SetUp() override
    {
        TurretSettings s;
        s.accessCode = QStringLiteral("58617");
        s.frameFile = install.file(QStringLiteral("cam.bmp"));
        screen = std::make_unique<TfrmControl>(s);
        screen->show();
    }
    // While the camera runs, the Movement menu button shows the tick readout.
    QString readout() const { return screen->menuButton(TfrmControl::Movement)->text(); }

    kv::test::TempInstall install;
    kv::test::FakePlatform fake;
    std::unique_ptr<TfrmControl> screen;
};

} // namespace

TEST(CameraFrame, CrosshairLeavesATenPixelGapAtTheCentre)
{
    QImage img(720, 480, QImage::Format_RGB32);
    img.fill(kBlue);
    drawCrosshair(img);
    // This is the centre of the 720x480 frame.
    const int cx = 360, cy = 240;
    // Each arm is white from 5 to 40 px out from the centre, in all four directions.
    for (int d : {5, 20, 40}) {
        EXPECT_EQ(img.pixelColor(cx - d, cy), QColor(Qt::white)) << d;
        EXPECT_EQ(img.pixelColor(cx + d, cy), QColor(Qt::white)) << d;
        EXPECT_EQ(img.pixelColor(cx, cy - d), QColor(Qt::white)) << d;
        EXPECT_EQ(img.pixelColor(cx, cy + d), QColor(Qt::white)) << d;
    }
    // Offsets 0 and 4 fall in the gap and offset 41 lies past the arm's end, so all three stay
    // blue.
    for (int d : {0, 4, 41})
        EXPECT_EQ(img.pixelColor(cx + d, cy), kBlue) << d;
    // One pixel beside an arm is blue, so the arm is one pixel thick.
    EXPECT_EQ(img.pixelColor(cx + 20, cy + 1), kBlue);
}

TEST(CameraFrame, ReadoutIsThePreviousTickTimeMinusNow)
{
    // stamp() returns the previous time minus now, starting from 0: 0 - 1234 = -1234. Next, 1234 -
    // 1250 = -16. Calling again at the same time gives 0.
    CameraFrame f;
    EXPECT_EQ(f.stamp(1234), -1234);
    EXPECT_EQ(f.stamp(1250), -16);
    EXPECT_EQ(f.stamp(1250), 0);
}

TEST_F(CameraTick, LoadsTheFrameMarksItAndShowsTheTickTime)
{
    install.write(QStringLiteral("cam.bmp"), bmp({720, 480}, kBlue));
    // With an empty port name, no turret is reachable, but the camera runs anyway.
    screen->portList()->setEditText(QString()); // no turret: the camera still runs
    screen->chooseMenu(TfrmControl::Movement);
    ASSERT_TRUE(screen->cameraRunning());
    // The menu choice tries to open the port and reports that failure, so the list is cleared
    // before the tick's own checks.
    fake.errors.clear(); // the port error of the menu choice

    fake.ticks = 1234;
    const int runs = fake.eventRuns;
    screen->cameraTick();
    const QImage& shown = screen->camera()->frame();
    ASSERT_EQ(shown.size(), QSize(720, 480));
    EXPECT_EQ(shown.pixelColor(360 - 40, 240), QColor(Qt::white));
    EXPECT_EQ(shown.pixelColor(360, 240), kBlue);
    EXPECT_EQ(readout(), QStringLiteral("-1234"));
    EXPECT_TRUE(screen->cameraRunning()) << "the next tick is due";
    // Each tick runs pending screen events, which the fake counts in eventRuns.
    EXPECT_GT(fake.eventRuns, runs) << "screen events run after each tick";

    // Advancing the fake clock by 16 ticks makes the readout -16.
    fake.advance(16);
    screen->cameraTick();
    EXPECT_EQ(readout(), QStringLiteral("-16"));
    EXPECT_TRUE(fake.errors.empty());
}

TEST_F(CameraTick, MissingFrameFileFreezesThePictureUntilTheMovementPageIsChosenAgain)
{
    install.write(QStringLiteral("cam.bmp"), bmp({720, 480}, kBlue));
    screen->portList()->setEditText(QString());
    screen->chooseMenu(TfrmControl::Movement);
    screen->cameraTick();
    fake.errors.clear();

    // Removing the file makes the next tick report exactly one error naming it, stop the camera
    // and keep the last picture.
    QFile::remove(install.file(QStringLiteral("cam.bmp")));
    screen->cameraTick();
    ASSERT_EQ(fake.errors.size(), 1u);
    EXPECT_TRUE(fake.errors[0].contains(QStringLiteral("cam.bmp"))) << fake.errors[0].toStdString();
    EXPECT_FALSE(screen->cameraRunning()) << "frozen";
    EXPECT_EQ(screen->camera()->frame().pixelColor(10, 10), kBlue) << "the last picture stays";

    install.write(QStringLiteral("cam.bmp"), bmp({720, 480}, Qt::darkGreen));
    // Choosing Movement again restarts the ticks, and the new green file is loaded.
    screen->chooseMenu(TfrmControl::Movement);
    EXPECT_TRUE(screen->cameraRunning()) << "restarted";
    screen->cameraTick();
    EXPECT_EQ(screen->camera()->frame().pixelColor(10, 10), QColor(Qt::darkGreen));
}

TEST_F(CameraTick, WithoutACaptureWindowTheTicksStillLoadTheFrameFile)
{
    CaptureWindow capture;
    // On this platform, start() fails and no capture window exists.
    EXPECT_FALSE(capture.start(kCameraSize)) << "no capture window on this platform";
    EXPECT_FALSE(capture.exists());
    // For a 320x240 frame the centre is (160, 120), so the left arm's outer pixel is at x = 120.
    install.write(QStringLiteral("cam.bmp"), bmp({320, 240}, kBlue)); // a smaller camera: the crosshair follows its centre
    screen->portList()->setEditText(QString());
    screen->chooseMenu(TfrmControl::Movement);
    screen->cameraTick();
    EXPECT_EQ(screen->camera()->frame().pixelColor(160 - 40, 120), QColor(Qt::white));
}
