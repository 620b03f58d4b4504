#pragma once
// The coverage map: the off-screen picture dBuffer of the work screen's map,
// drawn heading-up around the vehicle: worked strips, measurement outlines,
// points and guidance lines (through MapLayers), the frame and the vehicle.
// No widgets: the screen hands the finished picture to its Map in one step.
#include "BlockIndex.h"
#include "Coverage.h"
#include "MapPalette.h"
#include "MapTransform.h"
#include "work/core/TrackStore.h"

#include <QImage>
#include <QPainter>
#include <QSize>
#include <QString>
#include <cstddef>
#include <functional>

namespace kv::work {

// What one redraw reads, taken from aView and the work form's state.
struct MapInput {
    const TrackStore* track = nullptr;
    std::size_t trackCount = 0; // TrackCount
    double UTM_X = 0;           // vehicle easting, metres
    double UTM_Y = 0;           // vehicle northing, metres
    double AZIMUT = 0;          // heading, gons
    double WIDTH = 0;           // working width, metres
    double WidthK = 1.0;        // painted share of WIDTH
    double Zoom = 4.0;          // pixels per metre
    int MinSpeed = 0;           // km/h, 0 = no limit
    int MaxSpeed = 0;           // km/h, 0 = no limit
    int FuncSquare = 0;
    int FuncLine = 0;
    bool CourseLine = false;
    bool DebugMode = false;
};

// Guidance target (found by the guidance layers): reset to "none" at the
// start of every coverage pass.
struct GuidanceTarget {
    static constexpr double kNone = 100000; // metres
    double MinLine = kNone;
    double NearestX = 0; // metres
    double NearestY = 0;
};

class CoverageMap;

// The places where guidance and points of interest join the redraw. Each
// default does nothing.
class MapLayers {
public:
    virtual ~MapLayers() = default;
    // Inside DrawCoverage, after the window is chosen: the nearest sprayed
    // point search of guidance mode 1 runs here over the whole track
    // (map.input(), map.index() and map.target are at hand).
    virtual void SearchCoverage(CoverageMap& map) { (void)map; }
    // After the coverage: A-B lines, then the pins of the points.
    virtual void DrawPoisAndLines(QPainter& painter, CoverageMap& map)
    {
        (void)painter;
        (void)map;
    }
    // Last step of the redraw: the lightbar (and its debug target line).
    virtual void UpdateLightbar(QPainter& painter, CoverageMap& map)
    {
        (void)painter;
        (void)map;
    }
};

class CoverageMap {
public:
    // Debug read-outs (l5); set only in debug mode.
    std::function<void(int label, const QString& text)> debugLabel;
    // Tests draw the plain reference pass instead of the fast one.
    bool useReferencePass = false;

    // Sizes dBuffer, night palette, centre; returns the first picture for the
    // Map (black with a white frame). The caller then redraws.
    QImage CreateMapBuffer(QSize size);
    bool hasBuffer() const { return !dBuffer.isNull(); }
    void FreeBuffer() { dBuffer = QImage(); }

    // Steps 7 and 8 of the redraw: background, coverage, layers, frame, vehicle.
    void Draw(const MapInput& in, MapLayers* layers = nullptr);

    // Step 9: the finished picture for the Map; spare (the Map's previous
    // picture) becomes the next drawing surface when it fits.
    QImage TakePicture(QImage spare = QImage());

    // The steps on their own.
    void DrawCoverage(const MapInput& in, MapLayers* layers = nullptr);
    void DrawMapFrame(QPainter& p) const;
    void DrawVehicle(QPainter& p, const MapInput& in) const;

    // A picture painted blank in a palette at once (palette switch, start).
    static void PaintBlank(QImage& picture, const MapPalette& pal);

    int MapToScreenX(double x, double y) const { return transform_.MapToScreenX(x, y); }
    int MapToScreenY(double x, double y) const { return transform_.MapToScreenY(x, y); }

    const MapInput& input() const { return input_; }
    const MapTransform& transform() const { return transform_; }
    const BlockIndex& index() const { return index_; }
    const CoverageStats& lastStats() const { return stats_; }
    const QImage& buffer() const { return dBuffer; }
    QSize size() const { return dBuffer.size(); }

    // Map state.
    bool DayMode = false;
    int MapCenterX = 0;
    int MapCenterY = 0;
    int ViewBlocks = 0;
    std::int64_t BlockX = 0;
    std::int64_t BlockY = 0;
    GuidanceTarget target;

private:
    QImage dBuffer;
    MapInput input_;
    MapTransform transform_;
    BlockIndex index_;
    CoveragePass pass_;
    CoverageStats stats_;
};

} // namespace kv::work
