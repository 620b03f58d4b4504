/*
 * Thins a line by Douglas–Peucker on a flat local projection. Every point is turned into metres
 * once. Then the range between two kept points is split at its farthest interior point while that
 * point lies beyond the tolerance. An optional series of values per point adds back points where
 * the value has moved by a step since the last kept point.
 */
#include "office/drawings/Simplify.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace kv::office {
namespace {

constexpr double kEarthRadius = 6371008.8; // metres, mean
constexpr double kDeg = 3.14159265358979323846 / 180.0;

struct Plane {
    double lon0, cosLat;
    // Longitudes are scaled by the cosine of the first point's latitude, so distances hold best
    // near that point.
    double x(const LonLat& p) const { return (p.lon - lon0) * kDeg * kEarthRadius * cosLat; }
    double y(const LonLat& p) const { return p.lat * kDeg * kEarthRadius; }
};

// Squared distance, m², of p from the segment a–b.
double distance2(double px, double py, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax, dy = by - ay;
    const double len2 = dx * dx + dy * dy;
    // When a equals b, as with a closed ring's first and last point, t is 0 and this gives the
    // distance to that point.
    double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = ax + t * dx - px, ey = ay + t * dy - py;
    return ex * ex + ey * ey;
}

} // namespace

std::vector<std::size_t> simplifiedIndexes(const std::vector<LonLat>& points, double toleranceM, const std::vector<double>* speeds,
                                           double speedStepKmh)
{
    const std::size_t n = points.size();
    std::vector<std::size_t> out;
    // Two points or fewer, or a tolerance that is zero, negative or NaN, keep every point.
    if (n <= 2 || !(toleranceM > 0)) {
        out.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            out[i] = i;
        return out;
    }
    const Plane plane{points.front().lon, std::cos(points.front().lat * kDeg)};
    std::vector<double> xs(n), ys(n);
    for (std::size_t i = 0; i < n; ++i) {
        xs[i] = plane.x(points[i]);
        ys[i] = plane.y(points[i]);
    }
    std::vector<char> keep(n, 0);
    keep.front() = keep.back() = 1;
    const double tol2 = toleranceM * toleranceM;
    // An explicit stack: a track of a million points would overflow a recursion.
    std::vector<std::pair<std::size_t, std::size_t>> stack{{0, n - 1}};
    while (!stack.empty()) {
        const auto [a, b] = stack.back();
        stack.pop_back();
        double worst = -1;
        std::size_t at = a;
        for (std::size_t i = a + 1; i < b; ++i) {
            const double d = distance2(xs[i], ys[i], xs[a], ys[a], xs[b], ys[b]);
            if (d > worst) {
                worst = d;
                at = i;
            }
        }
        // A range with no interior leaves worst at -1 and is not split, which lets the stack
        // empty.
        if (worst > tol2) {
            keep[at] = 1;
            stack.emplace_back(a, at);
            stack.emplace_back(at, b);
        }
    }
    if (speeds && speeds->size() == n) {
        double last = (*speeds)[0];
        for (std::size_t i = 1; i < n; ++i) {
            // last moves on at every kept point, including those kept for distance. With a step of
            // 1, values 10, 10.4, 10.9 and 11 keep only the 11, as 10.9 is just 0.9 from 10.
            if (keep[i] || std::abs((*speeds)[i] - last) >= speedStepKmh) {
                keep[i] = 1;
                last = (*speeds)[i];
            }
        }
    }
    for (std::size_t i = 0; i < n; ++i)
        if (keep[i])
            out.push_back(i);
    return out;
}

double extentMetres(const std::vector<const std::vector<LonLat>*>& lines)
{
    double minLon = std::numeric_limits<double>::infinity(), maxLon = -minLon, minLat = minLon, maxLat = -minLon;
    for (const auto* line : lines)
        for (const LonLat& p : *line) {
            minLon = std::min(minLon, p.lon);
            maxLon = std::max(maxLon, p.lon);
            minLat = std::min(minLat, p.lat);
            maxLat = std::max(maxLat, p.lat);
        }
    // With no points at all, the bounds stay infinite and reversed, and the extent is 0.
    if (!(maxLon >= minLon))
        return 0;
    const double cosLat = std::cos((minLat + maxLat) / 2 * kDeg);
    // For example, 0.01° of latitude is about 1112 m.
    return std::max((maxLon - minLon) * kDeg * kEarthRadius * cosLat, (maxLat - minLat) * kDeg * kEarthRadius);
}

} // namespace kv::office
