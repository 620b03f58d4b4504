#pragma once
// Where guidance, points of interest and area measurement join the work
// screen. The screen calls these at the moments named below; the defaults do
// nothing, so the screen works (map, tiles, commands) without them.
#include "work/map/CoverageMap.h"

#include <QString>

class QWidget;

namespace kv::work {

struct MapPalette;

class WorkFeatures : public MapLayers {
public:
    // Work form creation, when [Functions] POI or AB is on: the field's POI.ini.
    virtual void LoadPois() {}
    // Work form creation, when [Functions] LINE is above 0: lamps and lLine
    // inside pLine (already placed and shown by the screen).
    virtual void SetupLightbar(QWidget* pLine) { (void)pLine; }
    // After every palette switch: lamp outlines and lLine colours.
    virtual void PaletteChanged(const MapPalette& palette) { (void)palette; }
    // Command "Измерение": start or end an area measurement.
    virtual void Measure() {}
    // iPOI, iPOIA, iPOIB_2: add a point of the kind ("A", "B" or empty) and
    // start the screen's tPOI (the screen ignores the buttons while it runs).
    virtual void AddPoi(const QString& kind) { (void)kind; }
    // Work form close: the points of interest are released ("SetLength(aPOI, 0)").
    virtual void ReleasePois() {}
};

} // namespace kv::work
