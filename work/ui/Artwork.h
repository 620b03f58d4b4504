#pragma once
// The program's own pictures, drawn here: the picture buttons of the menu and
// the map, and the info tile backgrounds an installation can ship under
// _imgs/forms. Large shapes, thick strokes and strong contrast, for a finger
// in a cab and for sunlight on the panel.
#include <QImage>
#include <QString>

namespace kv::work {

enum class ButtonArt {
    Poi,        // iPOI: a pin
    PoiA,       // iPOIA: point A of an A-B line
    PoiB,       // iPOIB_2: point B
    Square,     // iSquare: start an area measurement
    SquareEnd,  // iSquare_2: end the measurement
};

// 120 x 120 pixels.
QImage buttonPicture(ButtonArt art);

// Tile background: 171 x 58 (342 x 116 big), night (black body, white text)
// or day (white body, black text).
QImage tileBackground(bool day, bool big);

// The file names of the tile backgrounds under _imgs/forms.
QString tileBackgroundName(bool day, bool big);

// Writes the four tile backgrounds as BMP files into folder (created).
bool writeTileBackgrounds(const QString& folder);

} // namespace kv::work
