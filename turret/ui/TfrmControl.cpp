/*
 * Builds and drives the turret control screen. The constructor creates the menu bar, four stacked
 * pages and the version line; after that, chooseMenu switches pages and, for the movement page,
 * starts the camera timer and opens the link. Pad touches go through TouchPad::settle, and its
 * steps are sent in order over the link with waits between them. Each camera tick reloads the
 * frame file into the camera view. closeEvent stops the camera, closes the link and then calls
 * onClosed.
 */
#include "TfrmControl.h"

#include "CameraView.h"
#include "PadView.h"
#include "PanelButton.h"

#include "common/KeyCodes.h"
#include "common/Platform.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSerialPortInfo>
#include <QSlider>
#include <QStackedWidget>

#include <algorithm>

namespace kv::turret {
namespace {

const QColor kSilver(192, 192, 192);
const QColor kLightGreen(128, 255, 128);
const QColor kLightRed(255, 128, 128);
const QColor kLightCyan(128, 255, 255);
const QColor kAzure(0, 128, 255);
const QColor kLime(0, 255, 0);

constexpr int kTopBarHeight = 81;    // px
constexpr int kBottomLineHeight = 35;
constexpr int kMenuWidth = 133;
constexpr int kMenuHeight = 65;
constexpr int kGap = 8;

const char* const kMenuCaptions[] = {"НАСТРОЙКИ", "ДВИЖЕНИЕ", "ТЕРМИНАЛ", "ОТЛАДКА"};

QFont calibri(int pixelSize, bool bold = false)
{
    QFont f(QStringLiteral("Calibri"));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

void paint(QWidget* w, QColor background, QColor text = Qt::black)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::WindowText, text);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

QString offsetText(QPoint d)
{
    return QStringLiteral("%1 / %2").arg(d.x()).arg(d.y());
}

} // namespace

TfrmControl::TfrmControl(const TurretSettings& settings, QWidget* parent)
    : QWidget(parent)
    , settings_(settings)
    , link_([this] { return cbPort_ ? cbPort_->currentText() : QString(); })
{
    setObjectName(QStringLiteral("frmControl"));
    setWindowTitle(QStringLiteral("ТУРЕЛЬ"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setFont(calibri(19));
    paint(this, Qt::black);

    topBar_ = new QWidget(this);
    paint(topBar_, Qt::black);
    for (int i = 0; i < 4; ++i) {
        bMenu_[i] = new PanelButton(QStringLiteral("bMenu%1").arg(i + 1), QString::fromUtf8(kMenuCaptions[i]), kSilver, topBar_);
        // Menu buttons sit in one row at 8 + i * 141, so the fourth button runs from x 431 to 564.
        bMenu_[i]->setGeometry(kGap + i * (kMenuWidth + kGap), kGap, kMenuWidth, kMenuHeight);
        // Page(i) relies on the enum order Settings, Movement, Terminal, Debug matching both the
        // button order and the stack indices.
        bMenu_[i]->onClick = [this, i] { chooseMenu(Page(i)); };
    }
    panel7_ = new PanelButton(QStringLiteral("Panel7"), QStringLiteral("Х"), kLightRed, topBar_);
    // Closing goes through closeEvent, which releases the camera and the link before onClosed
    // runs.
    panel7_->onClick = [this] { close(); };

    pages_ = new QStackedWidget(this);
    for (int i = 0; i < 4; ++i)
        pages_->addWidget(new QWidget);
    buildSettingsPage(pages_->widget(Settings));
    buildMovementPage(pages_->widget(Movement));
    buildTerminalPage(pages_->widget(Terminal));
    buildDebugPage(pages_->widget(Debug));

    lVersion_ = new QLabel(QStringLiteral("  v181012"), this);
    lVersion_->setFont(calibri(21));
    paint(lVersion_, Qt::black, kAzure);

    // lbTerminal_ already exists here because buildTerminalPage ran above.
    link_.onListed = [this](const QString& line) { lbTerminal_->addItem(line); };

    tCam_.setInterval(kCameraTickMs);
    connect(&tCam_, &QTimer::timeout, this, [this] { cameraTick(); });

    // The resize triggers resizeEvent, which lays out every child through placeControls.
    // TfrmPass::go later sets the real geometry.
    resize(1024, 600);
    // Starting on Settings leaves the camera stopped and the link closed, since only Movement
    // starts them.
    chooseMenu(Settings);
}

TfrmControl::~TfrmControl()
{
    // This also runs when the window was never closed through closeEvent, so the capture and the
    // port are released either way.
    stopCamera();
    link_.close();
}

void TfrmControl::buildSettingsPage(QWidget* page)
{
    paint(page, kLightCyan);
    auto* title = new QLabel(QStringLiteral("НАСТРОЙКА ПОСЛЕДОВАТЕЛЬНОГО ПОРТА:"), page);
    title->setFont(calibri(24, true));
    title->setGeometry(16, 16, 600, 32);
    auto* portLabel = new QLabel(QStringLiteral("Порт:"), page);
    portLabel->setGeometry(16, 72, 120, 32);
    cbPort_ = new QComboBox(page);
    cbPort_->setObjectName(QStringLiteral("cbPort"));
    cbPort_->setEditable(true); // a port the system does not list can be typed in
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        cbPort_->addItem(info.portName());
    // No port is preselected, so the link gets an empty port name until one is picked or typed.
    cbPort_->setCurrentIndex(-1);
    cbPort_->setGeometry(140, 72, 480, 32);
    auto* speedLabel = new QLabel(QStringLiteral("Скорость:"), page);
    speedLabel->setGeometry(16, 116, 120, 32);
    cbSpeed_ = new QComboBox(page);
    cbSpeed_->setObjectName(QStringLiteral("cbSpeed"));
    for (int baud : {300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 57600, 115200})
        cbSpeed_->addItem(QString::number(baud));
    cbSpeed_->setCurrentText(QStringLiteral("9600")); // shown only: the turret always runs at 9600
    cbSpeed_->setGeometry(140, 116, 480, 32);
    bPortOpen_ = new QPushButton(QStringLiteral("Открыть порт"), page);
    bPortOpen_->setObjectName(QStringLiteral("bPortOpen"));
    bPortOpen_->setGeometry(16, 168, 184, 48);
    connect(bPortOpen_, &QPushButton::clicked, this, [this] { openPort(); });
    bPortClose_ = new QPushButton(QStringLiteral("Закрыть порт"), page);
    bPortClose_->setObjectName(QStringLiteral("bPortClose"));
    bPortClose_->setGeometry(216, 168, 184, 48);
    connect(bPortClose_, &QPushButton::clicked, this, [this] { closePort(); });
}

void TfrmControl::buildMovementPage(QWidget* page)
{
    paint(page, Qt::black);
    for (int i = 0; i < 4; ++i) {
        pSensor_[i] = new PanelButton(QStringLiteral("pSensor%1").arg(i + 1), QString::number(i + 1), kSilver, page);
        // Sensor panels stack down the left edge every 72 px (64 tall plus an 8 px gap), so the
        // health gauge below them starts at 8 + 288 = 296.
        pSensor_[i]->setGeometry(kGap, kGap + i * 72, 64, 64);
    }
    gHealth_ = new QProgressBar(page);
    gHealth_->setObjectName(QStringLiteral("gHealth"));
    gHealth_->setOrientation(Qt::Vertical);
    gHealth_->setTextVisible(false);
    gHealth_->setRange(0, 100);
    gHealth_->setValue(0);
    gHealth_->setGeometry(kGap + 16, kGap + 4 * 72, 32, 160);
    iCam_ = new CameraView(page);
    // placeControls reads this view's x and width to decide where the right column begins.
    iCam_->move(80, 2);
    rightColumn_ = new QWidget(page);
    paint(rightColumn_, Qt::black);
    // The pad view keeps a reference to pad_, a member that lives as long as this screen.
    iCursor_ = new PadView(pad_, rightColumn_);
    iCursor_->onPress = [this](QPoint at) { pressPad(at); };
    iCursor_->onRelease = [this] { releasePad(); };
    pFire_ = new PanelButton(QStringLiteral("pFire"), QStringLiteral("ОГОНЬ"), kLightRed, rightColumn_);
    pFire_->setFont(calibri(27, true));
    pFire_->onClick = [this] { fireClicked(); };
}

void TfrmControl::buildTerminalPage(QWidget* page)
{
    paint(page, kAzure);
    lbTerminal_ = new QListWidget(page);
    lbTerminal_->setObjectName(QStringLiteral("lbTerminal"));
    lbTerminal_->setFont(calibri(19));
    lbTerminal_->setStyleSheet(QStringLiteral("QListWidget { background: black; color: rgb(0,255,0); }"));
    lbTerminal_->addItem(QStringLiteral(" ----- ТЕРМИНАЛ -----"));
    eToPort_ = new QLineEdit(QStringLiteral("$TURN_V,STEP,5,100,1;"), page);
    eToPort_->setObjectName(QStringLiteral("eToPort"));
    eToPort_->setFont(calibri(24));
    bPortSend_ = new QPushButton(QStringLiteral("Отправить"), page);
    bPortSend_->setObjectName(QStringLiteral("bPortSend"));
    connect(bPortSend_, &QPushButton::clicked, this, [this] { sendTerminal(); });
}

void TfrmControl::buildDebugPage(QWidget* page)
{
    paint(page, kLightCyan);
    auto arrow = [&](const QString& name, int x, int y, Arrow a) {
        auto* b = new QPushButton(name, page);
        b->setObjectName(name);
        b->setGeometry(x, y, 65, 65);
        b->setFocusPolicy(Qt::NoFocus); // the key field keeps the keys
        // Each arrow button captures its own Arrow value by copy for arrowClicked.
        connect(b, &QPushButton::clicked, this, [this, a] { arrowClicked(a); });
        return b;
    };
    bUp_ = arrow(QStringLiteral("bUp"), 96, 24, Arrow::Up);
    bLeft_ = arrow(QStringLiteral("bLeft"), 24, 96, Arrow::Left);
    bRight_ = arrow(QStringLiteral("bRight"), 168, 96, Arrow::Right);
    bDown_ = arrow(QStringLiteral("bDown"), 96, 168, Arrow::Down);
    eKey_ = new QLineEdit(page);
    eKey_->setObjectName(QStringLiteral("eKey"));
    eKey_->setAlignment(Qt::AlignCenter);
    eKey_->setGeometry(96, 96, 65, 65);
    // The filter turns arrow keys pressed in this field into clicks on the arrow buttons (see
    // eventFilter).
    eKey_->installEventFilter(this);

    lSpeed_ = new QLabel(QStringLiteral("Скорость поворота:"), page);
    lSpeed_->setObjectName(QStringLiteral("lSpeed"));
    lSpeed_->setGeometry(280, 24, 420, 28);
    tbSpeed_ = new QSlider(Qt::Horizontal, page);
    tbSpeed_->setObjectName(QStringLiteral("tbSpeed"));
    tbSpeed_->setRange(1, 50);
    tbSpeed_->setValue(2);
    tbSpeed_->setGeometry(280, 56, 420, 36);
    // The labels show the slider value only after its first change; until then they keep their
    // plain captions.
    connect(tbSpeed_, &QSlider::valueChanged, this,
            [this](int v) { lSpeed_->setText(QStringLiteral("Скорость поворота (%1):").arg(v)); });
    lStepCount_ = new QLabel(QStringLiteral("Количество шагов:"), page);
    lStepCount_->setObjectName(QStringLiteral("lStepCount"));
    lStepCount_->setGeometry(280, 112, 420, 28);
    tbStepCount_ = new QSlider(Qt::Horizontal, page);
    tbStepCount_->setObjectName(QStringLiteral("tbStepCount"));
    tbStepCount_->setRange(1, 10000);
    tbStepCount_->setValue(100);
    tbStepCount_->setGeometry(280, 144, 420, 36);
    connect(tbStepCount_, &QSlider::valueChanged, this,
            [this](int v) { lStepCount_->setText(QStringLiteral("Количество шагов (%1):").arg(v)); });
}

void TfrmControl::resizeEvent(QResizeEvent*)
{
    placeControls();
}

void TfrmControl::placeControls()
{
    const int w = width();
    const int h = height();
    topBar_->setGeometry(0, 0, w, kTopBarHeight);
    panel7_->setGeometry(w - kGap - kMenuHeight, kGap, kMenuHeight, kMenuHeight);
    lVersion_->setGeometry(0, h - kBottomLineHeight, w, kBottomLineHeight);
    // middle is the page height between the top bar and the version line, 600 - 81 - 35 = 484 at
    // the default size.
    const int middle = h - kTopBarHeight - kBottomLineHeight;
    pages_->setGeometry(0, kTopBarHeight, w, middle);

    const int rightLeft = iCam_->x() + iCam_->width() + kGap;
    // The width is clamped at 0 so a window narrower than the camera side gives no negative width.
    rightColumn_->setGeometry(rightLeft, 0, std::max(0, w - rightLeft), middle);
    // The column counts as at least 188 px, the fire button's width, so the button's left offset
    // is never negative.
    const int colWidth = std::max(rightColumn_->width(), 188);
    iCursor_->move((colWidth - TouchPad::kSize) / 2, kGap);
    pFire_->setGeometry((colWidth - 188) / 2, kGap + TouchPad::kSize + 24, 188, 112);

    const int sendWidth = 180;
    // The list fills the page above the send row: at 484 px it is 484 - 24 - 44 = 416 tall, ending
    // 8 px above the row at 432.
    lbTerminal_->setGeometry(kGap, kGap, w - 2 * kGap, middle - 3 * kGap - 44);
    eToPort_->setGeometry(kGap, middle - kGap - 44, w - 3 * kGap - sendWidth, 44);
    bPortSend_->setGeometry(w - kGap - sendWidth, middle - kGap - 44, sendWidth, 44);
}

void TfrmControl::showEvent(QShowEvent*)
{
    frame_ = CameraFrame(); // the frame picture lives while the screen is shown
}

void TfrmControl::closeEvent(QCloseEvent* event)
{
    stopCamera();
    link_.close();
    // The frame is dropped at close and recreated in showEvent.
    frame_ = CameraFrame();
    event->accept();
    if (onClosed)
        onClosed();
}

void TfrmControl::chooseMenu(Page page)
{
    // Every caption is restored first because pressPad, redrawPad and cameraTick overwrite the
    // Debug, Terminal and Movement captions with live readings.
    for (int i = 0; i < 4; ++i) {
        bMenu_[i]->setColour(kSilver);
        bMenu_[i]->setText(QString::fromUtf8(kMenuCaptions[i]));
    }
    page_ = page;
    pages_->setCurrentIndex(page);
    bMenu_[page]->setColour(kLightGreen);
    // The camera stops on every switch, even when Movement is chosen again, which restarts it.
    // Re-choosing Movement is therefore how a picture frozen by a load error resumes.
    stopCamera();
    if (page == Movement) {
        redrawPad();
        startCamera();
        if (!link_.isOpen())
            link_.open();
    }
    if (page == Debug)
        eKey_->setFocus();
}

void TfrmControl::openPort()
{
    link_.open();
}

void TfrmControl::closePort()
{
    link_.close();
}

void TfrmControl::pressPad(QPoint at)
{
    // press returns the new offset, which is shown on the Debug button. redrawPad then sends
    // whatever movement it needs.
    bMenu_[Debug]->setText(offsetText(pad_.press(at)));
    redrawPad();
}

void TfrmControl::releasePad()
{
    pad_.release();
    redrawPad();
}

void TfrmControl::redrawPad()
{
    // settle yields the commands for the pad's current state, each with a wait to take before it.
    // An empty list sends nothing and leaves the pad unmarked.
    const std::vector<PadStep> steps = pad_.settle();
    // repaint draws at once instead of scheduling, so the knob is current before the waits and
    // sends below.
    iCursor_->repaint();
    bMenu_[Terminal]->setText(offsetText(pad_.offset()));
    if (steps.empty())
        return;
    for (const PadStep& s : steps) {
        if (s.waitMs > 0)
            platform().wait(s.waitMs);
        if (!link_.send(s.command))
            return; // reported; the offsets count as not sent
    }
    // This is reached only when every step was sent.
    pad_.markSent();
}

void TfrmControl::fireClicked()
{
    // The button is painted red and events are processed before the send, so the flash shows while
    // the command goes out. It turns light red again after kFireFlashMs.
    pFire_->setColour(Qt::red);
    pFire_->repaint();
    platform().processEvents();
    link_.send(fire());
    platform().wait(kFireFlashMs);
    pFire_->setColour(kLightRed);
}

void TfrmControl::arrowClicked(Arrow arrow)
{
    // Speed and step count come from the sliders as they stand; at their defaults that is speed 2
    // and 100 steps.
    link_.send(arrowCommand(arrow, tbSpeed_->value(), tbStepCount_->value()));
}

void TfrmControl::sendTerminal()
{
    link_.send(eToPort_->text());
}

void TfrmControl::startCamera()
{
    capture_.start(kCameraSize); // without a capture window the frame file still feeds the picture
    tCam_.start();
}

void TfrmControl::stopCamera()
{
    // stopCamera runs on every page switch, at close and in the destructor. The exists check keeps
    // it from stopping a capture that was never started.
    tCam_.stop();
    if (capture_.exists())
        capture_.stop();
}

void TfrmControl::cameraTick()
{
    // The tick lets screen events run at its end; a tick nested in that must
    // not stack another load on top of this one.
    if (inCameraTick_)
        return;
    const QScopedValueRollback<bool> busy(inCameraTick_, true);
    // The timer is paused during the load and restarted only after a frame is shown, so the next
    // tick comes kCameraTickMs after this one ends.
    tCam_.stop();
    QString error;
    if (!frame_.load(settings_.frameFile, &error)) {
        // The timer stays stopped: the picture freezes until the movement page is chosen again.
        platform().reportError(error);
        return;
    }
    iCam_->setFrame(frame_.image());
    // The Movement caption shows the frame's stamp for the current tick count.
    bMenu_[Movement]->setText(QString::number(frame_.stamp(platform().tickCount())));
    tCam_.start();
    platform().processEvents();
}

bool TfrmControl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == eKey_ && event->type() == QEvent::KeyPress) {
        // virtualKey gives 0 when a key has no code; the field then keeps its previous text.
        const int vk = virtualKey(*static_cast<QKeyEvent*>(event));
        if (vk != 0)
            eKey_->setText(QString::number(vk));
        switch (vk) {
        case VK_LEFT: bLeft_->click(); break;
        case VK_UP: bUp_->click(); break;
        case VK_RIGHT: bRight_->click(); break;
        case VK_DOWN: bDown_->click(); break;
        default: break;
        }
        // Every key press on the field is consumed, so typed characters never reach the line edit
        // as text.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kv::turret
