/*
 * The work screen. buildControls makes the widgets once, and FormCreate then applies the settings,
 * the geometry and the tile sources. Keys and buttons do not act directly: they queue command
 * names, and tAction's tick runs them in RunPendingCommand, which redraws tiles and map as each
 * command needs. Leaving hands over to the splash's shutdown, whose close reaches FormClose.
 * FormClose releases the data once, with each step guarded so that one failure does not stop the
 * rest.
 */
#include "TFormWork.h"

#include "Artwork.h"
#include "ImageBox.h"
#include "InfoTiles.h"
#include "TFGPS.h"
#include "TFormSplash.h"
#include "TileText.h"
#include "WorkLayout.h"
#include "WorkLog.h"

#include "common/IniFile.h"
#include "common/InstallPath.h"
#include "common/KeyCodes.h"
#include "common/Platform.h"
#include "work/map/MapPalette.h"
#include "work/map/MapZoom.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <exception>

namespace kv::work {
namespace {

void setBackground(QWidget* w, QRgb colour)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, QColor::fromRgb(colour));
    w->setPalette(pal);
    // Without automatic background fill the Window colour set in the palette would not be painted.
    w->setAutoFillBackground(true);
}

// One release step of the close: a failure is reported by the object's name
// and the close goes on.
template <typename F>
void protectedStep(const char* name, F&& step)
{
    try {
        step();
    } catch (...) {
        platform().reportError(QString::fromLatin1(name));
    }
}

} // namespace

TFormWork::TFormWork(TFormSplash* splash, QSize screen, const QString& installDir)
    : work(*this, installDir)
    , splash_(splash)
    , screen_(screen)
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("ОБРАБОТКА"));
    setFocusPolicy(Qt::StrongFocus);
    guide_ = std::make_unique<WorkGuide>(*this);
    // features_ starts at the guide. Because setFeatures maps null to noFeatures_, features_ is
    // never null.
    features_ = guide_.get();
    buildControls();
    FormCreate();
}

TFormWork::~TFormWork() = default;

void TFormWork::setFeatures(WorkFeatures* features)
{
    features_ = features ? features : &noFeatures_;
}

