/*
 * Builds the frameless setup window and keeps it in step with ReceiverSetup. Every arrow touch and
 * key goes to setup_, and refresh copies setup_'s state into the labels, row colours, signal bars,
 * DOP line, sky plot and terminal, touching a widget only when its value differs. While a report
 * request runs, DeferredInput holds keys and touches back until it ends, with Esc as the
 * exception. A close asked for during a request is only noted; the first refresh after the request
 * has ended carries it out.
 */
#include "TfmGPS.h"

#include "ArrowImage.h"
#include "Gauge.h"
#include "SkyPlotView.h"

#include "core/SettingSteps.h"
#include "core/SkyPlot.h"
#include "core/UsbPorts.h"

#include "common/KeyCodes.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>

namespace kv::gps {

namespace {

// Each setting row is 545 x 33 and its right part is the last 241 pixels, so that part starts at x
// 304.
constexpr int kRowWidth = 545;
constexpr int kRowHeight = 33;
constexpr int kRightWidth = 241;
constexpr int kVersionHeight = 20;
// Left edges of the 16 bars in each monitor row; the GPS and GLONASS rows share them, so their
// bars line up.
constexpr std::array<int, 16> kGaugeLeft{20, 40, 59, 78, 97, 116, 135, 154, 173, 191, 210, 229, 248, 267, 286, 305};

// Pixel sizes, not point sizes, so the fixed layout does not change with screen resolution.
QFont arial(int pixels, bool bold = false)
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

QLabel* label(QWidget* parent, const char* name, const QString& text, const QFont& font, const QColor& fore,
              const QColor& back)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setTextFormat(Qt::PlainText); // names and DOP values are shown, never interpreted
    l->setFont(font);
    // Auto fill paints the Window colour behind the text; without it the back colour would not
    // show.
    l->setAutoFillBackground(true);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, fore);
    pal.setColor(QPalette::Window, back);
    l->setPalette(pal);
    return l;
}

QColor panelColour(PanelColour c)
{
    switch (c) {
    case PanelColour::Green: return colour::green;
    case PanelColour::Red: return colour::red;
    // Any other value shows as silver, the colour every right part starts with.
    default: return colour::silver;
    }
}

void setText(QLabel* l, const QString& text, bool now)
{
    if (l->text() == text)
        return;
    l->setText(text);
    // repaint paints before it returns, unlike update, so the new text is on screen before a
    // blocking step begins.
    if (now)
        l->repaint();
}

} // namespace

TfmGPS::TfmGPS(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("fmGPS"));
    setWindowTitle(QStringLiteral("НАСТРОЙКА GNSS"));
    setFixedSize(kWidth, kHeight);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, colour::black);
    setPalette(pal);

    auto* lFon = label(this, "lFon", QStringLiteral("НАСТРОЙКА GNSS ПРИЕМНИКА"), arial(24, true), colour::title,
                       colour::black);
    lFon->setGeometry(0, 8, 581, 28);
    lFon->setAlignment(Qt::AlignCenter);

    // buildRows must run before the watch loop below, which registers each row's arrows.
    buildRows();
    buildMonitor();

    lVersion = label(this, "lVersion", QStringLiteral("  ВЕРСИЯ 190205  "), arial(13, true), colour::title,
                     colour::black);
    lVersion->setGeometry(0, kHeight - kVersionHeight, kWidth, kVersionHeight);
    lVersion->setAlignment(Qt::AlignCenter);

    // A report request lets window events run; what the operator pressed
    // meanwhile runs after it, in order.
    input_.watch(this);
    // Besides the form itself, which receives the keys, only the two arrows of each row are
    // watched.
    for (const Row& r : rows_) {
        input_.watch(r.left);
        input_.watch(r.rightArrow);
    }
    setup_.onReportRunning = [this](bool running) { running ? input_.begin() : input_.end(); };
    // Esc is the exception: it breaks the request off at once.
    input_.passes = [](const QEvent& e) {
        return e.type() == QEvent::KeyPress && virtualKey(static_cast<const QKeyEvent&>(e)) == VK_ESCAPE;
    };
    setup_.onChanged = [this](bool now) { refresh(now); };
    // The callbacks are set before start, so any change that start reports already reaches
    // refresh.
    setup_.start();
    refresh();
}

