#pragma once
// Plane coordinates of the field-work program: transverse Mercator of the
// WGS 84 ellipsoid (with the inverse flattening the receivers' software has
// always used, 298.25722) in 6-degree zones, scale 1 on the central meridian,
// false easting 500000 m. Headings are gons, clockwise from grid north.
#include <optional>

namespace kv::work {

namespace projection {
constexpr double kSemiMajor = 6378137.0;      // a, metres
constexpr double kInverseFlattening = 298.25722;
constexpr double kFlattening = 1.0 / kInverseFlattening;
constexpr double kE2 = 2 * kFlattening - kFlattening * kFlattening; // first eccentricity squared
constexpr double kEp2 = kE2 / (1 - kE2);                           // second eccentricity squared
constexpr double kScale = 1.0;                // k0 on the central meridian
constexpr double kFalseEasting = 500000.0;    // metres
constexpr double kFalseNorthing = 0.0;        // metres
constexpr double kDegToRad = 0.017453293;     // the factor the track files were made with
constexpr double kRadToDeg = 57.295779513;    // for headings
} // namespace projection

struct PlanePoint {
    double easting = 0;  // metres
    double northing = 0; // metres
};

// Centre of the 6-degree zone holding a longitude (degrees east): 37.6 -> 39.
int zoneMeridianFor(double longitudeDeg);

// NMEA ddmm.mmmm / dddmm.mmmm to degrees: whole degrees plus minutes / 60.
double nmeaToDegrees(double nmea);

// Forward projection with the classical series (up to A^6, meridian arc to e^6).
// Longitude and latitude in degrees east and north; meridian in whole degrees.
PlanePoint projectToPlane(double longitudeDeg, double latitudeDeg, int meridianDeg);

// Heading in gons [0, 400) from (x0, y0) to (x1, y1), where X is the easting
// and Y is minus the northing (the fix state's convention). nullopt for two
// identical points, which have no heading.
std::optional<double> AzimuthBetween(double x0, double y0, double x1, double y1);

} // namespace kv::work
