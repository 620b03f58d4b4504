/*
 * Turns fix data into NMEA 0183 text. Each builder puts together the body (talker, sentence type
 * and comma-separated fields), and finishSentence adds "$", "*" and the XOR checksum.
 * sentenceFields and joinSentence split a finished sentence and rebuild it with a fresh checksum,
 * so single fields can be changed in between. Numbers go through fixed (std::to_chars, whatever
 * the locale), nmeaAngle and twoDigits, or through fixed printf patterns. No function keeps state
 * between calls.
 */
#include "Sentences.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace kv::sim {

unsigned char nmeaChecksum(std::string_view body)
{
    unsigned char sum = 0;
    for (char c : body)
        sum ^= static_cast<unsigned char>(c);
    return sum;
}

std::string finishSentence(std::string_view body)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    const unsigned char sum = nmeaChecksum(body);
    std::string s;
    s.reserve(body.size() + 4);
    s += '$';
    s += body;
    s += '*';
    // The high nibble comes first: a checksum of 0x4A is written as "4A".
    s += kHex[sum >> 4];
    s += kHex[sum & 0x0F];
    return s;
}

std::vector<std::string> sentenceFields(std::string_view sentence)
{
    if (!sentence.empty() && sentence.front() == '$')
        sentence.remove_prefix(1);
    // rfind means only the last "*" starts the checksum; text without any "*" is treated as all
    // fields.
    const auto star = sentence.rfind('*');
    if (star != std::string_view::npos)
        sentence = sentence.substr(0, star);
    std::vector<std::string> fields;
    std::size_t start = 0;
    // Each comma closes one field and the text after the last comma is the final one. "a,,b" gives
    // {"a", "", "b"}, a trailing comma gives a trailing empty field, and empty input gives one
    // empty field.
    for (;;) {
        const auto comma = sentence.find(',', start);
        fields.emplace_back(sentence.substr(start, comma == std::string_view::npos ? std::string_view::npos
                                                                                   : comma - start));
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return fields;
}

std::string joinSentence(const std::vector<std::string>& fields)
{
    std::string body;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i)
            body += ',';
        body += fields[i];
    }
    return finishSentence(body);
}

std::string fixed(double value, int decimals)
{
    char buf[64];
    // Never print "-0.00": a tiny negative value rounds to zero without a sign.
    if (std::fabs(value) < 0.5 * std::pow(10.0, -decimals))
        value = 0.0;
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    return std::string(buf, res.ptr);
}

