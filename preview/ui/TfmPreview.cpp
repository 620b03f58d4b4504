/*
 * Shows a frameless full-screen window that replays the loaded field. On the left are five tiles
 * (date, time, speed, path, area) with eight buttons under them; on the right is the map with a
 * status line across its top. Every button sends its key code into FormKeyDown, so touch and keys
 * follow one path. The constructor builds and lays out the controls, then main calls LoadField,
 * which resets the replay and shows the first point. While playing, tReplay fires every kTickMs,
 * advance picks the point due at that tick, and ShowPoint redraws tiles, map and status from it.
 */
#include "TfmPreview.h"

#include "common/InstallPath.h"
#include "common/KeyCodes.h"
#include "common/Platform.h"
#include "work/map/MapZoom.h"
#include "work/ui/Artwork.h"
#include "work/ui/ImageBox.h"
#include "work/ui/InfoTiles.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <cmath>

namespace kv::preview {

namespace {

constexpr int kMargin = 8;
constexpr int kGap = 6;

QString rgbText(QRgb c)
{
    return QStringLiteral("rgb(%1,%2,%3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

double finiteOr0(double v)
{
    return std::isfinite(v) ? v : 0.0;
}

} // namespace

TfmPreview::TfmPreview(const QString& installDir, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , installDir_(installDir)
{
    setObjectName(QStringLiteral("TfmPreview"));
    setWindowTitle(QStringLiteral("ПРОСМОТР ТРЕКА"));
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    // Settings must be read before buildControls, since BigButtons chooses the font sizes.
    settings_ = readPreviewSettings(installDir_);
    buildControls();
    // 800×600 is used only when there is no primary screen.
    QSize screen(800, 600);
    if (const QScreen* s = QGuiApplication::primaryScreen())
        screen = s->geometry().size();
    setGeometry(0, 0, screen.width(), screen.height());
    // The map has no buffer yet, so SwitchPalette first lays out the controls, creating the buffer
    // at the size set above, and then chooses the night palette.
    SwitchPalette(); // the night palette, as the work screen starts
    message_ = QStringLiteral("Загрузка трека...");
    ShowState();
}

void TfmPreview::buildControls()
{
    Map = new work::ImageBox(this);
    for (auto& t : Tiles)
        t = new work::ImageBox(this);
    lState = new QLabel(this);
    lState->setObjectName(QStringLiteral("lState"));
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(settings_.BigButtons ? 26 : 18);
    f.setBold(true);
    lState->setFont(f);
    // The same font is resized for the buttons: the lambda below captures it by reference, so each
    // button gets this second size.
    f.setPixelSize(settings_.BigButtons ? 28 : 15);
    lState->setContentsMargins(8, 0, 8, 0);

    auto button = [this, &f](const QString& name, const QString& caption, int vk) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setFont(f);
        b->setFocusPolicy(Qt::NoFocus);
        // The button sends the key it stands for, so touching ПУСК does exactly what key 6 does.
        connect(b, &QPushButton::clicked, this, [this, vk] { FormKeyDown(vk); });
        return b;
    };
    bPlay = button(QStringLiteral("bPlay"), QStringLiteral("ПУСК"), '6');
    bSlower = button(QStringLiteral("bSlower"), QStringLiteral("ТЕМП\n\u2212"), '2');
    bFaster = button(QStringLiteral("bFaster"), QStringLiteral("ТЕМП\n+"), '5');
    bZoomIn = button(QStringLiteral("bZoomIn"), QStringLiteral("МАСШТАБ\n+"), '3');
    bZoomOut = button(QStringLiteral("bZoomOut"), QStringLiteral("МАСШТАБ\n\u2212"), '4');
    bRestart = button(QStringLiteral("bRestart"), QStringLiteral("СНАЧАЛА"), '1');
    bDayNight = button(QStringLiteral("bDayNight"), QStringLiteral("ДЕНЬ\nНОЧЬ"), 'E');
    bExit = button(QStringLiteral("bExit"), QStringLiteral("ВЫХОД"), VK_ESCAPE);

    tReplay = new QTimer(this);
    tReplay->setInterval(kTickMs);
    connect(tReplay, &QTimer::timeout, this, &TfmPreview::tReplayTimer);
}

void TfmPreview::layoutControls()
{
    const bool big = settings_.BigButtons;
    const int tw = big ? work::tile::kBigWidth : work::tile::kWidth;
    const int th = big ? work::tile::kBigHeight : work::tile::kHeight;
    int y = kMargin;
    for (auto* t : Tiles) {
        t->setGeometry(kMargin, y, tw, th);
        y += th + kGap;
    }
    // Four rows of two buttons fill the column below the tiles.
    const QPushButton* order[] = {bPlay, bRestart, bSlower, bFaster, bZoomIn, bZoomOut, bDayNight, bExit};
    const int bw = (tw - kGap) / 2;
    // The space under the tiles, less three gaps, is split into four rows and is never below 40
    // px. For example, 400 px below the tiles gives (400 − 8 − 18) / 4 = 93 px per row.
    const int bh = std::max(40, (height() - kMargin - y - 3 * kGap) / 4);
    for (int i = 0; i < 8; ++i)
        const_cast<QPushButton*>(order[i])->setGeometry(kMargin + (i % 2) * (bw + kGap), y + (i / 2) * (bh + kGap), bw, bh);

    const int left = kMargin + tw + kMargin;
    // Both sides of the map stay at least 64 px, even in a tiny window.
    const QSize mapSize(std::max(64, width() - left - kMargin), std::max(64, height() - 2 * kMargin));
    Map->setGeometry(left, kMargin, mapSize.width(), mapSize.height());
    lState->setGeometry(left + 1, kMargin + 1, mapSize.width() - 2, big ? 40 : 28);
    // Raised so the status line stays drawn above the map box.
    lState->raise();
    // The buffer is rebuilt only when the map's size changes; a resize to the same size keeps the
    // drawing.
    if (map_.size() != mapSize) {
        const bool day = map_.DayMode; // a new buffer starts at night: keep the chosen palette
        Map->setPicture(map_.CreateMapBuffer(mapSize));
        map_.DayMode = day;
    }
}

void TfmPreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutControls();
    DrawMap();
}

bool TfmPreview::LoadField()
{
    Platform& pf = platform();
    // The progress callback pumps events, so the window keeps repainting during a long read.
    const auto result = field_.load(installDir_, settings_, [&pf](qint64, qint64) { pf.processEvents(); });
    // Only Ok counts as loaded. In every other case the replay is reset with no track and a count
    // of 0.
    loaded_ = result == PreviewField::Load::Ok;
    switch (result) {
    case PreviewField::Load::Ok:
        message_.clear();
        break;
    case PreviewField::Load::NoTrack:
        message_ = QStringLiteral("Нет трека текущего поля");
        break;
    case PreviewField::Load::Empty:
        message_ = QStringLiteral("В треке нет точек");
        break;
    case PreviewField::Load::ReadError:
        message_ = QStringLiteral("Трек не читается");
        break;
    }
    // The field's zoom is valid even when the track failed, because load sets it before reading
    // the track.
    zoom_ = field_.zoom();
    replay_.reset(loaded_ ? &field_.track() : nullptr, loaded_ ? field_.count() : 0);
    ShowPoint();
    return loaded_;
}

void TfmPreview::keyPressEvent(QKeyEvent* event)
{
    FormKeyDown(virtualKey(*event));
}

void TfmPreview::FormKeyDown(int vk)
{
    // The tick is read once, so a change of pace rebases the clock at the moment of the key press.
    const qint64 now = platform().tickCount();
    switch (vk) {
    // These keys work with or without a track: exit, palette and zoom.
    case VK_ESCAPE:
    case 'A':
        tReplay->stop();
        close();
        return;
    case 'E':
        SwitchPalette();
        return;
    case '3':
    case VK_UP:
        zoom_ = work::zoomIn(zoom_);
        DrawMap();
        ShowState();
        return;
    case '4':
    case VK_DOWN:
        zoom_ = work::zoomOut(zoom_);
        DrawMap();
        ShowState();
        return;
    default:
        break;
    }
    // Without a loaded track, play, pace and restart do nothing.
    if (!loaded_)
        return;
    switch (vk) {
    case '6':
    case VK_SPACE:
        TogglePlay();
        break;
    case '5':
    case VK_RIGHT:
        replay_.faster(now);
        ShowState();
        break;
    case '2':
    case VK_LEFT:
        replay_.slower(now);
        ShowState();
        break;
    case '1':
        replay_.restart(now);
        ShowPoint();
        break;
    default:
        break;
    }
}

void TfmPreview::TogglePlay()
{
    const std::size_t before = replay_.current();
    replay_.toggle(platform().tickCount());
    // The timer runs only while the replay plays; a paused replay needs no ticks.
    if (replay_.playing())
        tReplay->start();
    else
        tReplay->stop();
    if (replay_.current() != before)
        ShowPoint(); // play at the end went back to the first point
    else
        ShowState();
}

void TfmPreview::tReplayTimer()
{
    // advance stops playing at the last point; the timer is then stopped and the status shows the
    // end of the track.
    if (replay_.advance(platform().tickCount()))
        ShowPoint();
    if (!replay_.playing()) {
        tReplay->stop();
        ShowState();
    }
}

void TfmPreview::ShowPoint()
{
    // An empty readout blanks the tiles when nothing is loaded.
    shown_ = loaded_ ? field_.readout(replay_.current(), settings_.TimeShift) : PointReadout{};
    DrawTiles();
    DrawMap();
    ShowState();
}

void TfmPreview::DrawMap()
{
    // There is no buffer before the first layout, so there is nothing to draw into yet.
    if (!map_.hasBuffer())
        return;
    work::MapInput in;
    if (loaded_) {
        const std::size_t i = replay_.current();
        const work::TGBASE& p = field_.point(i);
        const work::TrackRecordValues& v = field_.values(i);
        in.track = &field_.track();
        // Only the records up to the shown point are passed, so the map shows the track as far as
        // the replay has reached.
        in.trackCount = i + 1;
        in.UTM_X = p.X;
        in.UTM_Y = p.Y;
        // A NaN or infinite azimuth or width is drawn as 0.
        in.AZIMUT = finiteOr0(v.AZIMUT);
        in.WIDTH = finiteOr0(v.WIDTH);
    }
    in.WidthK = settings_.WidthK;
    in.Zoom = zoom_;
    in.MinSpeed = settings_.MinSpeed;
    in.MaxSpeed = settings_.MaxSpeed;
    in.FuncSquare = settings_.FuncSquare;
    in.CourseLine = settings_.CourseLine;
    map_.Draw(in);
    Map->setPicture(map_.TakePicture(Map->setPicture(QImage())));
}

void TfmPreview::DrawTiles()
{
    // The tile background is null until SwitchPalette first loads it.
    if (bPanel.isNull())
        return;
    const work::MapPalette pal = work::palette(map_.DayMode);
    const work::TileStyle style{pal.tileBackground, pal.tileText, settings_.BigButtons};
    const work::TileText texts[] = {
        {QStringLiteral("ДАТА"), shown_.date},
        {QStringLiteral("ВРЕМЯ"), shown_.time},
        {QStringLiteral("СКОРОСТЬ (КМ/Ч)"), shown_.speed},
        {QStringLiteral("ПУТЬ (М)"), shown_.path},
        {QStringLiteral("ПЛОЩАДЬ (ГА)"), shown_.area},
    };
    for (std::size_t i = 0; i < Tiles.size(); ++i)
        Tiles[i]->setPicture(work::drawTile(bPanel, texts[i], false, style));
}

QString TfmPreview::stateText() const
{
    QString s = QStringLiteral("x%1  ").arg(replay_.rate());
    if (!message_.isEmpty())
        return s + message_;
    // The end is shown only when atEnd holds and the replay has moved past the first point, so a
    // one-point track reads ПАУЗА. For example, at the last of 250 points the line reads "x4
    // КОНЕЦ ТРЕКА  250 / 250" followed by the field's name.
    s += replay_.playing() ? QStringLiteral("ВОСПРОИЗВЕДЕНИЕ") : replay_.atEnd() && replay_.current() > 0
        ? QStringLiteral("КОНЕЦ ТРЕКА") : QStringLiteral("ПАУЗА");
    s += QStringLiteral("  %1 / %2").arg(replay_.current() + 1).arg(replay_.count());
    if (!field_.name().isEmpty())
        s += QStringLiteral("  ") + field_.name();
    return s;
}

void TfmPreview::ShowState()
{
    lState->setText(stateText());
    bPlay->setText(replay_.playing() ? QStringLiteral("ПАУЗА") : QStringLiteral("ПУСК"));
}

void TfmPreview::SwitchPalette()
{
    // The first call, made before any buffer exists, always picks night; each later call flips the
    // current palette.
    const bool day = map_.hasBuffer() ? !map_.DayMode : false;
    if (!map_.hasBuffer())
        layoutControls();
    map_.DayMode = day;
    const work::MapPalette pal = work::palette(day);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor::fromRgb(pal.formBackground));
    setPalette(p);
    lState->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; }")
                              .arg(rgbText(pal.mapBackground), rgbText(pal.lineText)));
    const QString buttonStyle = QStringLiteral("QPushButton { background: %1; color: %2; border: 2px solid %2; padding: 0; }"
                                               "QPushButton:pressed { background: %2; color: %1; }")
                                    .arg(rgbText(pal.menuBackground), rgbText(pal.tileText));
    for (QPushButton* b : {bPlay, bSlower, bFaster, bZoomIn, bZoomOut, bRestart, bDayNight, bExit})
        b->setStyleSheet(buttonStyle);
    // The installation's tile backgrounds when it ships them, else the program's own.
    const QString file = installPath(installDir_, QStringLiteral("\\_imgs\\forms\\") + work::tileBackgroundName(day, settings_.BigButtons));
    QImage loaded;
    // The file is used only if it exists and loads as an image; otherwise the program draws its
    // own background.
    bPanel = QFileInfo::exists(file) && loaded.load(file) ? loaded : work::tileBackground(day, settings_.BigButtons);
    DrawTiles();
    DrawMap();
}

} // namespace kv::preview
