/*
 * Builds each epoch of a multi-GNSS receiver's output from the fixes of an inner Generator and the
 * GPS and GLONASS sky of a SkyModel, and adds Galileo and BeiDou satellites that follow seeded
 * slow arcs of their own. RMC, VTG and GGA go out with every fix. GSA and GSV for all four systems
 * go out only with the first fix of a UTC second. GLL, GST, ZDA and GBS close each epoch.
 */
#include "ModernSet.h"

#include <cmath>
#include <random>

namespace kv::sim {

namespace {

// NMEA 4.10 system IDs (GSA, GBS) and the signal IDs (GSV, one hexadecimal
// digit) of the two civil signals a dual-band receiver tracks per system:
// GPS L1 C/A and L2 CL, GLONASS L1 OF and L2 OF, Galileo E1 and E5b,
// BeiDou B1I and B2I.
constexpr int kSystemGps = 1, kSystemGlonass = 2, kSystemGalileo = 3, kSystemBeidou = 4;
constexpr const char* kSignals[4][2] = {{"1", "6"}, {"1", "3"}, {"7", "2"}, {"1", "B"}};

// The second signal: tracked only well above the horizon, a little weaker.
std::vector<SatelliteInView> secondSignal(const std::vector<SatelliteInView>& first)
{
    std::vector<SatelliteInView> out;
    for (SatelliteInView s : first)
        if (s.elevationDeg >= 15 && s.snrDbHz > 0) {
            s.snrDbHz -= 4;
            out.push_back(s);
        }
    return out;
}

std::string withField(const std::string& sentence, const std::string& field)
{
    // The NMEA 4.10 system ID, signal ID and status fields are all added this way: the extra field
    // goes after the finished sentence's last field.
    std::vector<std::string> f = sentenceFields(sentence);
    f.push_back(field);
    return joinSentence(f);
}

std::string body(std::string text) { return finishSentence(text); }

char mode(const FixData& fix)
{
    if (!fix.valid || fix.quality == 0)
        return 'N';
    // Quality 2 maps to D, 4 to R, 5 to F and any other nonzero quality to A.
    return fix.quality == 2 ? 'D' : fix.quality == 4 ? 'R' : fix.quality == 5 ? 'F' : 'A';
}

std::string latLon(const FixData& fix)
{
    return nmeaLatitude(fix.position.latDeg, fix.decimals) + (fix.position.latDeg < 0 ? ",S," : ",N,") +
           nmeaLongitude(fix.position.lonDeg, fix.decimals) + (fix.position.lonDeg < 0 ? ",W" : ",E");
}

std::int64_t floorSecond(UtcMs t)
{
    // Rounds down even before the epoch, where division truncates toward zero. For example, -1500
    // gives -1 - 1 = -2, so -2000, while 2500 gives 2000.
    return (t / 1000 - (t % 1000 < 0 ? 1 : 0)) * 1000;
}

}  // namespace

ModernGenerator::ModernGenerator(GeneratorConfig config)
    : m_config([&] {
          config.talker = "GN";
          config.glonass = true;
          return config;
      }()),
      m_fixes(m_config),
      m_sky(m_config.seed, true)
{
    // The extra sky is derived from the config seed, so the same seed gives the same Galileo and
    // BeiDou arcs.
    std::mt19937_64 rng(m_config.seed * 7919 + 13);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int prn : {2, 4, 9, 11, 12, 19, 24, 36})
        m_galileo.push_back({prn, 360.0 * u(rng), 6.2832 * u(rng), 0.5 + u(rng)});
    for (int prn : {6, 14, 16, 19, 20, 23, 26, 29, 33, 42})
        m_beidou.push_back({prn, 360.0 * u(rng), 6.2832 * u(rng), 0.5 + u(rng)});
}

std::vector<SatelliteInView> ModernGenerator::extraSky(const std::vector<Extra>& sats, UtcMs t) const
{
    // Slow arcs: an elevation that swings over hours and a drifting azimuth.
    const double hours = static_cast<double>(t) / 3.6e6;
    std::vector<SatelliteInView> out;
    for (const Extra& s : sats) {
        // Elevation stays within 8 to 86 degrees, and SNR follows it: 45 degrees gives 28 + 10 =
        // 38.
        const double elevation = 8.0 + 78.0 * std::fabs(std::sin(s.elevationPhase + hours * s.rate * 0.5));
        const double azimuth = std::fmod(s.azimuth0 + hours * 15.0 * s.rate, 360.0);
        const int snr = static_cast<int>(std::lround(28.0 + 20.0 * elevation / 90.0));
        out.push_back({s.prn, static_cast<int>(std::lround(elevation)), static_cast<int>(azimuth) % 360, snr});
    }
    return out;
}

