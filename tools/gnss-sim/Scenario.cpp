/*
 * Builds three kinds of vehicle motion (standing, a straight geodesic drive and a serpentine over
 * a field) and answers where the vehicle is after a given time or distance. The serpentine factory
 * works out every pass once, as a start point and azimuth, and every half-circle turn, as a
 * centre, start bearing and direction, all with geodesicDirect. atDistance then subtracts pass and
 * turn lengths in route order until the distance falls inside one of them, and places the vehicle
 * there through onPass or onTurn. at turns time into distance at the constant speed, and inTurnAt
 * repeats the same cycle arithmetic without any geodesic work.
 */
#include "Scenario.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kv::sim {

namespace {
constexpr double kKmh = 1000.0 / 3600.0;  // m/s per km/h
}

Scenario Scenario::standing(const GeoPoint& where, double headingDeg)
{
    Scenario s;
    s.m_kind = Kind::Standing;
    s.m_start = where;
    s.m_headingDeg = normalizeDegrees360(headingDeg);
    return s;
}

Scenario Scenario::straight(const GeoPoint& start, double speedKmh, double headingDeg)
{
    Scenario s;
    s.m_kind = Kind::Straight;
    s.m_start = start;
    // For example, 36 km/h is stored as 10 m/s.
    s.m_speedMps = speedKmh * kKmh;
    s.m_headingDeg = normalizeDegrees360(headingDeg);
    return s;
}

Scenario Scenario::serpentine(const GeoPoint& start, double speedKmh, double headingDeg, double lengthM,
                              double widthM, double spacingM)
{
    Scenario s;
    s.m_kind = Kind::Serpentine;
    s.m_start = start;
    s.m_speedMps = speedKmh * kKmh;
    s.m_headingDeg = normalizeDegrees360(headingDeg);
    s.m_lengthM = lengthM;
    s.m_spacingM = spacingM;

    // The epsilon keeps a width that is an exact multiple of the spacing from losing its last pass
    // to rounding. Width 30 and spacing 6 give floor(5) + 1 = 6 passes, at offsets 0, 6, ..., 30.
    // A width below the spacing gives a single pass.
    const int passes = static_cast<int>(std::floor(widthM / spacingM + 1e-9)) + 1;
    const double across = s.m_headingDeg + 90.0;  // the baseline runs to the right of the passes

    // A point `offsetM` along the baseline and the pass azimuth there: the
    // passes leave the baseline at right angles.
    auto baseline = [&](double offsetM) {
        const DirectResult b = geodesicDirect(start, across, offsetM);
        // Each pass azimuth is taken from the baseline azimuth at its own offset, so on the
        // ellipsoid every pass stays square to the baseline where it leaves it instead of copying
        // pass 0's bearing.
        return Pass{b.point, normalizeDegrees360(b.azimuthDeg - 90.0)};
    };

    for (int i = 0; i < passes; ++i) {
        const Pass base = baseline(i * spacingM);
        // Even passes are driven away from the baseline from their baseline point. Odd passes
        // start at the far end and carry the forward azimuth there turned by 180 degrees.
        if (i % 2 == 0) {
            s.m_passes.push_back(base);
        } else {
            const DirectResult end = geodesicDirect(base.begin, base.azimuthDeg, lengthM);
            s.m_passes.push_back({end.point, normalizeDegrees360(end.azimuthDeg + 180.0)});
        }
        if (i + 1 < passes) {
            // The turn centre lies halfway between pass i and pass i + 1, so the half circle has
            // radius spacingM / 2.
            const Pass mid = baseline((i + 0.5) * spacingM);
            if (i % 2 == 0) {
                // Far headland: centre beyond the pass ends, turning right.
                const DirectResult c = geodesicDirect(mid.begin, mid.azimuthDeg, lengthM);
                // Passes move to the right, so at the far end the centre is on the vehicle's
                // right. The bearing from the centre back to the vehicle is the azimuth minus 90,
                // and a clockwise sweep of 180 degrees lands on pass i + 1.
                s.m_turns.push_back({c.point, normalizeDegrees360(c.azimuthDeg - 90.0), true});
            } else {
                // Near headland, behind the baseline, turning left.
                s.m_turns.push_back({mid.begin, normalizeDegrees360(mid.azimuthDeg - 90.0), false});
            }
        }
    }
    return s;
}