void TFormWork::buildControls()
{
    PMap = new QFrame(this);
    setBackground(PMap, 0xff000000);
    Map = new ImageBox(PMap);

    // Ten debug labels, l1..l10, in rows 32 px apart from y 16, with the 6th and 7th in a smaller
    // font. DebugLabel's numbers 1..10 map to l[0..9].
    for (int n = 0; n < 10; ++n) {
        QLabel* label = new QLabel(PMap);
        QFont f(QStringLiteral("MS Sans Serif"));
        f.setPixelSize(n == 5 || n == 6 ? 21 : 27);
        label->setFont(f);
        label->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0); background: transparent;"));
        label->setText(QStringLiteral("l%1").arg(n + 1));
        label->move(layout::kDebugLabelLeft, 16 + 32 * n);
        label->resize(900, 30);
        label->hide();
        l[std::size_t(n)] = label;
    }

    pMenu = new QFrame(PMap);
    pMenu->resize(layout::kMenu);
    setMenuBackground(qRgb(0, 255, 0));
    pMenu->hide();
    auto button = [](QWidget* parent, ButtonArt art) {
        auto* b = new ImageBox(parent);
        b->resize(layout::kPictureButton, layout::kPictureButton);
        b->setPicture(buttonPicture(art));
        b->setCursor(Qt::PointingHandCursor);
        return b;
    };
    // A, point and square start live in the menu. B and square end sit on the map and stay hidden
    // until their first step is clicked.
    iPOI = button(pMenu, ButtonArt::Poi);
    iPOIA = button(pMenu, ButtonArt::PoiA);
    iSquare = button(pMenu, ButtonArt::Square);
    iPOIB_2 = button(PMap, ButtonArt::PoiB);
    iSquare_2 = button(PMap, ButtonArt::SquareEnd);
    iPOIB_2->hide();
    iSquare_2->hide();
    iPOI->onClick = [this] { iPOIClick(); };
    iPOIA->onClick = [this] { iPOIAClick(); };
    iPOIB_2->onClick = [this] { iPOIB_2Click(); };
    iSquare->onClick = [this] { iSquareClick(); };
    iSquare_2->onClick = [this] { iSquare_2Click(); };

    // The new-point notice; filled and shown by the points of interest.
    pPOI = new QFrame(PMap);
    // The labels sit 1 px inside the 1 px border, so their width is 177 - 2 = 175.
    pPOI->resize(177, 89);
    pPOI->setStyleSheet(QStringLiteral("QFrame { background: white; border: 1px solid rgb(255, 0, 0); }"));
    Label2 = new QLabel(QStringLiteral("Создана точка POI"), pPOI);
    Label2->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label2->setGeometry(1, 2, 175, 20);
    QFont noticeFont = Label2->font();
    noticeFont.setPixelSize(16);
    Label2->setFont(noticeFont);
    Label2->setStyleSheet(QStringLiteral("border: none; color: black;"));
    lPOIName = new QLabel(pPOI);
    noticeFont.setPixelSize(53);
    lPOIName->setFont(noticeFont);
    lPOIName->setStyleSheet(QStringLiteral("border: none; color: black;"));
    lPOIName->setAlignment(Qt::AlignCenter);
    lPOIName->setGeometry(1, 22, 175, 64);
    pPOI->hide();

    pLine = new QFrame(this);
    setBackground(pLine, 0xff000000);
    pLine->hide();

    pError = new QLabel(this);
    QFont ef(QStringLiteral("Arial"));
    ef.setPixelSize(21);
    ef.setBold(true);
    pError->setFont(ef);
    pError->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    pError->setStyleSheet(QStringLiteral("background: rgb(255, 0, 0); color: black; padding-left: 8px;"));
    pError->hide();

    Button1 = new QPushButton(QStringLiteral("Закрыть форму"), this);
    Button1->hide();
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

    // tAction polls the command queue. tPOI times the new-point notice and stops itself in
    // tPOITimer.
    tAction = new QTimer(this);
    tAction->setInterval(kActionTickMs);
    connect(tAction, &QTimer::timeout, this, [this] { RunPendingCommand(); });
    tPOI = new QTimer(this);
    tPOI->setInterval(kPoiNoticeMs);
    connect(tPOI, &QTimer::timeout, this, [this] { tPOITimer(); });
}

void TFormWork::FormCreate()
{
    // FieldNumber and Zoom from the registry, the Settings.ini switches,
    // FixCount and MaxSquare 0 and the parameter table.
    work.CreateWorkForm();
    const WorkState& st = work.state;
    // Settings.ini is read here only for the three menu buttons; a missing key reads as 0 and
    // hides the button.
    const IniDocument settings = IniFile(work.settingsPath()).load();

    // Stays on top of other windows except in DebugMode.
    setWindowFlag(Qt::WindowStaysOnTopHint, !st.DebugMode);
    iPOI->setVisible(settings.readInteger(u"Functions", u"POI", 0) != 0);
    iPOIA->setVisible(settings.readInteger(u"Functions", u"AB", 0) != 0);
    iSquare->setVisible(settings.readInteger(u"Functions", u"SQUARE", 0) != 0);
    // Laid out after the visibility is set, so hidden buttons take no room in the stack.
    layoutMenu();

    if (st.FuncPOI || st.FuncAB)
        features_->LoadPois();
    for (QLabel* label : l)
        label->setVisible(st.DebugMode);

    const WorkGeometry g = workGeometry(screen_, st.BigButtons, st.FuncView, st.FuncLine);
    setGeometry(g.window);
    raise();
    PMap->setGeometry(g.map);
    Map->setGeometry(0, 0, g.map.width(), g.map.height());
    // The line panel is placed, shown and handed to the features only when the geometry includes
    // it.
    if (g.lineShown) {
        pLine->setGeometry(g.line);
        pLine->show();
        features_->SetupLightbar(pLine);
    }

    // Starts with black tiles, white text and the night file name, which has no underscore.
    TileBackColor = 0xff000000;
    TileTextColor = 0xffffffff;
    setFormBackground(0xff000000);
    TileImagePath = installPath(work.installDir, st.BigButtons ? u"\\_imgs\\forms\\big_window.bmp" : u"\\_imgs\\forms\\window.bmp");
    buildTiles();
}

