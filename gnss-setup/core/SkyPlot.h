#pragma once
// The sky plot: satellites by azimuth and elevation on a 208 x 208 picture,
// north up, east right, one pixel per degree of zenith distance.
#include "SatelliteTables.h"

#include <QImage>
#include <QPoint>

namespace kv::gps {

inline constexpr int kSkyPlotSize = 208; // pixels, square

// Where a satellite is drawn: x = 96 + sin(az)(90 - el), y = 97 - cos(az)(90 - el),
// rounded to the nearest pixel (halves to even). The zenith is (96,97).
QPoint skyPosition(int azimuthDeg, int elevationDeg);

// Draws the rings, the axes and every satellite of both tables (up to each
// table's count) into image, which becomes kSkyPlotSize square.
void drawSkyPlot(QImage& image, const SatelliteTable& gps, const SatelliteTable& glonass);

} // namespace kv::gps
