#pragma once

// Geodesy on the WGS 84 ellipsoid for the simulated receiver: the direct
// geodesic problem (where do I end up after driving s metres from P on
// azimuth a) and the geodetic-to-ECEF conversion the sky model needs.
// Positions are honest ellipsoidal ones so that the projection of the suite is
// tested against real input, not against a flat-earth shortcut.

namespace kv::sim {

namespace wgs84 {
inline constexpr double a = 6378137.0;                 // semi-major axis, metres
inline constexpr double f = 1.0 / 298.257223563;       // flattening
inline constexpr double b = a * (1.0 - f);             // semi-minor axis, metres
inline constexpr double e2 = f * (2.0 - f);            // first eccentricity squared
}  // namespace wgs84

struct GeoPoint {
    double latDeg = 0.0;  // degrees, north positive
    double lonDeg = 0.0;  // degrees, east positive, in (-180, 180]
};

struct DirectResult {
    GeoPoint point;
    double azimuthDeg = 0.0;  // forward azimuth at the end point, degrees true in [0, 360)
};

// Vincenty's direct solution (iterated to 1e-13 rad in sigma; sub-millimetre
// for any distance a field or a drive can have). distanceM may be negative
// (then the point lies behind on the reverse azimuth).
DirectResult geodesicDirect(const GeoPoint& from, double azimuthDeg, double distanceM);

// Earth-centred, earth-fixed coordinates in metres of a point at heightM
// above the ellipsoid.
struct Ecef {
    double x = 0.0, y = 0.0, z = 0.0;  // metres
};
Ecef toEcef(const GeoPoint& p, double heightM);

double normalizeDegrees360(double deg);  // into [0, 360)
double normalizeDegrees180(double deg);  // into (-180, 180]

}  // namespace kv::sim
