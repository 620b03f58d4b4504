/*
 * Works on the WGS 84 ellipsoid. geodesicDirect finds where a geodesic of a given length and
 * starting azimuth ends, and its azimuth there, by iterating the angular distance on the auxiliary
 * sphere. toEcef turns a geodetic point and height into earth-centred coordinates. The two
 * normalizers wrap the angles these return.
 */
#include "Geodesy.h"

#include <cmath>
#include <numbers>

namespace kv::sim {

namespace {
constexpr double kDeg = std::numbers::pi / 180.0;
}

double normalizeDegrees360(double deg)
{
    // fmod keeps the sign of deg: -90 stays -90 and is lifted to 270, while 725 gives 5.
    double r = std::fmod(deg, 360.0);
    if (r < 0.0)
        r += 360.0;
    if (r >= 360.0)  // fmod of a tiny negative value can round up to 360
        r -= 360.0;
    return r;
}

double normalizeDegrees180(double deg)
{
    double r = normalizeDegrees360(deg);
    // 270 becomes -90. 180 stays, and -180 first becomes 180, which gives the range (-180, 180].
    if (r > 180.0)
        r -= 360.0;
    return r;
}

DirectResult geodesicDirect(const GeoPoint& from, double azimuthDeg, double distanceM)
{
    using namespace wgs84;
    // -100 m on azimuth 90 is driven as 100 m on 270. The arrival azimuth near 270 is then turned
    // back to near 90.
    if (distanceM < 0.0) {
        // Behind the start: drive forwards on the reverse azimuth, then turn
        // the arrival azimuth round again.
        DirectResult r = geodesicDirect(from, azimuthDeg + 180.0, -distanceM);
        r.azimuthDeg = normalizeDegrees360(r.azimuthDeg + 180.0);
        return r;
    }

    const double phi1 = from.latDeg * kDeg;
    const double alpha1 = azimuthDeg * kDeg;
    const double sinAlpha1 = std::sin(alpha1);
    const double cosAlpha1 = std::cos(alpha1);

    // Reduced latitude through atan2 so that the poles need no special case.
    const double u1 = std::atan2((1.0 - f) * std::sin(phi1), std::cos(phi1));
    const double sinU1 = std::sin(u1);
    const double cosU1 = std::cos(u1);
    // sigma1 is the angle on the auxiliary sphere from the equator crossing to the start. sinAlpha
    // is the sine of the geodesic's azimuth at the equator, which is the same all along it.
    const double sigma1 = std::atan2(sinU1, cosU1 * cosAlpha1);
    const double sinAlpha = cosU1 * sinAlpha1;
    const double cos2Alpha = 1.0 - sinAlpha * sinAlpha;
    const double uSq = cos2Alpha * (a * a - b * b) / (b * b);
    const double A = 1.0 + uSq / 16384.0 * (4096.0 + uSq * (-768.0 + uSq * (320.0 - 175.0 * uSq)));
    const double B = uSq / 1024.0 * (256.0 + uSq * (-128.0 + uSq * (74.0 - 47.0 * uSq)));

    // The first guess leaves out the series term, and each pass adds it for the current sigma.
    // After 200 passes without converging, the last value is used. At distance 0 the loop stops at
    // once with sigma 0, giving the start point and azimuth.
    double sigma = distanceM / (b * A);
    double sinSigma = 0.0, cosSigma = 0.0, cos2SigmaM = 0.0;
    for (int i = 0; i < 200; ++i) {
        cos2SigmaM = std::cos(2.0 * sigma1 + sigma);
        sinSigma = std::sin(sigma);
        cosSigma = std::cos(sigma);
        const double deltaSigma =
            B * sinSigma *
            (cos2SigmaM + B / 4.0 *
                              (cosSigma * (-1.0 + 2.0 * cos2SigmaM * cos2SigmaM) -
                               B / 6.0 * cos2SigmaM * (-3.0 + 4.0 * sinSigma * sinSigma) *
                                   (-3.0 + 4.0 * cos2SigmaM * cos2SigmaM)));
        const double next = distanceM / (b * A) + deltaSigma;
        const bool done = std::fabs(next - sigma) < 1e-13;
        sigma = next;
        if (done)
            break;
    }
    // Computed again because the loop's values belong to the sigma before its last update.
    cos2SigmaM = std::cos(2.0 * sigma1 + sigma);
    sinSigma = std::sin(sigma);
    cosSigma = std::cos(sigma);

    const double tmp = sinU1 * sinSigma - cosU1 * cosSigma * cosAlpha1;
    const double phi2 = std::atan2(sinU1 * cosSigma + cosU1 * sinSigma * cosAlpha1,
                                   (1.0 - f) * std::sqrt(sinAlpha * sinAlpha + tmp * tmp));
    const double lambda =
        std::atan2(sinSigma * sinAlpha1, cosU1 * cosSigma - sinU1 * sinSigma * cosAlpha1);
    const double C = f / 16.0 * cos2Alpha * (4.0 + f * (4.0 - 3.0 * cos2Alpha));
    // Turns lambda, the longitude difference on the auxiliary sphere, into the one on the
    // ellipsoid.
    const double L =
        lambda - (1.0 - C) * f * sinAlpha *
                     (sigma + C * sinSigma *
                                  (cos2SigmaM + C * cosSigma * (-1.0 + 2.0 * cos2SigmaM * cos2SigmaM)));
    const double alpha2 = std::atan2(sinAlpha, -tmp);

    DirectResult r;
    r.point.latDeg = phi2 / kDeg;
    r.point.lonDeg = normalizeDegrees180(from.lonDeg + L / kDeg);
    r.azimuthDeg = normalizeDegrees360(alpha2 / kDeg);
    return r;
}

Ecef toEcef(const GeoPoint& p, double heightM)
{
    using namespace wgs84;
    const double phi = p.latDeg * kDeg;
    const double lam = p.lonDeg * kDeg;
    const double sinPhi = std::sin(phi);
    // n is the prime vertical radius of curvature. At latitude 0, longitude 0 and height 0 the
    // result is (6378137, 0, 0).
    const double n = a / std::sqrt(1.0 - e2 * sinPhi * sinPhi);
    return {(n + heightM) * std::cos(phi) * std::cos(lam), (n + heightM) * std::cos(phi) * std::sin(lam),
            (n * (1.0 - e2) + heightM) * sinPhi};
}

}  // namespace kv::sim
