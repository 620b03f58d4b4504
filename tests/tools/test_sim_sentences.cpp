// Number forms, clock texts, sentence grouping and the satellite sky.
#include "Sentences.h"
#include "SimTestSupport.h"
#include "Sky.h"
#include "UtcTime.h"

#include <gtest/gtest.h>

#include <map>

using namespace kv::sim;

// Latitudes get two degree digits and longitudes three, then minutes with the given decimals; the
// sign is dropped.
TEST(SimSentences, AnglesAreDegreesAndMinutesWithCarry)
{
    struct Case {
        double deg;
        bool longitude;
        int decimals;
        const char* text;
    };
    // Rounding the minutes can reach 60 and must carry. 55.99999999° gives 59.9999994′, which
    // rounds to 60.0000 at 4 decimals and so prints as 56°00′. 179.999999999° gives 59.99999994′
    // and stays below 60 at 8 decimals.
    const Case cases[] = {
        {55.5, false, 4, "5530.0000"},
        {37.6, true, 4, "03736.0000"},
        {-33.25, false, 4, "3315.0000"},       // the sign goes to the hemisphere letter
        {55.99999999, false, 4, "5600.0000"},  // 59.99999 minutes round up into the degrees
        {7.123456789, true, 7, "00707.4074073"},
        {0.0, false, 4, "0000.0000"},
        {179.99999999999, true, 8, "18000.00000000"},
        {179.999999999, true, 8, "17959.99999994"},
        {55.000001, false, 6, "5500.000060"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.longitude ? nmeaLongitude(c.deg, c.decimals) : nmeaLatitude(c.deg, c.decimals), c.text) << c.deg;
    // Rounding to zero prints no minus sign.
    EXPECT_EQ(fixed(-0.0001, 2), "0.00");
    EXPECT_EQ(fixed(6.4794816, 3), "6.479");
}

TEST(SimSentences, ClockTextsAndStartTimeParsing)
{
    // parseIsoUtc yields an optional time in milliseconds; the epoch parses to 0, and a missing
    // trailing Z is accepted.
    const auto t = parseIsoUtc("2026-12-11T09:05:07.25Z");
    ASSERT_TRUE(t);
    EXPECT_EQ(nmeaTime(*t), "090507.25");
    EXPECT_EQ(nmeaDate(*t), "111226");
    EXPECT_EQ(isoUtc(*t), "2026-12-11T09:05:07.250Z");
    EXPECT_EQ(parseIsoUtc("1970-01-01T00:00:00Z"), 0);
    EXPECT_EQ(nmeaDate(*parseIsoUtc("2000-02-29T23:59:59")), "290200");
    EXPECT_EQ(nmeaTime(*parseIsoUtc("2026-12-31T23:59:59.999Z")), "235959.99");  // hundredths are cut, not rounded

    // The parser refuses a bare date, month 13, a 29 February in a non-leap year, hour 24, a
    // doubled Z, a dot with no digits, words and empty input.
    for (const char* bad : {"2026-12-11", "2026-13-01T00:00:00Z", "2026-02-29T00:00:00Z", "2026-12-11T24:00:00Z",
                            "2026-12-11T09:05:07ZZ", "2026-12-11T09:05:07.Z", "yesterday", ""})
        EXPECT_FALSE(parseIsoUtc(bad)) << bad;
}

TEST(SimSentences, GsvComesInGroupsOfFour)
{
    std::vector<SatelliteInView> sats;
    // There are nine satellites, PRN i+1 with elevation 10+i and azimuth 40·i; the last has SNR
    // −1, meaning untracked. Groups of four give sentences of 4, 4 and 1.
    for (int i = 0; i < 9; ++i)
        sats.push_back({i + 1, 10 + i, 40 * i, i == 8 ? -1 : 30 + i});
    const auto msgs = gsvSentences("GP", sats);
    ASSERT_EQ(msgs.size(), 3u);
    EXPECT_EQ(msgs[0].substr(0, 17), "$GPGSV,3,1,09,01,");
    // The third sentence holds only satellite 9 (elevation 18, azimuth 320), and its SNR field
    // stays empty.
    EXPECT_EQ(msgs[2], finishSentence("GPGSV,3,3,09,09,18,320,"));  // untracked: empty SNR
    for (const std::string& m : msgs)
        EXPECT_EQ(simtest::sentenceProblem(m), "");

    // An empty sky still yields one sentence, with a satellite count of 00.
    const auto none = gsvSentences("GL", {});
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0], finishSentence("GLGSV,1,1,00"));
}