namespace {

std::string nmeaAngle(double deg, int degreeDigits, int decimals)
{
    std::int64_t scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    // Integer rounding so that 59.99999 minutes carry into the degrees.
    const std::int64_t total = std::llround(std::fabs(deg) * 60.0 * static_cast<double>(scale));
    const std::int64_t perDegree = 60 * scale;
    const long long d = total / perDegree;
    const std::int64_t rest = total % perDegree;
    const long long minutes = rest / scale;
    const long long frac = rest % scale;
    char buf[48];
    // The degrees are zero-padded to degreeDigits, and frac to `decimals` digits, so a longitude
    // of 11.5 degrees reads "01130.0000".
    std::snprintf(buf, sizeof buf, "%0*lld%02lld.%0*lld", degreeDigits, d, minutes, decimals, frac);
    return buf;
}

std::string twoDigits(int v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

std::string latLonFields(const FixData& fix)
{
    // An unknown position still fills four empty fields (latitude, N/S, longitude, E/W), so the
    // later fields keep their places.
    if (!fix.positionKnown)
        return ",,,";
    return nmeaLatitude(fix.position.latDeg, fix.decimals) + (fix.position.latDeg < 0 ? ",S," : ",N,") +
           nmeaLongitude(fix.position.lonDeg, fix.decimals) + (fix.position.lonDeg < 0 ? ",W" : ",E");
}

char modeIndicator(const FixData& fix)
{
    // The GGA fix quality picks the RMC mode letter. An invalid fix or quality 0 gives 'N', and
    // qualities not listed below, such as 1, give 'A'.
    if (!fix.valid || fix.quality == 0)
        return 'N';
    switch (fix.quality) {
    case 2: return 'D';
    case 4: return 'R';
    case 5: return 'F';
    case 6: return 'E';
    default: return 'A';
    }
}

}  // namespace

std::string nmeaLatitude(double latDeg, int decimals) { return nmeaAngle(latDeg, 2, decimals); }
std::string nmeaLongitude(double lonDeg, int decimals) { return nmeaAngle(lonDeg, 3, decimals); }

std::string rmcSentence(std::string_view talker, const FixData& fix)
{
    std::string body(talker);
    body += "RMC,";
    body += nmeaTime(fix.time);
    body += fix.valid ? ",A," : ",V,";
    body += latLonFields(fix);
    body += ',';
    // Knots to three decimals: 10 m/s gives "19.438".
    body += fixed(fix.speedMps / kKnotInMps, 3);
    body += ',';
    // Rounded first, so that 359.999 degrees reads 0.00 and never 360.00.
    double course = std::round(normalizeDegrees360(fix.courseDeg) * 100.0) / 100.0;
    if (course >= 360.0)
        course -= 360.0;
    body += fixed(course, 2);
    body += ',';
    body += nmeaDate(fix.time);
    body += ",,,";  // magnetic variation and its direction: not known
    body += modeIndicator(fix);
    return finishSentence(body);
}

std::string ggaSentence(std::string_view talker, const FixData& fix)
{
    std::string body(talker);
    body += "GGA,";
    body += nmeaTime(fix.time);
    body += ',';
    body += latLonFields(fix);
    body += ',';
    body += std::to_string(fix.quality);
    body += ',';
    // Always two digits: 7 satellites read "07".
    body += twoDigits(fix.satellitesUsed);
    body += ',';
    body += fixed(fix.hdop, 2);
    body += ',';
    body += fixed(fix.altitudeM, 2);
    body += ",M,";
    body += fixed(fix.geoidSeparationM, 1);
    body += ",M,";
    // Age of the differential data and its station: only for corrected fixes.
    if (fix.quality == 2 || fix.quality == 4 || fix.quality == 5)
        body += "1.0,0001";
    else
        body += ',';
    return finishSentence(body);
}

std::string gsaSentence(std::string_view talker, bool fix, const std::vector<int>& prnsUsed, const Dops& dops)
{
    std::string body(talker);
    body += "GSA,A,";
    body += fix ? '3' : '1';
    // There are always 12 PRN slots. They stay empty without a fix or past the last PRN given, and
    // any PRNs beyond the twelfth are left out.
    for (std::size_t i = 0; i < 12; ++i) {
        body += ',';
        if (fix && i < prnsUsed.size())
            body += twoDigits(prnsUsed[i]);
    }
    body += ',';
    body += fixed(dops.pdop, 2);
    body += ',';
    body += fixed(dops.hdop, 2);
    body += ',';
    body += fixed(dops.vdop, 2);
    return finishSentence(body);
}

std::vector<std::string> gsvSentences(std::string_view talker, const std::vector<SatelliteInView>& sats)
{
    const std::size_t count = sats.size();
    // Four satellites per message, rounded up, and at least one message, so an empty sky still
    // reports a count of "00". Nine satellites give 3 messages, the last one holding a single
    // satellite.
    const std::size_t messages = count == 0 ? 1 : (count + 3) / 4;
    std::vector<std::string> out;
    for (std::size_t m = 0; m < messages; ++m) {
        std::string body(talker);
        body += "GSV,";
        body += std::to_string(messages);
        body += ',';
        body += std::to_string(m + 1);
        body += ',';
        body += twoDigits(static_cast<int>(count));
        for (std::size_t i = m * 4; i < count && i < m * 4 + 4; ++i) {
            const SatelliteInView& s = sats[i];
            char buf[48];
            // Each satellite adds elevation (2 digits) and azimuth (3 digits). The trailing comma
            // opens the SNR field, which stays empty for an untracked satellite.
            std::snprintf(buf, sizeof buf, ",%02d,%02d,%03d,", s.prn, s.elevationDeg, s.azimuthDeg);
            body += buf;
            if (s.snrDbHz >= 0)
                body += twoDigits(s.snrDbHz);
        }
        out.push_back(finishSentence(body));
    }
    return out;
}

}  // namespace kv::sim