void TFormWork::buildTiles()
{
    // Old tile boxes are deleted first, so a repeated call does not stack widgets; one box is made
    // per aView entry.
    for (ImageBox* t : TileImages)
        delete t;
    TileImages.clear();
    for (int i = 0; i < work.aView.size(); ++i) {
        const TileRect& r = work.aView.tile(i);
        auto* t = new ImageBox(this);
        t->setGeometry(r.left, r.top, r.width, r.height);
        // The column stands beside the map only while it is switched on.
        t->setVisible(r.visible && work.state.FuncView);
        TileImages.push_back(t);
    }
    // bPanel is chosen only while it is empty, so a repeated call keeps the picture already in
    // use. A missing or unreadable file falls back to the drawn default in the current tile
    // colours.
    if (bPanel.isNull()) {
        QImage loaded;
        if (QFileInfo::exists(TileImagePath) && loaded.load(TileImagePath))
            bPanel = loaded;
        else
            bPanel = defaultTilePanel(TileBackColor, TileTextColor);
    }
}

void TFormWork::setFormBackground(QRgb colour)
{
    setBackground(this, colour);
    // The line panel always shares the form's background colour.
    setBackground(pLine, colour);
}

void TFormWork::setMenuBackground(QRgb colour)
{
    setBackground(pMenu, colour);
}

void TFormWork::layoutMenu()
{
    int top = layout::kMenuBorder;
    // A hidden button is still moved to the current top but does not advance it. Showing a button
    // later therefore needs another layoutMenu, which each click handler calls.
    for (ImageBox* b : {iPOI, iPOIA, iSquare}) {
        b->move(layout::kMenuBorder, top);
        if (b->isVisibleTo(pMenu))
            top += b->height();
    }
}

void TFormWork::placeMapButton(ImageBox* own, ImageBox* other)
{
    const bool otherShown = other->isVisibleTo(PMap);
    // Passes whether the other map button is shown and its x, so the placement can take it into
    // account.
    own->move(mapButtonPlace(PMap->width(), own->width(), otherShown, other->x()));
}

void TFormWork::CentreOnScreen()
{
    move(centredOnScreen(screen_, size()));
}

void TFormWork::StartCommandTimer()
{
    tAction->start();
    // Runs once at once, so a command queued before the timer started does not wait for the first
    // tick.
    RunPendingCommand();
}

// ---- keys, commands, menu ----

void TFormWork::keyPressEvent(QKeyEvent* event)
{
    FormKeyDown(virtualKey(*event));
}

void TFormWork::FormKeyDown(int vk)
{
    const KeyAction a = workKeyAction(vk);
    // Any key that maps to neither action is ignored.
    if (a.kind == KeyAction::Queue)
        commands.queue(a.command);
    else if (a.kind == KeyAction::ToggleMenu)
        ToggleMenu();
}

void TFormWork::RunPendingCommand()
{
    if (commands.empty())
        return;
    const QString name = commands.PendingCommand;
    if (name == command::Measure) {
        commands.take();
        features_->Measure();
        DrawInfoTiles();
        RedrawMap();
    } else if (name == command::Fill) {
        commands.take();
        if (!work.aView.empty()) {
            double& fill = work.aView[view::FILL].Value;
            // Fill toggles: any nonzero value becomes 0, and 0 becomes 1.
            fill = fill != 0 ? 0 : 1;
        }
        DrawInfoTiles();
        RedrawMap();
    } else if (name == command::ZoomOut) {
        commands.take();
        // Zoom changes redraw only the map, not the tiles.
        work.state.Zoom = zoomOut(work.state.Zoom);
        RedrawMap();
    } else if (name == command::ZoomIn) {
        commands.take();
        work.state.Zoom = zoomIn(work.state.Zoom);
        RedrawMap();
    } else if (name == command::DayNight) {
        commands.take();
        SwitchPalette();
    } else if (name == command::Exit) {
        commands.take();
        LeaveWorkScreen();
    }
    commands.PendingCommand.clear();
}

