/*
 * Turns receiver positions into plane coordinates and headings. nmeaToDegrees converts NMEA values
 * to degrees, zoneMeridianFor picks the central meridian, projectToPlane applies the transverse
 * Mercator series with the projection constants, and AzimuthBetween gives gons between two plane
 * points. The functions share no state.
 */
#include "Projection.h"

#include <cmath>

namespace kv::work {

using namespace projection;

int zoneMeridianFor(double longitudeDeg)
{
    // A longitude no receiver can send (noise that passed the checksum)
    // chooses no zone (0) rather than overflowing the zone number.
    const double zone = std::trunc(longitudeDeg / 6);
    // Written as !(… <= 60) so that a NaN longitude also gives 0.
    if (!(std::abs(zone) <= 60))
        return 0;
    return 6 * int(zone) + 3;
}

double nmeaToDegrees(double v)
{
    const double d = std::trunc(v / 100);
    // Example: 5545.1234 gives d 55 and minutes 45.1234, so 55 + 0.752057 = 55.752057 degrees.
    return d + (v / 100 - d) * 100 / 60;
}

PlanePoint projectToPlane(double longitudeDeg, double latitudeDeg, int meridianDeg)
{
    const double phi = latitudeDeg * kDegToRad;
    const double lambda = longitudeDeg * kDegToRad;
    const double lambda0 = meridianDeg * kDegToRad;
    const double e2 = kE2;
    const double e4 = e2 * e2;
    const double e6 = e4 * e2;

    const double sinPhi = std::sin(phi);
    const double cosPhi = std::cos(phi);
    const double tanPhi = std::tan(phi);
    // T, C, A, N and M are the usual series terms: tan²φ, the second eccentricity times cos²φ, the
    // longitude offset scaled by cos φ, the prime-vertical radius and the meridian arc from the
    // equator.
    const double T = tanPhi * tanPhi;
    const double C = kEp2 * cosPhi * cosPhi;
    const double A = cosPhi * (lambda - lambda0);
    const double N = kSemiMajor / std::sqrt(1 - e2 * sinPhi * sinPhi);
    const double M = kSemiMajor
        * ((1 - e2 / 4 - 3 * e4 / 64 - 5 * e6 / 256) * phi
           - (3 * e2 / 8 + 3 * e4 / 32 + 45 * e6 / 1024) * std::sin(2 * phi)
           + (15 * e4 / 256 + 45 * e6 / 1024) * std::sin(4 * phi)
           - (35 * e6 / 3072) * std::sin(6 * phi));

    const double A2 = A * A;
    const double A3 = A2 * A;
    const double A4 = A3 * A;
    const double A5 = A4 * A;
    const double A6 = A5 * A;

    PlanePoint p;
    p.easting = kFalseEasting
        + kScale * N * (A + (1 - T + C) * A3 / 6 + (5 - 18 * T + T * T + 72 * C - 58 * kEp2) * A5 / 120);
    // With a false northing of 0, southern latitudes give negative northings.
    p.northing = kFalseNorthing
        + kScale
            * (M
               + N * tanPhi
                   * (A2 / 2 + (5 - T + 9 * C + 4 * C * C) * A4 / 24
                      + (61 - 58 * T + T * T + 600 * C - 330 * kEp2) * A6 / 720));
    return p;
}

std::optional<double> AzimuthBetween(double x0, double y0, double x1, double y1)
{
    const double dE = x1 - x0;
    const double dN = y0 - y1; // Y is minus the northing
    double deg;
    if (dE == 0 && dN == 0)
        return std::nullopt;
    // Each branch gives degrees clockwise from north in [0, 360), and ×10/9 then makes gons.
    // Example: dE 1 and dN −1 take the dE > 0 branch, giving 180 − 45 = 135°, which is 150 gons.
    if (dE == 0)
        deg = dN > 0 ? 0 : 180;
    else if (dN == 0)
        deg = dE > 0 ? 90 : 270;
    else if (dE > 0 && dN > 0)
        deg = std::atan(dE / dN) * kRadToDeg;
    else if (dE > 0)
        deg = 180 - std::atan(dE / -dN) * kRadToDeg;
    else if (dN < 0)
        deg = 180 + std::atan(-dE / -dN) * kRadToDeg;
    else
        deg = 360 - std::atan(-dE / dN) * kRadToDeg;
    double gons = deg * 10 / 9;
    if (gons > 399)
        gons -= 400;
    if (gons < 0)
        gons += 400;
    return gons;
}

} // namespace kv::work