TEST(SimSky, PlausibleOverADayAndSlowlyChanging)
{
    SkyModel sky(42);
    const GeoPoint field{55.5, 37.6};
    const UtcMs start = *parseIsoUtc("2026-06-01T00:00:00Z");
    // The sky is sampled every 10 minutes over a whole day, each time compared with the view one
    // second later.
    for (int minute = 0; minute < 24 * 60; minute += 10) {
        const UtcMs t = start + minute * 60000LL;
        const SkyView v = sky.view(t, field, 164.0);
        const SkyView later = sky.view(t + 1000, field, 164.0);
        std::map<GnssSystem, int> count;
        std::map<int, SkySatellite> before;
        for (const SkySatellite& s : v.satellites) {
            ++count[s.system];
            before[s.prn] = s;
            EXPECT_GE(s.elevationDeg, 5.0);
            EXPECT_LE(s.elevationDeg, 90.0);
            // GPS PRNs must be 1–32 and SBAS 33–64; any other system must be 65–96.
            const bool rightRange = s.system == GnssSystem::Gps       ? s.prn >= 1 && s.prn <= 32
                                    : s.system == GnssSystem::Sbas    ? s.prn >= 33 && s.prn <= 64
                                                                      : s.prn >= 65 && s.prn <= 96;
            EXPECT_TRUE(rightRange) << s.prn;
            // A negative SNR marks an untracked satellite, so only tracked ones are range-checked.
            if (s.snrDbHz >= 0) {
                EXPECT_GE(s.snrDbHz, 20);
                EXPECT_LE(s.snrDbHz, 52);
            }
        }
        SCOPED_TRACE(minute);
        EXPECT_GE(count[GnssSystem::Gps], 6);
        EXPECT_LE(count[GnssSystem::Gps], 14);
        EXPECT_GE(count[GnssSystem::Glonass], 4);
        EXPECT_LE(count[GnssSystem::Glonass], 12);
        EXPECT_EQ(count[GnssSystem::Sbas], 2);
        ASSERT_TRUE(v.fix);
        EXPECT_GE(v.dops.hdop, 0.5);
        EXPECT_LE(v.dops.pdop, 4.0);
        // PDOP squared must equal HDOP squared plus VDOP squared.
        EXPECT_NEAR(v.dops.pdop * v.dops.pdop, v.dops.hdop * v.dops.hdop + v.dops.vdop * v.dops.vdop, 1e-9);
        EXPECT_LE(v.usedPrns(GnssSystem::Gps).size(), 12u);

        // One second later: the same satellites (bar one crossing the mask),
        // moved by a small fraction of a degree.
        int same = 0;
        for (const SkySatellite& s : later.satellites) {
            const auto it = before.find(s.prn);
            if (it == before.end())
                continue;
            ++same;
            EXPECT_LT(std::fabs(s.elevationDeg - it->second.elevationDeg), 0.05);
            if (s.snrDbHz >= 0 && it->second.snrDbHz >= 0) {
                EXPECT_LE(std::abs(s.snrDbHz - it->second.snrDbHz), 1);
            }
        }
        // At most one satellite may drop out in the second.
        EXPECT_GE(same, static_cast<int>(v.satellites.size()) - 1);
    }
}

TEST(SimSky, GpsSkyRepeatsAfterASiderealDay)
{
    // GPS satellites go round twice per sidereal day, so the sky of a place
    // repeats four minutes earlier each day.
    SkyModel sky(1);
    const GeoPoint field{55.5, 37.6};
    const UtcMs t = *parseIsoUtc("2026-12-11T09:05:07Z");
    const SkyView a = sky.view(t, field, 164.0);
    // 86164091 ms is one sidereal day, 86164.091 s.
    const SkyView b = sky.view(t + 86164091, field, 164.0);
    std::map<int, double> elevation;
    for (const SkySatellite& s : a.satellites)
        if (s.system == GnssSystem::Gps)
            elevation[s.prn] = s.elevationDeg;
    int matched = 0;
    for (const SkySatellite& s : b.satellites)
        if (s.system == GnssSystem::Gps && elevation.count(s.prn)) {
            // Each GPS satellite seen both times must be back within 0.01° of its elevation.
            EXPECT_NEAR(s.elevationDeg, elevation[s.prn], 0.01) << s.prn;
            ++matched;
        }
    EXPECT_GE(matched, static_cast<int>(elevation.size()) - 1);  // one may sit on the mask
}
