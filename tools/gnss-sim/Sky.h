#pragma once

#include "Geodesy.h"
#include "Sentences.h"
#include "UtcTime.h"

#include <cstdint>
#include <vector>

// A plausible GPS, SBAS and GLONASS sky: circular orbits in the real orbital
// planes (GPS 6 planes at 55 degrees, half a sidereal day; GLONASS 3 planes at
// 64.8 degrees, 8/17 of a sidereal day), two geostationary SBAS satellites,
// look angles from the receiver, a signal strength that follows elevation
// with a slow seeded wander, and the dilution of precision of the satellites
// used. The same seed, time and place always give the same sky.

namespace kv::sim {

enum class GnssSystem { Gps, Sbas, Glonass };

struct SkySatellite {
    GnssSystem system = GnssSystem::Gps;
    int prn = 0;              // NMEA numbering: GPS 1-32, SBAS 33-64, GLONASS 65-96
    double elevationDeg = 0;  // above the horizon
    double azimuthDeg = 0;    // true, [0, 360)
    int snrDbHz = -1;         // -1: in view but not tracked
    bool used = false;        // in the position solution
};

struct SkyView {
    std::vector<SkySatellite> satellites;  // in view, GPS and SBAS first, each system by PRN
    Dops dops;
    int usedCount = 0;
    bool fix = false;  // enough satellites for a 3-D fix

    std::vector<SatelliteInView> gsvList(bool glonass) const;  // the GPGSV (with SBAS) or GLGSV list
    std::vector<int> usedPrns(GnssSystem system) const;       // at most 12, for GSA
};

class SkyModel {
public:
    explicit SkyModel(std::uint64_t seed, bool withGlonass = true);

    SkyView view(UtcMs time, const GeoPoint& where, double heightM) const;

    static constexpr double kElevationMaskDeg = 5.0;   // below: not in view
    static constexpr double kTrackingMaskDeg = 7.0;    // below: in view, no signal
    static constexpr double kSolutionMaskDeg = 10.0;   // below: not used for the fix

private:
    std::uint64_t m_seed;
    bool m_glonass;
};

}  // namespace kv::sim
