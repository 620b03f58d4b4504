// Drives panTiltBench's screens on a real X display (an Xvfb) and saves a
// screenshot of each: the access-code screen and the four control pages.
// Not a test. Usage: turretScreenshots <out dir>
#include "turret/ui/PanelButton.h"
#include "turret/ui/TfrmControl.h"
#include "turret/ui/TfrmPass.h"

#include "common/Platform.h"

#include "support/Socat.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

// Error reports go to stderr instead of a modal box that nobody would close.
class ScreenshotPlatform : public kv::Platform {
public:
    // Each report is printed as one line on stderr, and the run carries on.
    void reportError(const QString& text) override
    {
        std::fprintf(stderr, "error report: %s\n", qPrintable(text));
    }
};

// Ten rounds of events with 30 ms waits, about 300 ms in all, let the windows lay out and paint
// before a grab.
void settle()
{
    for (int i = 0; i < 10; ++i) {
        QApplication::processEvents();
        QTest::qWait(30);
    }
}

bool shoot(const QString& path)
{
    settle();
    // Window id 0 grabs the whole screen, so every visible window is in the shot.
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    // Each file is reported as saved or FAILED, and a failure makes main return 1.
    const bool ok = shot.save(path, "PNG");
    std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(path));
    return ok;
}

// A stand-in camera frame: sky, a field with rows, a post to aim at.
QImage demoFrame()
{
    // The frame is the camera size the tests use. The rows meet at (360, 220), and the post spans
    // x 350..370 across the centre, so the crosshair lands on it.
    QImage img(720, 480, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient sky(0, 0, 0, 220);
    sky.setColorAt(0, QColor(90, 140, 200));
    sky.setColorAt(1, QColor(190, 215, 235));
    p.fillRect(0, 0, 720, 220, sky);
    p.fillRect(0, 220, 720, 260, QColor(96, 128, 56));
    p.setPen(QPen(QColor(70, 100, 40), 3));
    for (int x = -700; x < 1420; x += 60)
        p.drawLine(360, 220, x, 480);
    p.fillRect(350, 160, 20, 110, QColor(120, 80, 40));
    return img;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: turretScreenshots <out dir>\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    // The output directory is created if it is missing.
    QDir().mkpath(out);
    ScreenshotPlatform platform;
    // Error reports go to stderr until setPlatform(nullptr) before exit.
    kv::setPlatform(&platform);

    // Settings.ini sets only FrameFile, so the default access code 58617 applies.
    QTemporaryDir install;
    const QString frame = install.filePath(QStringLiteral("cam.bmp"));
    demoFrame().save(frame, "BMP");
    {
        QFile ini(install.filePath(QStringLiteral("Settings.ini")));
        ini.open(QIODevice::WriteOnly);
        ini.write(QStringLiteral("[Turret]\r\nFrameFile=%1\r\n").arg(frame).toLocal8Bit());
    }
    // The socat pair gives the control screen a real port to open.
    kv::test::SocatPair line(install.path());

    // The actual screen size is passed in so that both screens are centred on the display.
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    kv::turret::TfrmPass pass(install.path(), screen);
    pass.show();
    // Three of the five digits are entered before the shot, so it shows a partly typed code.
    for (int d : {5, 8, 6})
        pass.digit(d);
    bool ok = shoot(out + QStringLiteral("/pantiltbench-access.png"));
    for (int d : {1, 7})
        pass.digit(d);
    pass.go();
    kv::turret::TfrmControl* control = pass.control();
    // If the code failed, there are no control pages to shoot, and the program returns 1.
    if (!control)
        return 1;
    control->portList()->setEditText(line.a());
    ok &= shoot(out + QStringLiteral("/pantiltbench-settings.png"));

    control->chooseMenu(kv::turret::TfrmControl::Movement);
    // A press at (118, 52) gives offsets (38, -28), so the readouts and terminal show numbers.
    control->pressPad({118, 52});
    ok &= shoot(out + QStringLiteral("/pantiltbench-movement.png"));
    control->releasePad();

    control->chooseMenu(kv::turret::TfrmControl::Debug);
    control->speedSlider()->setValue(5);
    control->stepSlider()->setValue(250);
    control->arrowClicked(kv::turret::Arrow::Left);
    // The Up key shows its code in the key field and sends an Up arrow command.
    QTest::keyClick(control->keyField(), Qt::Key_Up);
    ok &= shoot(out + QStringLiteral("/pantiltbench-debug.png"));

    control->fireClicked();
    control->chooseMenu(kv::turret::TfrmControl::Terminal);
    control->sendTerminal();
    ok &= shoot(out + QStringLiteral("/pantiltbench-terminal.png"));

    control->close();
    kv::setPlatform(nullptr);
    return ok ? 0 : 1;
}
