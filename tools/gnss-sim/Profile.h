#pragma once

#include "Scenario.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What makes a simulated drive look like a real one: the speed changing along
// the way (seeded slow and fast stretches within a range, slower in headland
// turns) and the fix quality changing over time (autonomous, RTK float, RTK
// fixed, a lost fix). Both are pure functions of the time since the start of
// the run, so a seed always gives the same drive.

namespace kv::sim {

struct SpeedProfile {
    double minKmh = 0.0;   // with maxKmh: stretches at speeds in this range, km/h
    double maxKmh = 0.0;   // 0: the scenario's own speed throughout
    double turnKmh = 0.0;  // headland turns at most this fast, km/h; 0: no slowing
    std::uint64_t seed = 1;

    bool varies() const { return maxKmh > 0.0 || turnKmh > 0.0; }
};

// "6-14" -> 6 and 14 km/h; false with a message for anything else.
bool parseSpeedRange(const std::string& text, SpeedProfile& profile, std::string& error);

// The scenario driven with a speed profile: distance is the integral of a
// speed that eases (at most 0.8 m/s^2) towards the stretch's target, so the
// vehicle brakes into a turn and speeds up out of it as a tractor does.
class Drive {
public:
    Drive(Scenario scenario, SpeedProfile profile);

    MotionState at(double seconds) const;

    // The target speed of the stretch that holds `seconds`, km/h, before any
    // slowing for a turn; the scenario's speed without a range.
    double stretchKmh(double seconds) const;

private:
    struct Sample {
        double distanceM = 0.0;
        double speedMps = 0.0;
    };
    void step(Sample& s, double t, double dt) const;
    Sample sampleAt(double seconds) const;

    Scenario m_scenario;
    SpeedProfile m_profile;
    // The state every kCheckpointS seconds, filled as the run goes on, so that
    // any time is reached by integrating at most one interval.
    mutable std::vector<Sample> m_checkpoints;
    mutable std::vector<double> m_stretchEnds;  // s, where each stretch ends
};

// Fix quality over time: from each step's time on, GGA quality `quality`
// (1 autonomous, 2 differential, 4 RTK fixed, 5 RTK float, ...); quality 0
// is a lost fix: RMC status V, GGA quality 0, GSA without a fix.
struct QualityStep {
    double fromS = 0.0;  // s since the start of the run
    int quality = 1;
};

class QualityPlan {
public:
    QualityPlan() = default;
    explicit QualityPlan(std::vector<QualityStep> steps) : m_steps(std::move(steps)) {}

    // "rtk" (autonomous, then RTK float, RTK fixed, the fix lost for 10 s,
    // fixed again) or a list "T:Q,T:Q,..." with times rising from 0.
    static std::optional<QualityPlan> parse(const std::string& text, std::string& error);

    bool empty() const { return m_steps.empty(); }
    // The quality at `seconds`, or `fallback` without a plan.
    int qualityAt(double seconds, int fallback) const;

private:
    std::vector<QualityStep> m_steps;
};

inline constexpr const char* kRtkPlan = "0:1,20:5,40:4,75:0,85:4";

}  // namespace kv::sim