TfmGPS::~TfmGPS()
{
    // Cleared first, so nothing setup_ does while the members are destroyed can call refresh on a
    // form that is being torn down.
    setup_.onChanged = nullptr;
}

void TfmGPS::buildRows()
{
    // Parallel tables with one entry per row, in screen order; the mode row sits one pixel further
    // left than the others.
    static const char* const panels[] = {"Panel_1", "Panel_2", "Panel_3", "Panel_4", "Panel_5"};
    static const char* const rights[] = {"Panel12", "Panel2", "Panel4", "Panel6", "Panel_5_"};
    static const char* const values[] = {"eComName", "eComSpeed", "eGPSName", "eGPSFreq", "eMode"};
    static const char* const lefts[] = {"Image1", "Image3", "Image5", "Image7", "iModeL"};
    static const char* const arrows[] = {"Image2", "Image4", "Image6", "Image8", "iModeR"};
    static const QString captions[] = {
        QStringLiteral(" ПОРТ"), QStringLiteral(" СКОРОСТЬ ПОРТА"), QStringLiteral(" ТИП GPS ПРИЕМНИКА"),
        QStringLiteral(" ЧАСТОТА GPS ПРИЕМНИКА"), QStringLiteral(" РЕЖИМ РАБОТЫ")};
    static const QPoint places[] = {{8, 50}, {8, 90}, {8, 130}, {8, 170}, {7, 210}};

    for (int i = 0; i < ReceiverSetup::kRowCount; ++i) {
        Row& r = rows_[size_t(i)];
        r.panel = label(this, panels[i], captions[i], arial(16), colour::black, colour::white);
        r.panel->setGeometry(QRect(places[i], QSize(kRowWidth, kRowHeight)));
        r.panel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

        r.right = new QWidget(r.panel);
        r.right->setObjectName(QLatin1String(rights[i]));
        // The right part is a child of the caption label, placed at x 545 - 241 = 304 inside it.
        r.right->setGeometry(kRowWidth - kRightWidth, 0, kRightWidth, kRowHeight);
        r.right->setAutoFillBackground(true);
        setPanelColour(r.right, colour::silver);

        r.left = new ArrowImage(false, r.right);
        r.left->setObjectName(QLatin1String(lefts[i]));
        r.left->move(8, 5);
        r.value = label(r.right, values[i], QString(), arial(19, true), colour::black, colour::silver);
        // The value has no background of its own, so the right part's silver, green or red shows
        // through.
        r.value->setAutoFillBackground(false);
        r.value->setGeometry(32, 5, 177, 22);
        r.value->setAlignment(Qt::AlignCenter);
        r.rightArrow = new ArrowImage(true, r.right);
        r.rightArrow->setObjectName(QLatin1String(arrows[i]));
        r.rightArrow->move(212, 5);

        // i is captured by value, so each arrow steps its own row: -1 for left, +1 for right.
        r.left->onClick = [this, i] {
            setup_.arrow(i, -1);
            refresh();
        };
        r.rightArrow->onClick = [this, i] {
            setup_.arrow(i, +1);
            refresh();
        };
    }
}

