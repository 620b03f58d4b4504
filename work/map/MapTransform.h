#pragma once
// The heading-up view: a plane point turned into a pixel offset from the
// vehicle. The vehicle stays at the centre of the map; what lies ahead is
// drawn above it.
#include <cmath>

namespace kv::work {

struct MapTransform {
    double Zoom = 4.0; // pixels per metre
    double cosA = 1.0; // of the heading
    double sinA = 0.0;
    double X0 = 0.0;   // vehicle easting, metres
    double Y0 = 0.0;   // vehicle northing, metres

    // azimutGons: heading as stored in AZIMUT (not rounded), 400 to the circle.
    static MapTransform make(double zoom, double azimutGons, double x0, double y0)
    {
        const double theta = azimutGons * M_PI / 200.0;
        return MapTransform{zoom, std::cos(theta), std::sin(theta), x0, y0};
    }

    // Whole expressions rounded to the nearest pixel, ties to even (lrint in
    // the default rounding mode).
    int MapToScreenX(double x, double y) const
    {
        const double dx = x - X0, dy = y - Y0;
        return int(std::lrint(Zoom * (cosA * dx - sinA * dy)));
    }
    int MapToScreenY(double x, double y) const
    {
        const double dx = x - X0, dy = y - Y0;
        return int(std::lrint(Zoom * (-sinA * dx - cosA * dy)));
    }
};

} // namespace kv::work
