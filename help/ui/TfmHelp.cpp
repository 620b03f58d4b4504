/*
 * Builds the frameless help window, with a title label, the page view and a version label that
 * placeControls lays out on every resize. Pages are loaded on the first show only; when none are
 * loaded, green about labels are laid over the window instead. keyPressEvent maps the digit keys
 * to scrolling, the about text and the start of kvSync.
 */
#include "TfmHelp.h"

#include "PageView.h"
#include "help/core/AboutText.h"
#include "help/core/ManualPages.h"
#include "help/core/SyncStart.h"

#include "common/InstallPath.h"
#include "common/KeyCodes.h"
#include "common/Platform.h"

#include <QKeyEvent>

namespace kv::help {
namespace {

constexpr int kMargin = 8;        // px, black frame inside the window
constexpr int kTitleHeight = 28;  // px
constexpr int kVersionWidth = 185;
constexpr int kVersionHeight = 17;
const QColor kBlue(0, 128, 192);
const QColor kAboutGreen(0, 128, 0);

QLabel* makeBlueLabel(QWidget* parent, const QString& name, const QString& text, int pixelSize)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(pixelSize);
    f.setBold(true);
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, Qt::black);
    p.setColor(QPalette::WindowText, kBlue);
    l->setPalette(p);
    l->setAutoFillBackground(true);
    return l;
}

} // namespace

TfmHelp::TfmHelp(const QString& installDir, QSize screen, QWidget* parent)
    : QWidget(parent)
    , installDir_(installDir)
    , settings_(readHelpSettings(installPath(installDir, u"\\Settings.ini")))
{
    setObjectName(QStringLiteral("fmHelp"));
    setWindowTitle(QStringLiteral("СПРАВКА"));
    Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint;
    // With the debug setting on, the window is free to go behind other windows.
    if (!settings_.debug)
        flags |= Qt::WindowStaysOnTopHint;
    setWindowFlags(flags);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);

    lFon_ = makeBlueLabel(this, QStringLiteral("lFon"), QStringLiteral("О ПРОГРАММЕ"), 24);
    lFon_->setAlignment(Qt::AlignCenter);
    pView_ = new PageView(this);
    lVersion_ = makeBlueLabel(this, QStringLiteral("lVersion"), QStringLiteral("  ВЕРСИЯ 181003  "), 13);

    setGeometry(helpWindowRect(screen, settings_.bigButtons));
    // Called directly so the children have their places before any resize event arrives.
    placeControls();
}

void TfmHelp::placeControls()
{
    const int w = width();
    const int h = height();
    lFon_->setGeometry(kMargin, kMargin, w - 2 * kMargin, kTitleHeight);
    // Example: an 800 x 600 window gives a view top of 8 + 28 + 8 = 44 and a bar top of 600 - 8 -
    // 17 = 575, so the view is 784 x 531 px.
    const int viewTop = kMargin + kTitleHeight + kMargin;
    const int barTop = h - kMargin - kVersionHeight;
    pView_->setGeometry(kMargin, viewTop, w - 2 * kMargin, barTop - viewTop);
    lVersion_->setGeometry(kMargin, barTop, kVersionWidth, kVersionHeight);
}

void TfmHelp::resizeEvent(QResizeEvent*)
{
    placeControls();
}

void TfmHelp::showEvent(QShowEvent*)
{
    // Clears the minimised, maximised and full-screen states, so the window keeps its own geometry
    // each time it appears.
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
    buildPages();
    // Activation and focus let the key presses reach keyPressEvent.
    activateWindow();
    setFocus();
}

void TfmHelp::buildPages()
{
    // Repaints even on later shows, when the pages are already in place.
    pView_->update();
    if (pagesBuilt_)
        return;
    pagesBuilt_ = true; // once per run, also after a broken page
    ManualPages manual = loadManualPages(installDir_);
    // The pages are set before the error is reported, so the readable ones are already in the
    // view.
    pView_->setPages(std::move(manual.pages));
    if (!manual.error.isEmpty())
        platform().reportError(manual.error);
    // Without a manual the window would be an empty black page: show what
    // the program is instead.
    if (pView_->column().isEmpty())
        showAbout();
}

void TfmHelp::showAbout()
{
    // The old labels go first, so repeated calls never stack two sets.
    hideAbout();
    QFont f = font();
    f.setPointSize(12);
    f.setBold(true);
    const QStringList lines = aboutLines();
    for (int i = 0; i < lines.size(); ++i) {
        auto* l = new QLabel(lines[i], this);
        l->setObjectName(QStringLiteral("lAbout%1").arg(i + 1));
        l->setFont(f);
        QPalette p = l->palette();
        p.setColor(QPalette::Window, Qt::black);
        p.setColor(QPalette::WindowText, kAboutGreen);
        l->setPalette(p);
        l->setAutoFillBackground(true);
        l->adjustSize();
        // The lines stand 20 px apart from y 40, so the third line (i = 2) sits at y 80. raise
        // keeps them above the page view.
        l->move(25, 40 + 20 * i);
        l->show();
        l->raise();
        aboutLabels_.push_back(l);
    }
}

void TfmHelp::hideAbout()
{
    // Deleting a child label also removes it from the window.
    for (QLabel* l : aboutLabels_)
        delete l;
    aboutLabels_.clear();
}

void TfmHelp::keyPressEvent(QKeyEvent* event)
{
    switch (virtualKey(*event)) {
    case VK_ESCAPE:
        close();
        break;
    case '1':
        if (aboutShown())
            hideAbout();
        else
            showAbout();
        break;
    case '2':
        if (pView_->column().scrollUp())
            pView_->update();
        break;
    case '3':
        pView_->column().scrollDown();
        pView_->update();
        break;
    case '6':
        // If startSynchronisation throws, close is not reached and the window stays open.
        startSynchronisation(installDir_);
        close();
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

} // namespace kv::help
