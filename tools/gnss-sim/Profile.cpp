/*
 * Turns a scenario and a seeded speed profile into motion, and parses the --speed-range and
 * --quality-plan texts. stretchKmh draws stretch lengths and target speeds from a hash of the seed
 * and the stretch index. step eases the speed towards that target and brakes for turns. sampleAt
 * integrates step forward from states cached every 10 s. Drive::at maps the integrated distance
 * back onto the scenario's path. Both caches are mutable and only grow, so the const calls still
 * fill them.
 */
#include "Profile.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace kv::sim {

namespace {

constexpr double kKmh = 1000.0 / 3600.0;  // m/s per km/h
constexpr double kCheckpointS = 10.0;      // s between stored integration states
constexpr double kStepS = 0.05;            // s, integration step
constexpr double kAccelMps2 = 0.8;         // the most a sprayer speeds up or brakes, m/s^2

std::uint64_t mix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// A seeded number in [0, 1) for stretch i, draw `what`.
double unit(std::uint64_t seed, std::size_t i, int what)
{
    // i * 4 + what keeps the draws apart for `what` 0 to 3, so stretch 2 draw 1 hashes 9. The top
    // 53 bits scaled by 2^-53 give a value in [0, 1).
    return static_cast<double>(mix(seed ^ mix(i * 4 + static_cast<std::uint64_t>(what))) >> 11) * 0x1.0p-53;
}

bool toDouble(std::string_view s, double& out)
{
    if (s.empty())
        return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // The whole text must be consumed and the value finite, so "12x", "inf" and "nan" are
    // rejected.
    return ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
}

}  // namespace

bool parseSpeedRange(const std::string& text, SpeedProfile& profile, std::string& error)
{
    // The split is at the first dash, so "-6-14" leaves an empty MIN and fails.
    const auto dash = text.find('-');
    double lo = 0, hi = 0;
    if (dash == std::string::npos || !toDouble(std::string_view(text).substr(0, dash), lo) ||
        !toDouble(std::string_view(text).substr(dash + 1), hi) || lo <= 0.0 || hi <= lo || hi > 200.0) {
        error = "--speed-range must be MIN-MAX in km/h, 0 < MIN < MAX <= 200, not \"" + text + "\"";
        return false;
    }
    profile.minKmh = lo;
    profile.maxKmh = hi;
    return true;
}

Drive::Drive(Scenario scenario, SpeedProfile profile) : m_scenario(std::move(scenario)), m_profile(profile) {}

double Drive::stretchKmh(double seconds) const
{
    const double own = m_scenario.speedMps() / kKmh;
    if (m_profile.maxKmh <= 0.0)
        return own;
    // Stretches of 6 to 15 s: half of them at an ordinary speed in the middle
    // of the range, a quarter slow (its lowest fifth), a quarter fast (its top
    // fifth), so that both ends of the range show within a minute or two.
    while (m_stretchEnds.empty() || m_stretchEnds.back() <= seconds) {
        // Stretch ends are appended until one lies past `seconds`. Each stretch lasts 6 + 9 * unit
        // s, so a draw of 0.5 gives 10.5 s.
        const double begin = m_stretchEnds.empty() ? 0.0 : m_stretchEnds.back();
        m_stretchEnds.push_back(begin + 6.0 + 9.0 * unit(m_profile.seed, m_stretchEnds.size(), 0));
    }
    // upper_bound gives the stretch index; a time exactly on an end belongs to the next stretch.
    const auto i = static_cast<std::size_t>(
        std::upper_bound(m_stretchEnds.begin(), m_stretchEnds.end(), seconds) - m_stretchEnds.begin());
    const double lo = m_profile.minKmh, span = m_profile.maxKmh - m_profile.minKmh;
    const double kind = unit(m_profile.seed, i, 1), where = unit(m_profile.seed, i, 2);
    // Stretch 0 is always ordinary. With a range of 6-14 and where = 0.5, the target is 6 + 8 *
    // 0.5 = 10 km/h.
    if (i == 0 || kind < 0.5)
        return lo + span * (0.3 + 0.4 * where);
    if (kind < 0.75)
        return lo + span * 0.2 * where;
    return lo + span * (0.8 + 0.2 * where);
}

