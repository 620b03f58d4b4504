#pragma once

#include "Geodesy.h"

#include <vector>

// Motion of the simulated vehicle: where it is, how fast and where it heads at
// a given time since the start of the run. All positions come from the direct
// geodesic problem on WGS 84, never from a plane approximation.

namespace kv::sim {

struct MotionState {
    GeoPoint position;
    double speedMps = 0.0;   // over ground, m/s
    double courseDeg = 0.0;  // over ground, degrees true
};

class Scenario {
public:
    // Standing still at `where`; the course reads headingDeg.
    static Scenario standing(const GeoPoint& where, double headingDeg = 0.0);

    // Driving along the geodesic that leaves `start` on azimuth headingDeg at
    // a constant speed; the course is the geodesic's azimuth where the vehicle is.
    static Scenario straight(const GeoPoint& start, double speedKmh, double headingDeg);

    // Serpentine over a rectangular field: pass 0 leaves `start` on azimuth
    // headingDeg for lengthM metres; each following pass lies spacingM metres
    // further to the right (passes at 0, s, 2s, ... up to widthM across), is
    // driven the other way, and is reached by a half-circle turn of diameter
    // spacingM in the headland beyond the pass ends. After the last pass the
    // vehicle stands still at its end.
    static Scenario serpentine(const GeoPoint& start, double speedKmh, double headingDeg, double lengthM,
                               double widthM, double spacingM);

    MotionState at(double seconds) const;

    // Where the vehicle is after `metres` along its route, at the scenario's
    // own speed (0 once a serpentine is done); a speed profile drives the
    // route through this.
    MotionState atDistance(double metres) const;
    bool inTurnAt(double metres) const;  // in a headland turn of a serpentine
    double speedMps() const { return m_speedMps; }

    int passCount() const { return static_cast<int>(m_passes.size()); }
    double pathLengthM() const;  // the whole serpentine, passes and turns; 0 otherwise

private:
    enum class Kind { Standing, Straight, Serpentine };

    struct Pass {
        GeoPoint begin;       // where the vehicle enters the pass
        double azimuthDeg;    // at begin, in the direction of travel
    };
    struct Turn {
        GeoPoint centre;
        double startBearingDeg;  // from the centre to the vehicle when the turn begins
        bool clockwise;
    };

    MotionState onPass(const Pass& pass, double alongM) const;
    MotionState onTurn(const Turn& turn, double arcM) const;

    Kind m_kind = Kind::Standing;
    GeoPoint m_start;
    double m_speedMps = 0.0;
    double m_headingDeg = 0.0;
    double m_lengthM = 0.0;
    double m_spacingM = 0.0;
    std::vector<Pass> m_passes;
    std::vector<Turn> m_turns;  // m_turns[i] joins pass i to pass i + 1
};

}  // namespace kv::sim
