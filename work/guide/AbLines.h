#pragma once
// A-B guidance: 201 lines parallel to the line from an A point to a B point,
// one LineSpacing apart, each running from five A-B lengths behind A to
// twenty beyond B; the line nearest the vehicle is chosen, and the distance
// to it is measured to samples taken about one per metre along it.
#include "work/map/MapTransform.h"

#include <cstdint>
#include <optional>

namespace kv::work {

struct PlaneXY {
    double x = 0, y = 0; // easting, northing, metres
};

namespace ablines {
constexpr int kHalf = 100;        // lines f = -100 .. 100
constexpr double kBehind = 5;     // A-B lengths behind A
constexpr double kBeyond = 20;    // A-B lengths beyond B
} // namespace ablines

// Direction used to lay out the lines, gons [0, 400): (300 - az) brought into
// range, az being the grid azimuth from A to B. nullopt when A and B coincide.
std::optional<double> CalcAzimut(PlaneXY a, PlaneXY b);

// Line f of the pair: start S and end E.
struct AbLine {
    PlaneXY S, E;
};
AbLine abLine(PlaneXY a, PlaneXY b, double calcAzimut, double lineSpacing, int f);

// A plane point's pixel offset from the vehicle, or nullopt when it is not a
// finite number of pixels that fits the drawing surface.
struct PixelOffset {
    int x = 0, y = 0;
};
std::optional<PixelOffset> pixelOffset(const MapTransform& t, PlaneXY p);

// The samples of a chosen line: Q(k), k = 1 .. n, n = the larger of the
// rounded X and Y extents (0: none).
class LineSamples {
public:
    LineSamples(AbLine line, double calcAzimut);
    std::int64_t count() const { return n_; }
    PlaneXY at(std::int64_t k) const;

    struct Nearest {
        double distance = 100000; // metres; 100000 when there are no samples
        PlaneXY point;
        std::int64_t k = 0;       // 0 when none
    };
    // The first sample at the smallest distance from v, visiting every sample.
    Nearest nearestScan(PlaneXY v) const;
    // The same sample found from the projection of v onto the line and a few
    // neighbours (the samples are equally spaced on a straight line).
    Nearest nearest(PlaneXY v) const;

private:
    double xmax_, xmin_, ymax_, ymin_;
    double ox_, oy_;
    std::int64_t n_ = 0;
    int quadrant_ = 0; // whole part of CalcAzimut / 100
};

} // namespace kv::work