void Drive::step(Sample& s, double t, double dt) const
{
    double target = stretchKmh(t) * kKmh;
    if (m_profile.turnKmh > 0.0) {
        // Braking starts early enough to enter the turn at the turn speed.
        const double turn = m_profile.turnKmh * kKmh;
        // This is the distance to brake from v to the turn speed at kAccelMps2. For 4 m/s down to
        // 2 m/s it is (16 - 4) / 1.6 = 7.5 m. One step's travel is added as look-ahead.
        const double brakingM = s.speedMps > turn ? (s.speedMps * s.speedMps - turn * turn) / (2.0 * kAccelMps2) : 0.0;
        if (m_scenario.inTurnAt(s.distanceM) || m_scenario.inTurnAt(s.distanceM + brakingM + s.speedMps * dt))
            target = std::min(target, turn);
    }
    if (m_scenario.pathLengthM() > 0.0 && s.distanceM >= m_scenario.pathLengthM())
        target = 0.0;  // the serpentine is done
    // The speed changes by at most 0.8 * 0.05 = 0.04 m/s per step, and it never goes below zero.
    const double dv = std::clamp(target - s.speedMps, -kAccelMps2 * dt, kAccelMps2 * dt);
    const double v = std::max(0.0, s.speedMps + dv);
    // Distance uses the mean of the old and new speed (trapezoid rule).
    s.distanceM += (s.speedMps + v) / 2.0 * dt;
    s.speedMps = v;
}

Drive::Sample Drive::sampleAt(double seconds) const
{
    seconds = std::max(0.0, seconds);
    // The first checkpoint starts at stretch 0's target speed rather than at rest.
    if (m_checkpoints.empty())
        m_checkpoints.push_back({0.0, stretchKmh(0.0) * kKmh});  // under way from the start
    // For 25 s, k = 2, so integration starts from the checkpoint at 20 s. kCheckpointS / kStepS
    // gives 200 steps per interval.
    const auto k = static_cast<std::size_t>(seconds / kCheckpointS);
    const int stepsPerCheckpoint = static_cast<int>(std::lround(kCheckpointS / kStepS));
    while (m_checkpoints.size() <= k) {
        Sample s = m_checkpoints.back();
        const double t0 = static_cast<double>(m_checkpoints.size() - 1) * kCheckpointS;
        for (int i = 0; i < stepsPerCheckpoint; ++i)
            step(s, t0 + i * kStepS, kStepS);
        m_checkpoints.push_back(s);
    }
    Sample s = m_checkpoints[k];
    double t = static_cast<double>(k) * kCheckpointS;
    // The tolerance lets a time on an exact step multiple take its last full step. Any remainder
    // is taken as one shorter step.
    while (t + kStepS <= seconds + 1e-12) {
        step(s, t, kStepS);
        t += kStepS;
    }
    if (seconds - t > 1e-12)
        step(s, t, seconds - t);
    return s;
}

MotionState Drive::at(double seconds) const
{
    // Without a varying profile, or for a standing scenario, the scenario's own timing is used
    // unchanged.
    if (!m_profile.varies() || m_scenario.speedMps() <= 0.0)
        return m_scenario.at(seconds);
    const Sample s = sampleAt(seconds);
    MotionState st = m_scenario.atDistance(s.distanceM);
    // Where the scenario reports zero speed at that distance, zero is kept.
    st.speedMps = st.speedMps > 0.0 ? s.speedMps : 0.0;
    return st;
}

std::optional<QualityPlan> QualityPlan::parse(const std::string& text, std::string& error)
{
    const std::string list = text == "rtk" ? kRtkPlan : text;
    std::vector<QualityStep> steps;
    std::size_t start = 0;
    for (;;) {
        const auto comma = list.find(',', start);
        const std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const auto colon = item.find(':');
        double t = 0;
        int q = -1;
        bool ok = colon != std::string::npos && toDouble(std::string_view(item).substr(0, colon), t) && t >= 0.0;
        if (ok) {
            const std::string_view qs = std::string_view(item).substr(colon + 1);
            auto [p, ec] = std::from_chars(qs.data(), qs.data() + qs.size(), q);
            ok = ec == std::errc() && p == qs.data() + qs.size() && q >= 0 && q <= 8;
        }
        // The first step must be at 0 and later times must strictly rise, so "0:1,20:5,20:4" is
        // rejected.
        if (!ok || (steps.empty() && t != 0.0) || (!steps.empty() && t <= steps.back().fromS)) {
            error = "--quality-plan must be rtk or T:Q,T:Q,... (seconds rising from 0, quality 0 to 8), not \"" +
                    text + "\"";
            return std::nullopt;
        }
        steps.push_back({t, q});
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return QualityPlan(std::move(steps));
}

int QualityPlan::qualityAt(double seconds, int fallback) const
{
    int q = fallback;
    for (const QualityStep& s : m_steps) {
        // The last step at or before `seconds` wins. With the rtk plan, 80 s gives quality 0.
        if (s.fromS > seconds + 1e-9)
            break;
        q = s.quality;
    }
    return q;
}

}  // namespace kv::sim