void TFormWork::ToggleMenu()
{
    if (pMenu->isVisible()) {
        pMenu->hide();
        return;
    }
    // The menu's place is computed from the map width each time it opens.
    pMenu->move(menuPlace(PMap->width(), pMenu->size()));
    pMenu->raise();
    pMenu->show();
}

void TFormWork::iPOIClick()
{
    // While the new-point notice timer runs, further point clicks are ignored.
    if (tPOI->isActive())
        return;
    features_->AddPoi(QString());
    pMenu->hide();
    RedrawMap();
}

void TFormWork::iPOIAClick()
{
    if (tPOI->isActive())
        return;
    features_->AddPoi(QStringLiteral("A"));
    pMenu->hide();
    // A swaps the menu's A button for the map's B button, placed with regard to the square-end
    // button.
    placeMapButton(iPOIB_2, iSquare_2);
    iPOIB_2->show();
    iPOIB_2->raise();
    iPOIA->hide();
    layoutMenu();
    RedrawMap();
}

void TFormWork::iPOIB_2Click()
{
    // Even when the notice blocks the B point, the buttons still return to the A state below.
    if (!tPOI->isActive()) {
        features_->AddPoi(QStringLiteral("B"));
        pMenu->hide();
        RedrawMap();
    }
    iPOIB_2->hide();
    iPOIA->show();
    layoutMenu();
}

void TFormWork::iSquareClick()
{
    // Start and end both queue the same Measure command; the button swap alone records which step
    // comes next.
    commands.queue(command::Measure);
    pMenu->hide();
    placeMapButton(iSquare_2, iPOIB_2);
    iSquare_2->show();
    iSquare_2->raise();
    iSquare->hide();
    layoutMenu();
}

void TFormWork::iSquare_2Click()
{
    commands.queue(command::Measure);
    pMenu->hide();
    iSquare_2->hide();
    iSquare->show();
    layoutMenu();
}

void TFormWork::Button1Click()
{
    // Exit is queued, so it takes the same path as the exit key.
    commands.queue(command::Exit);
}

void TFormWork::tPOITimer()
{
    tPOI->stop();
    pPOI->hide();
}

// ---- palette, map, tiles ----

void TFormWork::SwitchPalette()
{
    // Flips the mode and repaints everything in the new palette. The map canvas is repainted blank
    // in place, so update() is needed instead of setPicture.
    map.DayMode = !map.DayMode;
    const MapPalette pal = kv::work::palette(map.DayMode);
    const bool big = work.state.BigButtons;
    setFormBackground(pal.formBackground);
    CoverageMap::PaintBlank(Map->canvas(), pal);
    Map->update();
    setMenuBackground(pal.menuBackground);
    TileBackColor = pal.tileBackground;
    TileTextColor = pal.tileText;
    if (map.DayMode)
        TileImagePath = installPath(work.installDir, big ? u"\\_imgs\\forms\\big_window_.bmp" : u"\\_imgs\\forms\\window_.bmp");
    else
        TileImagePath = installPath(work.installDir, big ? u"\\_imgs\\forms\\big_window.bmp" : u"\\_imgs\\forms\\window.bmp");
    QImage loaded;
    // If the file is missing or fails to load, the previous bPanel is kept.
    if (QFileInfo::exists(TileImagePath) && loaded.load(TileImagePath))
        bPanel = loaded;
    // The features hear of the change only when FuncLine is positive.
    if (work.state.FuncLine > 0)
        features_->PaletteChanged(pal);
    DrawInfoTiles();
    RedrawMap();
}

