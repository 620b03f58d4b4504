#pragma once
// Drawing of one info tile: the background bPanel, the caption and the value
// in the tile colours of the palette. No widgets.
#include "TileText.h"

#include <QImage>
#include <QRgb>

namespace kv::work {

struct TileStyle {
    QRgb back = 0xff000000; // TileBackColor: behind the texts
    QRgb text = 0xffffffff; // TileTextColor
    bool big = false;       // BigButtons
};

// bPanel when no background file exists: 171 x 58 (also with BigButtons),
// one rectangle over it, filled in the tile brush colour and outlined in the
// tile font colour.
QImage defaultTilePanel(QRgb brush, QRgb pen);

// The picture of one tile: bPanel with the caption (Courier New, 10 or 20
// points at 5,2 or 10,6) and the value (bold; 24 or 48 points at top 18 or
// 34, LAT and LONG 20 or 36 at top 22 or 44), right-aligned 7 (14) pixels
// from the right edge.
QImage drawTile(const QImage& bPanel, const TileText& text, bool latLong, const TileStyle& style);

} // namespace kv::work