std::optional<Epoch> ModernGenerator::next()
{
    const std::int64_t k = m_next++;
    const UtcMs t = m_fixes.timeOf(k);
    const FixData fix = m_fixes.fixAt(k);
    Epoch e;
    e.offsetS = static_cast<double>(t - m_config.start) / 1000.0;
    const std::string time = nmeaTime(t);
    const double knots = fix.speedMps / kKnotInMps;
    // Rounding can give exactly 360.00 (from 359.996, say), which is wrapped to 0.
    double course = std::round(normalizeDegrees360(fix.courseDeg) * 100.0) / 100.0;
    if (course >= 360.0)
        course -= 360.0;

    e.sentences.push_back(withField(rmcSentence("GN", fix), "V"));
    e.sentences.push_back(body("GNVTG," + fixed(course, 2) + ",T,,M," + fixed(knots, 3) + ",N," +
                               fixed(fix.speedMps * 3.6, 3) + ",K," + mode(fix)));
    e.sentences.push_back(ggaSentence("GN", fix));

    // At 5 Hz with fixes at 1.8 s and 2.0 s, only the 2.0 s fix starts a second. The first fix
    // always does.
    const bool firstOfSecond = k == 0 || floorSecond(m_fixes.timeOf(k - 1)) != floorSecond(t);
    if (firstOfSecond) {
        const SkyView sky = m_sky.view(floorSecond(t), fix.position, m_config.ellipsoidHeightM());
        const std::vector<SatelliteInView> galileo = extraSky(m_galileo, t);
        const std::vector<SatelliteInView> beidou = extraSky(m_beidou, t);
        // A Galileo or BeiDou satellite counts as used from 10 degrees up, at most 12, in list
        // order.
        auto used = [](const std::vector<SatelliteInView>& list) {
            std::vector<int> prns;
            for (const SatelliteInView& s : list)
                if (s.elevationDeg >= 10 && prns.size() < 12)
                    prns.push_back(s.prn);
            return prns;
        };
        e.sentences.push_back(withField(gsaSentence("GN", sky.fix, sky.usedPrns(GnssSystem::Gps), sky.dops),
                                        std::to_string(kSystemGps)));
        e.sentences.push_back(withField(gsaSentence("GN", sky.fix, sky.usedPrns(GnssSystem::Glonass), sky.dops),
                                        std::to_string(kSystemGlonass)));
        e.sentences.push_back(
            withField(gsaSentence("GN", sky.fix, used(galileo), sky.dops), std::to_string(kSystemGalileo)));
        e.sentences.push_back(
            withField(gsaSentence("GN", sky.fix, used(beidou), sky.dops), std::to_string(kSystemBeidou)));
        const struct {
            const char* talker;
            std::vector<SatelliteInView> list;
        } systems[] = {{"GP", sky.gsvList(false)}, {"GL", sky.gsvList(true)}, {"GA", galileo}, {"GB", beidou}};
        // Index i follows the rows of kSignals. Each system sends all its satellites under the
        // first signal, then the secondSignal subset under the second.
        for (int i = 0; i < 4; ++i) {
            for (const std::string& page : gsvSentences(systems[i].talker, systems[i].list))
                e.sentences.push_back(withField(page, kSignals[i][0]));
            for (const std::string& page : gsvSentences(systems[i].talker, secondSignal(systems[i].list)))
                e.sentences.push_back(withField(page, kSignals[i][1]));
        }
    }

    e.sentences.push_back(body("GNGLL," + latLon(fix) + "," + time + "," + (fix.valid ? "A" : "V") + "," + mode(fix)));
    // Error estimates in metres that follow the HDOP.
    const double h = fix.hdop > 0 ? fix.hdop : 1.0;
    e.sentences.push_back(body("GNGST," + time + "," + fixed(12.0 * h, 1) + "," + fixed(1.6 * h, 2) + "," +
                               fixed(1.1 * h, 2) + ",47.3," + fixed(1.3 * h, 2) + "," + fixed(1.2 * h, 2) + "," +
                               fixed(2.4 * h, 2)));
    const std::string date = nmeaDate(t);     // ddmmyy
    const std::string iso = isoUtc(t);        // yyyy-...
    // Day and month come from the ddmmyy date, the year from the ISO text, with a zero local zone.
    e.sentences.push_back(
        body("GNZDA," + time + "," + date.substr(0, 2) + "," + date.substr(2, 2) + "," + iso.substr(0, 4) + ",00,00"));
    e.sentences.push_back(body("GNGBS," + time + "," + fixed(1.3 * h, 1) + "," + fixed(1.2 * h, 1) + "," +
                               fixed(2.4 * h, 1) + ",,,,,,"));
    return e;
}

}  // namespace kv::sim
