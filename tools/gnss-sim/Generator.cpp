/*
 * Turns the configuration into an endless run of epochs. Each call to next takes the next fix
 * number and gives it a time from the current rate. It builds RMC and GGA from the motion and the
 * sky at that time. On the first fix of each UTC second it adds GSA and GSV. The sky is cached per
 * whole second, and changes of rate or sentences take effect from the next call.
 */
#include "Generator.h"

namespace kv::sim {

namespace {
// Floors toward minus infinity. 2750 gives 2000, and -1500 gives -2000 where plain division would
// give -1000.
std::int64_t floorSecondMs(UtcMs t)
{
    std::int64_t s = t / 1000;
    if (t % 1000 < 0)
        --s;
    return s * 1000;
}
}  // namespace

// m_drive and m_sky are built from m_config. This works only because m_config is declared first in
// the class.
Generator::Generator(GeneratorConfig config)
    : m_config(std::move(config)), m_drive(m_config.scenario, m_config.profile),
      m_rateStart(m_config.start), m_sky(m_config.seed, m_config.glonass)
{
}

void Generator::setRate(int rateHz)
{
    if (rateHz <= 0 || rateHz == m_config.rateHz)
        return;
    // Keeps for the next fix the time the old rate gives it. At 1 Hz, after 10 fixes from start S,
    // this sets m_rateStart to S+10000 and m_rateFrom to 10. A change to 5 Hz then puts fix 11 at
    // S+10200.
    m_rateStart = timeOf(m_next);
    m_rateFrom = m_next;
    m_config.rateHz = rateHz;
}

void Generator::setSentences(bool rmc, bool gga, bool gsa, bool gsv)
{
    m_config.rmc = rmc;
    m_config.gga = gga;
    m_config.gsa = gsa;
    m_config.gsv = gsv;
}

const SkyView& Generator::skyAt(UtcMs t) const
{
    // The sky is worked out once per second; it changes far slower than that.
    const UtcMs second = floorSecondMs(t);
    // The returned reference is the cache itself, so a call for another second changes what it
    // refers to.
    if (second != m_skySecond) {
        const double offset = static_cast<double>(second - m_config.start) / 1000.0;
        // The whole second can lie before a start that is not on a whole second. The motion is
        // then taken at offset 0.
        const MotionState m = m_drive.at(offset < 0 ? 0 : offset);
        m_skyView = m_sky.view(second, m.position, m_config.ellipsoidHeightM());
        m_skySecond = second;
    }
    return m_skyView;
}

FixData Generator::fixAt(std::int64_t k) const
{
    const UtcMs t = timeOf(k);
    const double offset = static_cast<double>(t - m_config.start) / 1000.0;
    const MotionState m = m_drive.at(offset);
    const SkyView& sky = skyAt(t);
    const int quality = m_config.qualityPlan.qualityAt(offset, m_config.quality);
    FixData fix;
    fix.time = t;
    // A fix without validity still carries position and motion; only its quality is forced to 0.
    fix.valid = sky.fix && quality > 0;
    fix.position = m.position;
    fix.altitudeM = m_config.altitudeM;
    fix.geoidSeparationM = m_config.geoidSeparationM;
    fix.speedMps = m.speedMps;
    fix.courseDeg = m.courseDeg;
    fix.quality = fix.valid ? quality : 0;
    fix.satellitesUsed = sky.usedCount;
    fix.hdop = sky.dops.hdop;
    fix.decimals = m_config.decimals;
    return fix;
}

std::optional<Epoch> Generator::next()
{
    // Never returns nothing, so this source has no end.
    const std::int64_t k = m_next++;
    const UtcMs t = timeOf(k);
    const FixData fix = fixAt(k);
    Epoch e;
    e.offsetS = static_cast<double>(t - m_config.start) / 1000.0;
    const std::string& tk = m_config.talker;
    if (m_config.rmc)
        e.sentences.push_back(rmcSentence(tk, fix));
    if (m_config.gga)
        e.sentences.push_back(ggaSentence(tk, fix));

    // Satellite sentences with the first fix of each UTC second, as receivers
    // do at higher rates.
    const bool firstOfSecond = k == 0 || floorSecondMs(timeOf(k - 1)) != floorSecondMs(t);
    // At 5 Hz from a whole second the fixes fall at .0, .2 and so on to .8 s. Only the .0 fix
    // starts a new second. Fix 0 always counts as first.
    if (firstOfSecond) {
        const SkyView& sky = skyAt(t);
        const bool fixed = sky.fix && m_config.qualityPlan.qualityAt(e.offsetS, m_config.quality) > 0;
        if (m_config.gsa) {
            // With talker GN both GSA sentences use GN, and otherwise GP and GL. GSV always uses
            // GP and GL.
            const bool combined = tk == "GN";
            e.sentences.push_back(gsaSentence(combined ? "GN" : "GP", fixed, sky.usedPrns(GnssSystem::Gps), sky.dops));
            if (m_config.glonass)
                e.sentences.push_back(
                    gsaSentence(combined ? "GN" : "GL", fixed, sky.usedPrns(GnssSystem::Glonass), sky.dops));
        }
        if (m_config.gsv) {
            for (std::string& s : gsvSentences("GP", sky.gsvList(false)))
                e.sentences.push_back(std::move(s));
            if (m_config.glonass)
                for (std::string& s : gsvSentences("GL", sky.gsvList(true)))
                    e.sentences.push_back(std::move(s));
        }
    }
    return e;
}

}  // namespace kv::sim