double Scenario::pathLengthM() const
{
    if (m_kind != Kind::Serpentine)
        return 0.0;
    // Each turn is a half circle of diameter spacingM. For example, 6 passes of 100 m with 6 m
    // spacing give 600 + 5 × 9.42 ≈ 647.1 m.
    return m_passes.size() * m_lengthM + m_turns.size() * std::numbers::pi * m_spacingM / 2.0;
}

MotionState Scenario::onPass(const Pass& pass, double alongM) const
{
    const DirectResult r = geodesicDirect(pass.begin, pass.azimuthDeg, alongM);
    return {r.point, m_speedMps, r.azimuthDeg};
}

MotionState Scenario::onTurn(const Turn& turn, double arcM) const
{
    const double radius = m_spacingM / 2.0;
    // The arc length becomes a swept angle in degrees. With spacing 6 the radius is 3, and an arc
    // of 4.712 m sweeps 90 degrees.
    const double sweptDeg = arcM / radius * 180.0 / std::numbers::pi;
    const double bearing = turn.startBearingDeg + (turn.clockwise ? sweptDeg : -sweptDeg);
    const DirectResult r = geodesicDirect(turn.centre, bearing, radius);
    // The vehicle moves across the radius: a right angle to its outward azimuth.
    return {r.point, m_speedMps, normalizeDegrees360(r.azimuthDeg + (turn.clockwise ? 90.0 : -90.0))};
}

MotionState Scenario::at(double seconds) const
{
    // A standing scenario has speed 0, so every time maps to distance 0.
    return atDistance(m_speedMps * seconds);
}

bool Scenario::inTurnAt(double metres) const
{
    if (m_kind != Kind::Serpentine || metres <= 0.0)
        return false;
    const double turnLength = std::numbers::pi * m_spacingM / 2.0;
    const double cycle = m_lengthM + turnLength;
    // A cycle is one pass plus the turn after it, and i is the cycle the distance falls in. With
    // length 100 and spacing 6 the cycle is 109.42 m, so 105 m gives i = 0 and a remainder of 105,
    // which is beyond 100 and therefore in a turn.
    const auto i = static_cast<std::size_t>(metres / cycle);
    // The last pass has no turn after it, so any distance past it reports false. The strict ">"
    // matches atDistance, which places a distance equal to the pass length still on the pass.
    return i + 1 < m_passes.size() && metres - static_cast<double>(i) * cycle > m_lengthM;
}

MotionState Scenario::atDistance(double metres) const
{
    switch (m_kind) {
    case Kind::Standing:
        return {m_start, 0.0, m_headingDeg};
    case Kind::Straight: {
        const DirectResult r = geodesicDirect(m_start, m_headingDeg, metres);
        return {r.point, m_speedMps, r.azimuthDeg};
    }
    case Kind::Serpentine:
        break;
    }

    // Negative distances put a serpentine at its start.
    double d = std::max(0.0, metres);
    const double turnLength = std::numbers::pi * m_spacingM / 2.0;
    for (std::size_t i = 0; i < m_passes.size(); ++i) {
        // The last pass takes all remaining distance: its position is clamped to the pass end and
        // the speed is set to 0.
        if (d <= m_lengthM || i + 1 == m_passes.size()) {
            MotionState st = onPass(m_passes[i], std::min(d, m_lengthM));
            if (d > m_lengthM)
                st.speedMps = 0.0;  // done: standing at the end of the last pass
            return st;
        }
        d -= m_lengthM;
        // m_turns[i] exists here because i is not the last pass, and there is one turn fewer than
        // there are passes.
        if (d <= turnLength)
            return onTurn(m_turns[i], d);
        d -= turnLength;
    }
    return {m_start, 0.0, m_headingDeg};  // not reached: there is always one pass
}

}  // namespace kv::sim
