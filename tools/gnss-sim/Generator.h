#pragma once

#include "Epoch.h"
#include "Profile.h"
#include "Scenario.h"
#include "Sky.h"
#include "UtcTime.h"

#include <cstdint>
#include <string>

// The simulated receiver's output: for every fix of the chosen rate, RMC and
// GGA from the scenario's motion, and once per UTC second GSA and GSV from
// the sky model.

namespace kv::sim {

struct GeneratorConfig {
    Scenario scenario = Scenario::standing({55.5, 37.6});
    SpeedProfile profile;        // constant speed unless given
    QualityPlan qualityPlan;     // `quality` throughout unless given
    UtcMs start = 0;
    int rateHz = 1;              // fixes per second: 1, 5, 10 or 20
    std::string talker = "GP";   // of RMC, GGA and GSA: "GP" or "GN"
    bool glonass = true;         // GLONASS satellites in the sky (GLGSV, GLGSA)
    bool rmc = true, gga = true, gsa = true, gsv = true;
    int decimals = 4;            // decimals of minutes in positions
    int quality = 1;             // GGA fix quality while there is a fix
    double altitudeM = 150.0;    // above mean sea level
    double geoidSeparationM = 14.0;
    double ellipsoidHeightM() const { return altitudeM + geoidSeparationM; }
    std::uint64_t seed = 1;
};

class Generator : public EpochSource {
public:
    explicit Generator(GeneratorConfig config);

    std::optional<Epoch> next() override;

    // The fix of epoch k (k / rate seconds into the run), for callers that
    // want the numbers rather than the text.
    FixData fixAt(std::int64_t k) const;
    UtcMs timeOf(std::int64_t k) const { return m_rateStart + (k - m_rateFrom) * 1000 / m_config.rateHz; }

    // Receiver commands: from the next fix on, `rateHz` fixes a second (the
    // clock goes on from where it is) or only the sentences chosen.
    void setRate(int rateHz);
    void setSentences(bool rmc, bool gga, bool gsa, bool gsv);

private:
    const SkyView& skyAt(UtcMs t) const;

    GeneratorConfig m_config;
    Drive m_drive;
    std::int64_t m_rateFrom = 0;  // the fix from which the current rate counts
    UtcMs m_rateStart = 0;        // its time
    SkyModel m_sky;
    std::int64_t m_next = 0;
    mutable UtcMs m_skySecond = -1;  // the UTC second m_skyView was computed for, in ms
    mutable SkyView m_skyView;
};

}  // namespace kv::sim