void TfmGPS::buildMonitor()
{
    auto* label1 = label(this, "Label1", QStringLiteral("GPS/WAAS"), arial(11), colour::white, colour::black);
    label1->setGeometry(8, 256, 120, 14);
    auto* label2 = label(this, "Label2", QStringLiteral("ГЛОНАСС"), arial(11), colour::white, colour::black);
    label2->setGeometry(8, 360, 120, 14);
    // Bars are 16 wide and 84 high: GPS at y 272 to 355, GLONASS at y 376 to 459.
    for (int i = 0; i < 16; ++i) {
        gaugeGP_[size_t(i)] = new Gauge(this);
        gaugeGP_[size_t(i)]->setObjectName(QStringLiteral("GaugeGP%1").arg(i + 1));
        gaugeGP_[size_t(i)]->setGeometry(kGaugeLeft[size_t(i)], 272, 16, 84);
        gaugeGL_[size_t(i)] = new Gauge(this);
        gaugeGL_[size_t(i)]->setObjectName(QStringLiteral("GaugeGL%1").arg(i + 1));
        gaugeGL_[size_t(i)]->setGeometry(kGaugeLeft[size_t(i)], 376, 16, 84);
    }
    lDOP = label(this, "lDOP", QString(), arial(11), colour::white, colour::black);
    lDOP->setGeometry(8, 464, 320, 14);
    pb = new SkyPlotView(this);
    pb->setObjectName(QStringLiteral("pb"));
    // The sky plot spans x 336 to 543 and shares its top edge with the GPS bars.
    pb->setGeometry(336, 272, kSkyPlotSize, kSkyPlotSize);

    // The terminal starts hidden; showTerminal gives it its size when it is first shown.
    pTerminal = new QWidget(this);
    pTerminal->setObjectName(QStringLiteral("pTerminal"));
    pTerminal->setAutoFillBackground(true);
    setPanelColour(pTerminal, colour::white);
    mTerminal = new QPlainTextEdit(pTerminal);
    mTerminal->setObjectName(QStringLiteral("mTerminal"));
    mTerminal->setReadOnly(true);
    mTerminal->setFrameStyle(0);
    // NoFocus keeps keys going to the form's keyPressEvent instead of the memo.
    mTerminal->setFocusPolicy(Qt::NoFocus);
    mTerminal->setFont(arial(11));
    QPalette pal = mTerminal->palette();
    pal.setColor(QPalette::Base, colour::black);
    pal.setColor(QPalette::Text, colour::white);
    mTerminal->setPalette(pal);
    pTerminal->hide();
}

void TfmGPS::setPanelColour(QWidget* panel, const QColor& c)
{
    QPalette pal = panel->palette();
    // setPalette runs only when the colour differs, so an unchanged refresh causes no repaint.
    if (pal.color(QPalette::Window) == c)
        return;
    pal.setColor(QPalette::Window, c);
    panel->setPalette(pal);
}

void TfmGPS::refresh(bool now)
{
    const ReceiverSetup& s = setup_;
    // A USB device's stable name is long: its ends tell adapters apart.
    QLabel* port = rows_[0].value;
    // The label's 177 px width limits the caption: a long by-id name keeps its start and end, with
    // an ellipsis between.
    setText(port, port->fontMetrics().elidedText(portCaption(s.portName()), Qt::ElideMiddle, port->width()), now);
    setText(rows_[1].value, QString::number(s.speed()), now);
    setText(rows_[2].value, s.receiverName(), now);
    setText(rows_[3].value, s.rateLabel(), now);
    setText(rows_[4].value, modeText(s.mode()), now);
    for (int i = 0; i < ReceiverSetup::kRowCount; ++i) {
        QLabel* panel = rows_[size_t(i)].panel;
        // The selected row's caption panel takes the title colour; every other row's panel is
        // white.
        const QColor back = i == s.selectedRow() ? colour::title : colour::white;
        if (panel->palette().color(QPalette::Window) != back) {
            QPalette pal = panel->palette();
            pal.setColor(QPalette::Window, back);
            panel->setPalette(pal);
        }
    }
    // Only the port and mode rows colour their right part by state; the other three stay silver.
    setPanelColour(rows_[0].right, panelColour(s.portPanel()));
    setPanelColour(rows_[4].right, panelColour(s.modePanel()));

    const SatelliteMonitor& m = s.monitor();
    for (int i = 0; i < 16; ++i) {
        gaugeGP_[size_t(i)]->show(m.gpsBars()[size_t(i)]);
        gaugeGL_[size_t(i)]->show(m.glonassBars()[size_t(i)]);
    }
    if (lDOP->text() != m.dopText())
        lDOP->setText(m.dopText());
    // SkyPlotView ignores a picture whose cache key it already shows.
    pb->show(m.skyPlot());
    showTerminal();

    if (now)
        repaint();
    // closeWanted_ is set by closeEvent or by Esc during a request; the first refresh after
    // reportRunning turns false closes the screen.
    if (closeWanted_ && !s.reportRunning()) {
        input_.discard(); // what waited behind the exit key goes with the screen
        close();
    }
}

