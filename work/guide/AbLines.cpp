#include "AbLines.h"

#include "common/NumberForm.h"
#include "work/core/Projection.h"

#include <algorithm>
#include <cmath>

namespace kv::work {

std::optional<double> CalcAzimut(PlaneXY a, PlaneXY b)
{
    // The fix state's bearing takes minus the northing; the northings go in
    // as they are, which mirrors the direction: 200 - az, then a quarter turn.
    const auto h = AzimuthBetween(a.x, a.y, b.x, b.y);
    if (!h)
        return std::nullopt;
    double c = *h + 100;
    if (c > 399)
        c -= 400;
    if (c < 0)
        c += 400;
    return c;
}

AbLine abLine(PlaneXY a, PlaneXY b, double calcAzimut, double lineSpacing, int f)
{
    const double c = calcAzimut * M_PI / 200;
    // Unit vector perpendicular to A-B, to the right of the way from A to B.
    const double ux = -std::sin(c), uy = std::cos(c);
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double ox = f * lineSpacing * ux, oy = f * lineSpacing * uy;
    AbLine l;
    l.S = {a.x - ablines::kBehind * dx + ox, a.y - ablines::kBehind * dy + oy};
    l.E = {b.x + ablines::kBeyond * dx + ox, b.y + ablines::kBeyond * dy + oy};
    return l;
}

std::optional<PixelOffset> pixelOffset(const MapTransform& t, PlaneXY p)
{
    const double dx = p.x - t.X0, dy = p.y - t.Y0;
    const double sx = t.Zoom * (t.cosA * dx - t.sinA * dy);
    const double sy = t.Zoom * (-t.sinA * dx - t.cosA * dy);
    // Far beyond any screen, but still an int after adding the centre.
    constexpr double kLimit = 1e9;
    if (!(std::fabs(sx) < kLimit) || !(std::fabs(sy) < kLimit))
        return std::nullopt;
    return PixelOffset{int(std::lrint(sx)), int(std::lrint(sy))};
}

LineSamples::LineSamples(AbLine line, double calcAzimut)
{
    xmax_ = std::max(line.S.x, line.E.x);
    xmin_ = std::min(line.S.x, line.E.x);
    ymax_ = std::max(line.S.y, line.E.y);
    ymin_ = std::min(line.S.y, line.E.y);
    ox_ = double(roundHalfEven(std::fabs(xmax_ - xmin_)));
    oy_ = double(roundHalfEven(std::fabs(ymax_ - ymin_)));
    const double n = std::max(ox_, oy_);
    n_ = std::isfinite(n) && n > 0 ? std::int64_t(n) : 0;
    quadrant_ = int(std::trunc(calcAzimut)) / 100;
}

PlaneXY LineSamples::at(std::int64_t k) const
{
    const double n = double(n_), kd = double(k);
    switch (quadrant_) {
    case 0:
        return {xmax_ - ox_ * kd / n, ymax_ - oy_ * kd / n};
    case 1:
        return {xmin_ + ox_ * kd / n, ymax_ - oy_ * kd / n};
    case 2:
        return {xmin_ + ox_ * kd / n, ymin_ + oy_ * kd / n};
    default:
        return {xmax_ - ox_ * kd / n, ymin_ + oy_ * kd / n};
    }
}

namespace {

double distanceTo(PlaneXY v, PlaneXY q)
{
    const double dx = v.x - q.x, dy = v.y - q.y;
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace

LineSamples::Nearest LineSamples::nearestScan(PlaneXY v) const
{
    Nearest best;
    for (std::int64_t k = 1; k <= n_; ++k) {
        const PlaneXY q = at(k);
        const double d = distanceTo(v, q);
        if (d < best.distance) {
            best.distance = d;
            best.point = q;
            best.k = k;
        }
    }
    return best;
}

LineSamples::Nearest LineSamples::nearest(PlaneXY v) const
{
    if (n_ <= 0)
        return {};
    // Samples lie on Q(k) = Q(0) + k * D / n; the distance is smallest near
    // the projection of v, and grows on either side of it. Rounding in the
    // sample positions moves distances by far less than the spacing, so the
    // scan's choice is among the few samples around the projection.
    const PlaneXY q0 = at(0), qn = at(n_);
    const double dx = qn.x - q0.x, dy = qn.y - q0.y;
    const double len2 = dx * dx + dy * dy;
    double kf = len2 > 0 ? ((v.x - q0.x) * dx + (v.y - q0.y) * dy) / len2 * double(n_) : 1;
    if (!std::isfinite(kf))
        return nearestScan(v);
    kf = std::clamp(kf, 1.0, double(n_));
    const std::int64_t k0 = std::int64_t(std::floor(kf));
    Nearest best;
    for (std::int64_t k = std::max<std::int64_t>(1, k0 - 2); k <= std::min(n_, k0 + 3); ++k) {
        const PlaneXY q = at(k);
        const double d = distanceTo(v, q);
        if (d < best.distance) {
            best.distance = d;
            best.point = q;
            best.k = k;
        }
    }
    return best;
}

} // namespace kv::work