void TFormWork::RedrawMap()
{
    if (work.aView.empty())
        return;
    // While moving, the fix now in aView was stored (point, registry totals,
    // track record) by the pipeline's own redraw; a command's redraw storing
    // it again would put a point in memory and in the registry's SIZE that
    // the track file does not have. It draws only; the next fix writes the
    // changed spraying state and zoom with its totals.
    if (work.aView[view::SPEED].Value > work.state.movingThreshold()) {
        // The start tick is set here, so DrawMap's frame time covers this redraw; a speed equal to
        // the threshold goes through work.RedrawMap instead.
        work.RedrawStartTick = platform().tickCount();
        DrawMap();
        return;
    }
    work.RedrawMap();
}

MapInput TFormWork::mapInput() const
{
    const ViewTable& v = work.aView;
    const WorkState& st = work.state;
    MapInput in;
    in.track = &work.aGBASE;
    // A negative TrackCount counts as an empty track.
    in.trackCount = std::size_t(std::max(0, st.TrackCount));
    in.UTM_X = v[view::UTM_X].Value;
    in.UTM_Y = v[view::UTM_Y].Value;
    in.AZIMUT = v[view::AZIMUT].Value;
    in.WIDTH = v[view::WIDTH].Value;
    in.WidthK = st.WidthK;
    in.Zoom = st.Zoom;
    in.MinSpeed = st.MinSpeed;
    in.MaxSpeed = st.MaxSpeed;
    in.FuncSquare = st.FuncSquare;
    in.FuncLine = st.FuncLine;
    in.CourseLine = st.CourseLine;
    in.DebugMode = st.DebugMode;
    return in;
}

void TFormWork::DrawMap()
{
    // Draws nothing until CreateMapBuffer has made the buffer on show.
    if (!map.hasBuffer() || work.aView.empty())
        return;
    Platform& pf = platform();
    const qint64 frameStart = work.RedrawStartTick;
    const bool debug = work.state.DebugMode;
    if (debug) {
        QString load = QStringLiteral("Загрузка процессора: ");
        // Each CPU's load is appended with a leading comma.
        for (int cpu : pf.processorLoad())
            load += QLatin1Char(',') + QString::number(cpu);
        DebugLabel(2, load);
        // The time since the previous DrawMap started; lastRedrawTick_ is updated just after this
        // line.
        DebugLabel(1, QStringLiteral("Время отрисовки цикла: ") + QString::number(pf.tickCount() - lastRedrawTick_));
    }
    lastRedrawTick_ = pf.tickCount();
    // The map gets the label callback only in DebugMode; otherwise it gets an empty function.
    map.debugLabel = debug ? [this](int n, const QString& t) { DebugLabel(n, t); } : std::function<void(int, const QString&)>();
    map.Draw(mapInput(), features_);
    // setPicture(QImage()) takes the current picture out and leaves the box empty. That picture
    // goes to TakePicture, and the result goes back into the box.
    Map->setPicture(map.TakePicture(Map->setPicture(QImage())));
    // Lets pending events, including the repaint that setPicture scheduled, run now.
    pf.processEvents();
    if (debug)
        DebugLabel(3, QStringLiteral("Время отрисовки кадра: ") + QString::number(pf.tickCount() - frameStart));
}

void TFormWork::CreateMapBuffer()
{
    // A framed window would have its frame added; the work form has none.
    const QSize frame = frameGeometry().size() - geometry().size();
    PMap->resize(PMap->size() + QSize(std::max(0, frame.width()), std::max(0, frame.height())));
    Map->setGeometry(0, 0, PMap->width(), PMap->height());
    // The buffer is sized to the map panel and shown as its picture, then drawn at once.
    Map->setPicture(map.CreateMapBuffer(PMap->size()));
    RedrawMap();
}

void TFormWork::DrawInfoTiles()
{
    const WorkState& st = work.state;
    // No tiles while the view is off, the table is empty or no panel exists.
    if (!st.FuncView || work.aView.empty() || bPanel.isNull())
        return;
    TileStyle style{TileBackColor, TileTextColor, st.BigButtons};
    // n is the smaller count, so neither the table nor the tile list is indexed past its end.
    const int n = std::min<int>(work.aView.size(), int(TileImages.size()));
    for (int i = 0; i < n; ++i) {
        const TileText t = tileText(work.aView, i, st.TimeShift, work.reader.ReceiverLost);
        TileImages[std::size_t(i)]->setPicture(drawTile(bPanel, t, i == view::LAT || i == view::LONG, style));
    }
}

