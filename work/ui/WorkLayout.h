#pragma once
// Where the windows and panels of the field-work program stand, from the
// screen size and the layout switches. Pixels throughout.
#include <QPoint>
#include <QRect>
#include <QSize>

namespace kv::work {

namespace layout {
constexpr int kRightFree = 160;       // left free at the right edge of the screen
constexpr int kRightFreeBig = 260;    // the same with BigButtons
constexpr int kMapMargin = 8;
constexpr int kMapLeftTiles = 185;    // map left beside the info tiles column
constexpr int kMapLeftTilesBig = 358;
constexpr int kLightbarHeight = 57;   // pLine: lamps 41 px high and a margin
constexpr int kStatusHeight = 36;     // pError
constexpr QSize kSplash{640, 480};
constexpr QSize kGauge{202, 25};
constexpr int kGaugeToBar = 40;       // pb below the top of pGauge
constexpr QSize kMenu{136, 537};
constexpr int kMenuBorder = 8;
constexpr int kPictureButton = 120;   // iPOI, iPOIA, iSquare, iPOIB_2, iSquare_2
constexpr int kMapButtonTop = 16;
constexpr int kMapButtonFromMenu = 144;
constexpr int kMapButtonStep = 128;
constexpr int kDebugLabelLeft = 16;
} // namespace layout

struct WorkGeometry {
    QRect window; // work form, screen coordinates
    QRect map;    // PMap, in the work form
    QRect line;   // pLine, in the work form; empty when the lightbar is off
    bool lineShown = false;
};

// Work form creation: the form at 0, 0 with the screen's height and the
// screen's width less 160 (260 with BigButtons); the map beside the tiles
// column when it is shown; the lightbar above the map when in use.
WorkGeometry workGeometry(QSize screen, bool bigButtons, bool funcView, int funcLine);

// Start-up stage "Настройка интерфейса...": the form centred on the screen.
QPoint centredOnScreen(QSize screen, QSize window);

// pGauge centred in the splash, pb 40 px below its top with its width.
QRect gaugeRect(QSize splash);
QRect progressBarRect(QRect gauge);

// pMenu opened by ToggleMenu: 8 px from the map's right edge, top 8.
QPoint menuPlace(int mapWidth, QSize menu);

// A map button (iPOIB_2, iSquare_2): top 16; left of where the menu opens
// when the other map button is hidden, else 128 px left of the other one.
QPoint mapButtonPlace(int mapWidth, int ownWidth, bool otherShown, int otherLeft);

// pError: 1 px inside the map's top-left corner, the map's width less 2.
QRect statusBarRect(QRect map);

} // namespace kv::work
