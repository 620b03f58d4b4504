#pragma once

#include "Epoch.h"
#include "Generator.h"
#include "Sky.h"

#include <cstdint>

// The factory output of a current multi-GNSS receiver (NMEA 4.10): for every
// fix GNRMC (with the navigation status field), GNVTG and GNGGA; with the
// first fix of each UTC second GNGSA for GPS, GLONASS, Galileo and BeiDou
// (system ID field) and the GSV pages of each system (GPGSV with SBAS,
// GLGSV, GAGSV, GBGSV, signal ID field); then GNGLL, GNGST, GNZDA and GNGBS.
// About 2 KB a second at 1 Hz. Motion and the GPS and GLONASS sky are the
// classic generator's; Galileo and BeiDou are a small seeded sky of their own.

namespace kv::sim {

class ModernGenerator : public EpochSource {
public:
    explicit ModernGenerator(GeneratorConfig config);

    std::optional<Epoch> next() override;

private:
    struct Extra {
        int prn;
        double azimuth0, elevationPhase, rate;
    };
    std::vector<SatelliteInView> extraSky(const std::vector<Extra>& sats, UtcMs t) const;

    GeneratorConfig m_config;
    Generator m_fixes;
    SkyModel m_sky;
    std::vector<Extra> m_galileo, m_beidou;
    std::int64_t m_next = 0;
};

}  // namespace kv::sim