// ---- status, debug, splash, reader timer ----

void TFormWork::ShowStatus(const QString& text)
{
    // The bar is placed from the map's current geometry on every call and repainted at once, so it
    // shows even without an event loop turn.
    pError->setGeometry(statusBarRect(PMap->geometry()));
    pError->setText(text);
    pError->raise();
    pError->show();
    pError->repaint();
}

void TFormWork::HideStatus()
{
    pError->hide();
}

bool TFormWork::LogLine(const QString& text)
{
    return WriteWorkLog(text);
}

void TFormWork::SplashStatus(const QString& text)
{
    if (splash_)
        splash_->SetStatus(text);
}

void TFormWork::SplashStatusColour(const QColor& colour)
{
    if (splash_)
        splash_->SetStatusColour(colour);
}

void TFormWork::DebugLabel(int number, const QString& text)
{
    // Numbers outside 1..10 are ignored.
    if (number >= 1 && number <= 10)
        l[std::size_t(number - 1)]->setText(text);
}

void TFormWork::SetReadTimer(bool enabled)
{
    if (gps_)
        gps_->SetReadTimer(enabled);
}

void TFormWork::ShowTrackProgress(bool visible)
{
    if (splash_)
        splash_->pb->setVisible(visible);
}

void TFormWork::TrackProgress(qint64 done, qint64 total)
{
    if (!splash_)
        return;
    // The bar counts in per mille so that files over 2 GB fit its range.
    splash_->pb->setRange(0, 1000);
    // For example, 3 000 000 000 of 6 000 000 000 bytes gives 500; a total of 0 gives 0.
    splash_->pb->setValue(total > 0 ? int(done * 1000 / total) : 0);
}

// ---- show, leave, close ----

void TFormWork::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    FormShow();
}

void TFormWork::FormShow()
{
    // Clears the minimized, maximized and full-screen states so the fixed geometry applies.
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
    // Runs on every show: rebuilds the buffer and queues DayNight for the next command tick.
    CreateMapBuffer();
    commands.queue(command::DayNight);
}

void TFormWork::LeaveWorkScreen()
{
    WriteWorkLog(QStringLiteral("Завершение программы обработки"));
    // The command tick and the reader stop first; the close itself comes later from the splash's
    // shutdown timer.
    tAction->stop();
    work.reader.StopGnss();
    if (splash_)
        splash_->StartShutdown();
    hide();
}

void TFormWork::closeEvent(QCloseEvent* event)
{
    FormClose();
    QWidget::closeEvent(event);
}

void TFormWork::FormClose()
{
    // closed_ makes the release run only once, however often close events arrive.
    if (closed_)
        return;
    closed_ = true;
    // Logged, never a message box: the close runs inside the exit
    // command, which must end the program with nobody at the screen.
    work.SaveOnClose();
    // The timers stop before the tables are cleared, so no tick works on released data.
    tAction->stop();
    tPOI->stop();
    // The string names the step in the error report if the step throws.
    protectedStep("SetLength(aView, 0)", [this] { work.aView.clear(); });
    protectedStep("SetLength(aPOI, 0)", [this] { features_->ReleasePois(); });
    protectedStep("SetLength(aGBASE, 0)", [this] {
        work.aGBASE.clear();
        // TrackCount is reset with the track, so the count never exceeds the cleared store.
        work.state.TrackCount = 0;
    });
    // Buffer and panel are released only if they exist.
    if (map.hasBuffer())
        protectedStep("dBuffer.Free", [this] { map.FreeBuffer(); });
    if (!bPanel.isNull())
        protectedStep("bPanel.Free", [this] { bPanel = QImage(); });
}

} // namespace kv::work
