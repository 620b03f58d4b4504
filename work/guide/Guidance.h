#pragma once
// Guidance, points of interest and the lightbar as layers of the coverage
// map: the mode 1 search inside the coverage pass, the A-B lines and the pins
// after it, the lightbar at the end of the redraw. No widgets: the screen
// shows `lightbar` after each redraw.
#include "AbLines.h"
#include "Lightbar.h"
#include "NearestSearch.h"
#include "Poi.h"
#include "work/map/CoverageMap.h"

#include <QPolygon>
#include <QString>
#include <functional>

namespace kv::work {

class FieldWork;

namespace guidecolor {
constexpr QRgb Lines = 0xffff00ff;  // parallel lines, 3 px
constexpr QRgb Chosen = 0xffff8000; // chosen line, 5 px
constexpr QRgb Target = 0xffffff00; // debug line to the target, 3 px
constexpr QRgb Pin = 0xffff0000;
} // namespace guidecolor

class Guidance : public MapLayers {
public:
    explicit Guidance(FieldWork& work);

    // POI.ini of the current field.
    QString poiPath() const;
    // Work form creation and after every new point.
    void LoadPois();
    // A new point of the kind ("A", "B" or empty) at the current position,
    // then the list reloaded. Returns the notice's name, or nullopt when no
    // point could be numbered.
    std::optional<QString> AddPoi(const QString& kind);

    // MapLayers.
    void SearchCoverage(CoverageMap& map) override;
    void DrawPoisAndLines(QPainter& painter, CoverageMap& map) override;
    void UpdateLightbar(QPainter& painter, CoverageMap& map) override;

    PoiList aPOI;
    Lightbar lightbar;
    NearestSearch search;
    // Set by DrawPoisAndLines (debug read-out l10 and the tests).
    double calcAzimut = 0; // gons, of the last pair laid out
    int lineErrors = 0;    // lines without a finite pixel distance
    // Tests compare the fast search with the plain scan.
    bool useReferenceSearch = false;

private:
    void layOutPair(QPainter& painter, CoverageMap& map, PlaneXY a, PlaneXY b);
    void drawPins(QPainter& painter, CoverageMap& map) const;
    void debugLabel(CoverageMap& map, int n, const QString& text) const;

    FieldWork& work_;
};

} // namespace kv::work
