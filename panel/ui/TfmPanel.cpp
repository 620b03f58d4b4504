#include "TfmPanel.h"

#include "panel/core/PanelSettings.h"
#include "panel/core/ProgramRunner.h"

#include "common/Cp1251.h"
#include "common/InstallPath.h"
#include "common/KeyCodes.h"
#include "common/LogLine.h"
#include "common/ScreenLook.h"
#include "common/X11Keys.h"

#include <QGuiApplication>

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace kv::panel {
namespace {

const QColor kBlue(0, 128, 192);   // titles, as on the other screens
const QColor kGreen(0, 192, 0);    // a receiver is set up
const QColor kRed(255, 0, 0);      // no receiver, the armed power button
const QColor kButton(40, 40, 40);  // button face
const QColor kSelected(255, 255, 0); // frame of the selected button

QLabel* makeLabel(QWidget* parent, const QString& name, int pixelSize, const QColor& colour)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    // What the labels show comes partly from outside (a field's name, the
    // power-off command's own words): always as text, never as markup.
    l->setTextFormat(Qt::PlainText);
    l->setFont(boldArial(pixelSize));
    QPalette p = l->palette();
    p.setColor(QPalette::Window, Qt::black);
    p.setColor(QPalette::WindowText, colour);
    l->setPalette(p);
    l->setAutoFillBackground(true);
    return l;
}

const char16_t* const kCaptions[] = {u"РАБОТА", u"КАЛЕНДАРЬ", u"GPS", u"СПРАВКА", u"ВЫКЛЮЧИТЬ"};
const char* const kButtonNames[] = {"bWork", "bCalendar", "bGPS", "bHelp", "bOff"};

} // namespace

QString TfmPanel::programOf(Button b)
{
    switch (b) {
    case Work: return QStringLiteral("kvWork");
    case Calendar: return QStringLiteral("kvCalendar");
    case Gps: return QStringLiteral("kvGPS");
    case Help: return QStringLiteral("kvHelp");
    default: return {};
    }
}

TfmPanel::TfmPanel(const QString& installDir, QWidget* parent)
    : QWidget(parent)
    , installDir_(installDir)
    , runner_(new ProgramRunner(installDir, this))
{
    makeBlackScreen(*this, QStringLiteral("fmPanel"), QStringLiteral("ПАНЕЛЬ"));

    lFon_ = makeLabel(this, QStringLiteral("lFon"), 24, kBlue);
    lFon_->setText(QStringLiteral("ПАНЕЛЬ УПРАВЛЕНИЯ"));
    lFon_->setAlignment(Qt::AlignCenter);
    lField_ = makeLabel(this, QStringLiteral("lField"), 28, Qt::white);
    lReceiver_ = makeLabel(this, QStringLiteral("lReceiver"), 28, kGreen);
    lState_ = makeLabel(this, QStringLiteral("lState"), 22, kBlue);
    lState_->setWordWrap(true); // a refused switching off says why, whole
    lState_->setAlignment(Qt::AlignLeft | Qt::AlignBottom);

    for (int i = 0; i < ButtonCount; ++i) {
        auto* b = new QPushButton(QString::fromUtf16(kCaptions[i]), this);
        b->setObjectName(QString::fromLatin1(kButtonNames[i]));
        b->setFont(boldArial(36));
        b->setFocusPolicy(Qt::NoFocus); // the window takes the keys
        connect(b, &QPushButton::clicked, this, [this, i] {
            select(i);
            press(Button(i));
        });
        buttons_.push_back(b);
    }
    connect(runner_, &ProgramRunner::finished, this, [this] { programEnded(); });

    refreshStatus();
    showSelection();
}

void TfmPanel::refreshStatus()
{
    const PanelStatus status = readPanelStatus(installDir_);
    lField_->setText(status.fieldText());
    lReceiver_->setText(status.receiverText());
    QPalette p = lReceiver_->palette();
    p.setColor(QPalette::WindowText, status.receiverSet ? kGreen : kRed);
    lReceiver_->setPalette(p);
}

void TfmPanel::press(Button b)
{
    if (runner_->running())
        return; // one program at a time
    if (b == Off) {
        if (!offArmed_) {
            offArmed_ = true; // a stray touch must not switch the unit off
            lState_->setText(QStringLiteral("Нажмите ещё раз для выключения"));
            showSelection();
            return;
        }
        offArmed_ = false;
        powerOff();
        return;
    }
    offArmed_ = false;
    const QString program = programOf(b);
    if (runner_->start(program)) {
        lState_->setText(QStringLiteral("Запущено: ") + program);
        for (auto* button : buttons_)
            button->setEnabled(false);
        lower(); // the program's window comes on top
    } else {
        lState_->setText(QStringLiteral("Программа не найдена: ") + program);
    }
    showSelection();
}

