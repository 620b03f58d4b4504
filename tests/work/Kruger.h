/*
 * Projects a latitude and a longitude offset from the zone's central meridian, both in radians,
 * onto the plane, as a check that shares no code with the projection under test. The constructor
 * derives every series constant once from the flattening. Each call then maps the latitude to a
 * conformal one, projects that onto a sphere, and corrects the result with the six alpha terms.
 */
#pragma once
#include "work/core/Projection.h"

#include <cmath>

namespace kv::work::test {

// An independent transverse Mercator: Krüger's series in the third
// flattening to n^6 (accurate to micrometres within a zone), on the same
// ellipsoid and with the same angles in radians.
struct Kruger {
    double A;
    double alpha[6];
    double e;

    Kruger()
    {
        const double f = 1 / 298.25722;
        const double n = f / (2 - f);
        const double n2 = n * n, n3 = n2 * n, n4 = n3 * n, n5 = n4 * n, n6 = n5 * n;
        // The rectifying radius: the equatorial radius scaled so that A times xi gives the
        // meridian arc.
        A = 6378137.0 / (1 + n) * (1 + n2 / 4 + n4 / 64 + n6 / 256);
        alpha[0] = n / 2 - 2 * n2 / 3 + 5 * n3 / 16 + 41 * n4 / 180 - 127 * n5 / 288 + 7891 * n6 / 37800;
        alpha[1] = 13 * n2 / 48 - 3 * n3 / 5 + 557 * n4 / 1440 + 281 * n5 / 630 - 1983433 * n6 / 1935360;
        alpha[2] = 61 * n3 / 240 - 103 * n4 / 140 + 15061 * n5 / 26880 + 167603 * n6 / 181440;
        alpha[3] = 49561 * n4 / 161280 - 179 * n5 / 168 + 6601661 * n6 / 7257600;
        alpha[4] = 34729 * n5 / 80640 - 3418889 * n6 / 1995840;
        alpha[5] = 212378941 * n6 / 319334400;
        // The first eccentricity written with n: e squared is 4n / (1 + n)^2.
        e = 2 * std::sqrt(n) / (1 + n);
    }

    PlanePoint operator()(double phi, double dLambda) const
    {
        // t is the tangent of the conformal latitude, taken through its isometric form.
        const double t = std::sinh(std::atanh(std::sin(phi)) - e * std::atanh(e * std::sin(phi)));
        const double xi0 = std::atan2(t, std::cos(dLambda));
        const double eta0 = std::atanh(std::sin(dLambda) / std::sqrt(1 + t * t));
        double xi = xi0, eta = eta0;
        for (int j = 1; j <= 6; ++j) {
            xi += alpha[j - 1] * std::sin(2 * j * xi0) * std::cosh(2 * j * eta0);
            eta += alpha[j - 1] * std::cos(2 * j * xi0) * std::sinh(2 * j * eta0);
        }
        // The easting gets a 500000 offset, and no scale factor multiplies A on either axis.
        return {500000 + A * eta, A * xi};
    }
};

} // namespace kv::work::test
