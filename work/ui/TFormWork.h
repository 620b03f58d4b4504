#pragma once
// The work screen: the coverage map with the lightbar above it, the info
// tiles column, the menu of picture buttons and the map buttons. Thin: keys,
// clicks and timers become calls on the field-work core, the coverage map and
// the tile painter.
#include "WorkCommands.h"
#include "WorkFeatures.h"
#include "WorkGuide.h"
#include "work/core/FieldWork.h"
#include "work/core/WorkUi.h"
#include "work/map/CoverageMap.h"

#include <QImage>
#include <QRgb>
#include <QSize>
#include <QWidget>
#include <array>
#include <memory>
#include <vector>

class QFrame;
class QLabel;
class QPushButton;
class QTimer;

namespace kv::work {

class ImageBox;
class TFormSplash;
class TFGPS;

class TFormWork : public QWidget, public WorkUi {
public:
    static constexpr int kActionTickMs = 50;
    static constexpr int kPoiNoticeMs = 3000;

    // Creation (FormCreate): settings, layout, parameter table and tiles.
    // installDir: the installation folder; empty for the current directory.
    TFormWork(TFormSplash* splash, QSize screen, const QString& installDir = QString());
    ~TFormWork() override;

    void setGps(TFGPS* gps) { gps_ = gps; }
    // Guidance, points and measurement; not owned. nullptr: none. The
    // screen's own (guide()) are in force from creation.
    void setFeatures(WorkFeatures* features);
    WorkGuide& guide() { return *guide_; }

    // Program-wide state of the field-work program.
    FieldWork work;
    CoverageMap map;
    CommandQueue commands;

    // Controls.
    QFrame* PMap = nullptr;
    ImageBox* Map = nullptr;
    std::array<QLabel*, 10> l{}; // l1 .. l10 at l[0] .. l[9]
    QFrame* pMenu = nullptr;
    ImageBox* iPOI = nullptr;
    ImageBox* iPOIA = nullptr;
    ImageBox* iSquare = nullptr;
    ImageBox* iPOIB_2 = nullptr;
    ImageBox* iSquare_2 = nullptr;
    QFrame* pPOI = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* lPOIName = nullptr;
    QFrame* pLine = nullptr;
    QLabel* pError = nullptr;
    QPushButton* Button1 = nullptr;
    std::vector<ImageBox*> TileImages;
    QTimer* tAction = nullptr;
    QTimer* tPOI = nullptr;

    // Tile drawing state.
    QImage bPanel;
    QString TileImagePath;
    QRgb TileBackColor = 0xff000000;
    QRgb TileTextColor = 0xffffffff;

    // Handlers and operations.
    void FormKeyDown(int virtualKey);
    void RunPendingCommand(); // tAction
    void tPOITimer();
    void ToggleMenu();
    // The redraw of commands and buttons: standing, the full redraw (the
    // registry gets Spray and ZOOM); moving, the drawing only.
    void RedrawMap();
    void CreateMapBuffer();
    void SwitchPalette();
    void LeaveWorkScreen();
    void FormClose();
    void StartCommandTimer(); // last start-up stage: tAction on, one run at once
    void CentreOnScreen();    // start-up stage "Настройка интерфейса..."

    void iPOIClick();
    void iPOIAClick();
    void iPOIB_2Click();
    void iSquareClick();
    void iSquare_2Click();
    void Button1Click();

    // WorkUi: what the core tells the screen.
    void ShowStatus(const QString& text) override;
    void HideStatus() override;
    bool LogLine(const QString& text) override;
    void SplashStatus(const QString& text) override;
    void SplashStatusColour(const QColor& colour) override;
    void DebugLabel(int number, const QString& text) override;
    void SetReadTimer(bool enabled) override;
    void DrawMap() override;
    void DrawInfoTiles() override;
    void ShowTrackProgress(bool visible) override;
    void TrackProgress(qint64 done, qint64 total) override;

    QSize screenSize() const { return screen_; }
    bool closed() const { return closed_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void buildControls();
    void buildTiles();
    void layoutMenu();
    void placeMapButton(ImageBox* own, ImageBox* other);
    void setFormBackground(QRgb colour);
    void setMenuBackground(QRgb colour);
    MapInput mapInput() const;

    TFormSplash* splash_ = nullptr;
    TFGPS* gps_ = nullptr;
    WorkFeatures noFeatures_;
    std::unique_ptr<WorkGuide> guide_;
    WorkFeatures* features_ = &noFeatures_;
    QSize screen_;
    qint64 lastRedrawTick_ = 0;
    bool closed_ = false;
};

} // namespace kv::work