void TfmGPS::showTerminal()
{
    const bool visible = setup_.terminalVisible();
    if (visible && !pTerminal->isVisible()) {
        // Ends just above the version line, over the bars and the sky plot.
        const int h = 256 - kVersionHeight;
        // h is 236, so the panel spans y 272 to 507. That reaches from the top of the GPS bars and
        // the sky plot down to the version line at 508.
        pTerminal->setGeometry(0, kHeight - kVersionHeight - h, kWidth, h);
        mTerminal->setGeometry(2, 2, kWidth - 4, h - 4);
        pTerminal->show();
        pTerminal->raise();
    } else if (!visible && pTerminal->isVisible()) {
        pTerminal->hide();
    }

    // Follow the text: append what came since, redraw after a replace or trim.
    const TerminalText& t = setup_.terminal();
    // Carriage returns are dropped for display only. terminalShown_ counts characters of the raw
    // text, so mid takes the unseen part from the right place.
    auto shown = [](QString text) { return text.remove(QLatin1Char('\r')); };
    // terminalGeneration_ starts at the largest quint64, which differs from a new TerminalText's
    // 0, so the first call loads the whole text.
    if (t.generation() != terminalGeneration_) {
        mTerminal->setPlainText(shown(t.text()));
        terminalGeneration_ = t.generation();
        terminalShown_ = t.text().size();
    } else if (t.text().size() > terminalShown_) {
        mTerminal->moveCursor(QTextCursor::End);
        mTerminal->insertPlainText(shown(t.text().mid(terminalShown_)));
        terminalShown_ = t.text().size();
    }
    // Keeps the newest line in view while the panel is shown.
    if (terminalShown_ > 0 && visible)
        mTerminal->moveCursor(QTextCursor::End);
}

void TfmGPS::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Only the first show centres the window on the primary screen and tells setup_ it is shown;
    // later shows change nothing.
    if (shownOnce_)
        return;
    shownOnce_ = true;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    setup_.shown();
}

void TfmGPS::closeEvent(QCloseEvent* e)
{
    if (setup_.reportRunning()) {
        // The request is still on the stack: end it, and close once it has
        // returned (a window closed or a termination signal must not wait
        // for a server that never answers).
        closeWanted_ = true;
        setup_.cancelReport();
        e->ignore();
        return;
    }
    // closing_ makes shutdown run only once, even if close events arrive again.
    if (!closing_) {
        closing_ = true;
        setup_.shutdown();
    }
    e->accept();
}

void TfmGPS::keyPressEvent(QKeyEvent* e)
{
    // virtualKey turns the Qt key into the VK_ code that setup_ and the VK_ESCAPE test use.
    const int vk = virtualKey(*e);
    if (setup_.reportRunning()) {
        // Only Esc gets here while a report request runs (the other keys
        // wait in input_): it ends the request and the screen closes once
        // the request has unwound.
        if (vk == VK_ESCAPE) {
            closeWanted_ = true;
            setup_.cancelReport();
        }
        return;
    }
    // Close goes through close() and closeEvent, Handled shows the new state, and Ignored falls to
    // QWidget's default handling.
    switch (setup_.keyDown(vk)) {
    case ReceiverSetup::Key::Close:
        close();
        break;
    case ReceiverSetup::Key::Handled:
        refresh();
        break;
    case ReceiverSetup::Key::Ignored:
        QWidget::keyPressEvent(e);
        break;
    }
}

} // namespace kv::gps