void TfmPanel::programEnded()
{
    lState_->clear();
    for (auto* button : buttons_)
        button->setEnabled(true);
    refreshStatus();
    showSelection();
    show();
    raise();
    activateWindow();
    setFocus();
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        x11RaiseAndFocus(winId());
}

void TfmPanel::closeOnEscape()
{
    // kvHelp clears ShutDown only while it sends this Esc: read it now. An
    // Esc while one of our programs is in front can only come from that
    // program (kvHelp making way for the synchronisation), never from the
    // operator at this screen: it closes the launcher, but never switches
    // the unit off, even when it arrives after kvHelp has put ShutDown back.
    if (!runner_->running() && shutDownOnClose(installDir_)) {
        powerOff();
        return;
    }
    close();
}

void TfmPanel::powerOff()
{
    switchedOff_ = true;
    lState_->setText(QStringLiteral("Выключение..."));
    lState_->repaint(); // the command may take a moment to answer
    const PowerOff result = switchOff(installDir_);
    if (result.done) {
        log(QStringLiteral("Выключение"));
        close();
        return;
    }
    // Refused: the launcher stays, and says why (the log keeps it for the dealer).
    const QString text = QStringLiteral("Выключение не удалось: ") + result.reason;
    lState_->setText(text);
    log(text);
    showSelection();
}

void TfmPanel::log(const QString& text) const
{
    appendLogLine(installPath(installDir_, u"\\logFile.txt"), toCp1251(text));
}

void TfmPanel::select(int index)
{
    const int next = std::clamp(index, 0, int(ButtonCount) - 1);
    if (next != selected_)
        offArmed_ = false;
    selected_ = next;
    if (!offArmed_ && !runner_->running())
        lState_->clear();
    showSelection();
}

void TfmPanel::keyPressEvent(QKeyEvent* event)
{
    switch (virtualKey(*event)) {
    case VK_ESCAPE:
        closeOnEscape();
        return;
    case '2':
    case '4':
        select(selected_ - 1);
        return;
    case '3':
    case '5':
        select(selected_ + 1);
        return;
    case '6':
        press(Button(selected_));
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void TfmPanel::showSelection()
{
    for (int i = 0; i < ButtonCount; ++i) {
        const QColor face = (i == Off && offArmed_) ? kRed : kButton;
        const QColor frame = i == selected_ ? kSelected : face;
        buttons_[size_t(i)]->setStyleSheet(
            QStringLiteral("QPushButton { background-color: %1; color: white; border: 6px solid %2; border-radius: 12px; }"
                           "QPushButton:disabled { color: gray; }")
                .arg(face.name(), frame.name()));
    }
}

void TfmPanel::placeControls()
{
    constexpr int kMargin = 8; // px
    const int w = width();
    const int h = height();
    lFon_->setGeometry(kMargin, kMargin, w - 2 * kMargin, 32);
    lField_->setGeometry(kMargin, 48, w - 2 * kMargin, 36);
    lReceiver_->setGeometry(kMargin, 88, w - 2 * kMargin, 36);
    lState_->setGeometry(kMargin, h - kMargin - 56, w - 2 * kMargin, 56); // two lines
    // Two columns of program buttons and the power button across the bottom:
    // each a large target for a finger.
    const int top = 136;
    const int bottom = h - kMargin - 64;
    const int rows = 3;
    const int gap = 12;
    const int rowH = std::max(40, (bottom - top - (rows - 1) * gap) / rows);
    const int colW = (w - 2 * kMargin - gap) / 2;
    for (int i = 0; i < Off; ++i)
        buttons_[size_t(i)]->setGeometry(kMargin + (i % 2) * (colW + gap), top + (i / 2) * (rowH + gap), colW, rowH);
    buttons_[Off]->setGeometry(kMargin, top + 2 * (rowH + gap), w - 2 * kMargin, rowH);
}

void TfmPanel::resizeEvent(QResizeEvent*)
{
    placeControls();
}

void TfmPanel::showEvent(QShowEvent*)
{
    activateWindow();
    setFocus();
}

} // namespace kv::panel
