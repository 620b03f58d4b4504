/*
 * Replays NMEA log lines. The constructor groups them into epochs with send offsets. For looping
 * it also measures the log's clock span, mean speed, end positions and fix fields into a shared
 * Way. next() hands out the epochs in order. After each pass it emits returnFix epochs
 * interpolated from the log's last position back to its first, then restarts with m_pass
 * increased. shifted() moves every later pass's offsets by m_period and its time and date fields
 * by m_logCycle, and rebuilds those sentences through joinSentence.
 */
#include "Replay.h"

#include "Sentences.h"
#include "UtcTime.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>

namespace kv::sim {

namespace {

// Index of the time field of the sentence types that carry one.
int timeFieldIndex(const std::string& type)
{
    if (type == "RMC" || type == "GGA" || type == "GNS" || type == "ZDA" || type == "GST" || type == "GBS")
        return 1;
    if (type == "GLL")
        return 5;
    return -1;
}

// Index of the latitude field of the sentence types that carry a position.
int positionFieldIndex(const std::string& type)
{
    if (type == "RMC")
        return 3;
    if (type == "GGA" || type == "GNS")
        return 2;
    if (type == "GLL")
        return 1;
    return -1;
}

bool checksumRight(const std::string& sentence)
{
    const auto star = sentence.rfind('*');
    // The sentence must be "$body*" plus exactly two characters. The last two characters of
    // finishSentence over the body are compared with them, and the received ones are uppercased
    // first.
    if (sentence.empty() || sentence[0] != '$' || star == std::string::npos || star + 3 != sentence.size())
        return false;
    const std::string hex = finishSentence(std::string_view(sentence).substr(1, star - 1));
    return std::equal(hex.end() - 2, hex.end(), sentence.end() - 2,
                      [](char a, char b) { return a == std::toupper(static_cast<unsigned char>(b)); });
}

double nmeaAngleDegrees(const std::string& value, const std::string& hemisphere)
{
    char* end = nullptr;
    const double v = std::strtod(value.c_str(), &end);
    if (value.empty() || *end != '\0')
        return std::nan("");
    // NMEA angles are dddmm.mmm: 5530.5 gives 55 + 30.5 / 60 = 55.5083. S and W negate the result.
    // An empty or non-numeric field gives NaN.
    const double deg = std::floor(v / 100.0);
    const double out = deg + (v - deg * 100.0) / 60.0;
    return hemisphere == "S" || hemisphere == "W" ? -out : out;
}

// Midnight UTC of an NMEA ddmmyy date, or nothing.
std::optional<UtcMs> dayOf(const std::string& ddmmyy)
{
    if (ddmmyy.size() != 6)
        return std::nullopt;
    // ddmmyy is reordered into 20yy-mm-dd at midnight, so the two-digit year is read as 20yy.
    return parseIsoUtc("20" + ddmmyy.substr(4, 2) + "-" + ddmmyy.substr(2, 2) + "-" + ddmmyy.substr(0, 2) +
                       "T00:00:00Z");
}

// hhmmss with `decimals` decimals of the second, as the log wrote it.
std::string timeText(UtcMs t, int decimals)
{
    // The time is wrapped into one day, also for negative values.
    const UtcMs ms = ((t % 86400000) + 86400000) % 86400000;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d%02d%02d", static_cast<int>(ms / 3600000), static_cast<int>(ms / 60000 % 60),
                  static_cast<int>(ms / 1000 % 60));
    std::string out = buf;
    // Milliseconds are truncated to at most three decimals and padded with zeros beyond that. For
    // example, 45296789 ms with 2 decimals gives "123456.78".
    if (decimals > 0) {
        std::snprintf(buf, sizeof buf, "%03d", static_cast<int>(ms % 1000));
        out += '.';
        out += std::string(buf).substr(0, static_cast<std::size_t>(std::min(decimals, 3)));
        out.append(static_cast<std::size_t>(std::max(0, decimals - 3)), '0');
    }
    return out;
}

int decimalsOf(const std::string& field)
{
    const auto dot = field.find('.');
    return dot == std::string::npos ? 0 : static_cast<int>(field.size() - dot - 1);
}

}  // namespace

struct ReplaySource::Way {
    GeoPoint from, to;       // the log's last position and its first
    double speedMps = 0.0;   // the log's mean speed
    double courseDeg = 0.0;  // from `from` to `to`
    std::size_t steps = 0;   // intervals from the last fix back to the first
    UtcMs lastUtc = 0;       // the log's last fix on its own clock
    std::string talker = "GP";
    bool rmc = false, gga = false;
    FixData fix;             // what the drive back sends besides time and position
};

double ReplaySource::timeOfDay(const std::string& sentence)
{
    if (sentence.size() < 6 || sentence[0] != '$')
        return -1.0;
    const std::vector<std::string> f = sentenceFields(sentence);
    // f[0] is the five-character address: two talker characters, then the three-letter type.
    if (f.empty() || f[0].size() != 5)
        return -1.0;
    const int idx = timeFieldIndex(f[0].substr(2));
    if (idx < 0 || static_cast<std::size_t>(idx) >= f.size())
        return -1.0;
    const std::string& t = f[static_cast<std::size_t>(idx)];
    if (t.size() < 6)
        return -1.0;
    // Only digits are accepted, plus one '.' at index 6. Seconds up to 60 allow a leap second.
    // "123456.5" gives 45296.5.
    for (std::size_t i = 0; i < t.size(); ++i)
        if (!((t[i] >= '0' && t[i] <= '9') || (i == 6 && t[i] == '.')))
            return -1.0;
    const int h = (t[0] - '0') * 10 + (t[1] - '0');
    const int m = (t[2] - '0') * 10 + (t[3] - '0');
    const int s = (t[4] - '0') * 10 + (t[5] - '0');
    if (h > 23 || m > 59 || s > 60)
        return -1.0;
    double frac = 0.0, scale = 0.1;
    for (std::size_t i = 7; i < t.size(); ++i, scale /= 10)
        frac += (t[i] - '0') * scale;
    return h * 3600.0 + m * 60.0 + s + frac;
}

bool ReplaySource::readLog(const std::string& path, std::vector<std::string>& lines, std::string& error)
{
    // CR and LF are stripped by hand so both line endings work. Blank lines are dropped.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the log " + path;
        return false;
    }
    lines.clear();
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
    }
    if (in.bad()) {
        error = "cannot read the log " + path;
        return false;
    }
    if (lines.empty()) {
        error = "the log " + path + " holds no sentence";
        return false;
    }
    return true;
}

ReplaySource::ReplaySource(const std::vector<std::string>& lines, double rateHz, bool loop) : m_loop(loop)
{
    bool anyTime = false;
    for (const std::string& l : lines)
        if (timeOfDay(l) >= 0.0) {
            anyTime = true;
            break;
        }
    // Own pacing needs rateHz <= 0 and at least one timed line. Otherwise the fixes are spaced by
    // `step`, which is 1 s when the rate is not positive.
    const bool ownPace = rateHz <= 0.0 && anyTime;
    const double step = rateHz > 0.0 ? 1.0 / rateHz : 1.0;

    double lastTime = -1.0, firstTime = -1.0, dayOffset = 0.0;
    for (const std::string& l : lines) {
        const double tod = timeOfDay(l);
        // Lines before the first time field belong to the first fix.
        const bool starts =
            m_epochs.empty() || !anyTime || (tod >= 0.0 && lastTime >= 0.0 && std::fabs(tod - lastTime) > 1e-6);
        // The first time seen is the zero of all offsets.
        if (tod >= 0.0 && firstTime < 0.0)
            firstTime = tod;
        if (starts) {
            Epoch e;
            if (ownPace && tod >= 0.0 && lastTime >= 0.0) {
                // A drop of more than 12 h is read as midnight, so 86399 followed by 0 continues
                // at 86400.
                if (tod < lastTime - 43200.0)
                    dayOffset += 86400.0;  // the log crossed midnight
                // Taking the max with the previous offset keeps offsets from decreasing.
                e.offsetS = std::max(tod + dayOffset - firstTime, m_epochs.back().offsetS);  // a clock stepping back is sent at once
            } else if (!ownPace) {
                // At a fixed rate the offset is index * step, so 5 Hz gives 0, 0.2, 0.4 s.
                e.offsetS = static_cast<double>(m_epochs.size()) * step;
            }
            m_epochs.push_back(std::move(e));
        }
        if (tod >= 0.0)
            lastTime = tod;
        m_epochs.back().sentences.push_back(l);
    }

    // One pass lasts up to the last fix plus the usual interval between fixes.
    const double last = m_epochs.back().offsetS;
    double interval = step;
    if (ownPace)
        interval = m_epochs.size() > 1 ? last / static_cast<double>(m_epochs.size() - 1) : 1.0;
    if (interval <= 0.0)
        interval = 1.0;
    m_interval = interval;
    m_period = last + interval;
    if (!m_loop)
        return;

    // What the log tells of its own clock, its ends and its speed.
    auto way = std::make_shared<Way>();
    // The rest of the constructor runs only when looping. It measures the log from lines whose
    // checksum is right.
    double firstTod = -1.0, lastTod = -1.0, days = 0.0, prevTod = -1.0, speedSum = 0.0, pathM = 0.0;
    int timed = 0, speeds = 0;
    bool havePosition = false;
    std::optional<UtcMs> lastDay;
    GeoPoint prev;
    for (const Epoch& e : m_epochs) {
        bool positioned = false;
        for (const std::string& l : e.sentences) {
            if (!checksumRight(l))
                continue;
            const std::vector<std::string> f = sentenceFields(l);
            if (f.empty() || f[0].size() != 5)
                continue;
            const std::string type = f[0].substr(2);
            const double tod = timeOfDay(l);
            // Each distinct time is counted once. lastTod accumulates whole days by the same
            // midnight rule as above.
            if (tod >= 0.0 && std::fabs(tod - prevTod) > 1e-6) {
                if (prevTod >= 0.0 && tod < prevTod - 43200.0)
                    days += 86400.0;
                if (firstTod < 0.0)
                    firstTod = tod;
                lastTod = tod + days;
                prevTod = tod;
                ++timed;
            }
            if (type == "RMC" && f.size() > 9) {
                way->rmc = true;
                way->talker = f[0].substr(0, 2);
                if (auto d = dayOf(f[9]))
                    lastDay = *d - static_cast<UtcMs>(days) * 1000;
                // Speeds up to 0.05 knots are left out of the mean, so standing still does not
                // pull it down.
                if (const double knots = std::atof(f[7].c_str()); knots > 0.05) {
                    speedSum += knots * kKnotInMps;
                    ++speeds;
                }
            }
            if (type == "GGA" && f.size() > 9) {
                way->gga = true;
                way->talker = f[0].substr(0, 2);
                // Quality is kept at least 1, so the drive back always reports a fix.
                way->fix.quality = std::max(1, std::atoi(f[6].c_str()));
                way->fix.satellitesUsed = std::atoi(f[7].c_str());
                way->fix.hdop = std::atof(f[8].c_str());
                way->fix.altitudeM = std::atof(f[9].c_str());
                if (f.size() > 11)
                    way->fix.geoidSeparationM = std::atof(f[11].c_str());
            }
            const int at = positionFieldIndex(type);
            // Only the first positioned sentence of each epoch counts. The first such position
            // becomes `to` and each later one becomes `from`. pathM sums flat-earth steps of
            // 111320 m per degree.
            if (positioned || at < 0 || f.size() <= static_cast<std::size_t>(at + 3))
                continue;
            const GeoPoint p{nmeaAngleDegrees(f[at], f[at + 1]), nmeaAngleDegrees(f[at + 2], f[at + 3])};
            if (std::isnan(p.latDeg) || std::isnan(p.lonDeg))
                continue;
            positioned = true;
            way->fix.decimals = std::clamp(decimalsOf(f[at]), 0, 8);
            if (!havePosition)
                way->to = p;
            else
                pathM += std::hypot((p.latDeg - prev.latDeg) * 111320.0,
                                    (p.lonDeg - prev.lonDeg) * 111320.0 * std::cos(p.latDeg * std::numbers::pi / 180));
            havePosition = true;
            prev = way->from = p;
        }
    }
    // Without own pacing, the log's clock interval is its timed span over the distinct times less
    // one. For example, 20 s over 11 times gives 2 s.
    m_logInterval = ownPace ? interval
                            : (timed > 1 && lastTod > firstTod ? (lastTod - firstTod) / (timed - 1) : interval);
    // The mean speed comes from RMC speeds, or else from path length over elapsed log time.
    way->speedMps = speeds > 0 ? speedSum / speeds : (lastTod > firstTod ? pathM / (lastTod - firstTod) : 0.0);

    // The way back: straight from the last position to the first, in steps
    // of what the log drives in one interval. Over a field's distances the
    // straight line in latitude and longitude is the geodesic to well under
    // a millimetre.
    const double latRad = way->from.latDeg * std::numbers::pi / 180.0;
    // These are the meridian and prime-vertical radii of WGS 84. They turn the degree differences
    // into metres north and east.
    const double w = std::sqrt(1.0 - wgs84::e2 * std::sin(latRad) * std::sin(latRad));
    const double northM = (way->to.latDeg - way->from.latDeg) * std::numbers::pi / 180.0 * wgs84::a * (1 - wgs84::e2) /
                          (w * w * w);
    const double eastM =
        (way->to.lonDeg - way->from.lonDeg) * std::numbers::pi / 180.0 * wgs84::a / w * std::cos(latRad);
    const double stepM = way->speedMps * m_logInterval;
    // A gap under half a step leaves steps at 0, so the log loops at once. A 50 m gap at 2 m/s and
    // 1 s gives 25 steps and 24 return fixes. The 0.01 turns 25.004 into 25 rather than 26.
    if (havePosition && stepM > 0.0 && std::hypot(northM, eastM) > stepM / 2.0)
        way->steps = static_cast<std::size_t>(std::ceil(std::hypot(northM, eastM) / stepM - 0.01));  // the speed field is rounded
    // atan2(east, north) measures the course clockwise from north.
    way->courseDeg = normalizeDegrees360(std::atan2(eastM, northM) * 180.0 / std::numbers::pi);
    const std::size_t steps = std::max<std::size_t>(1, way->steps);
    m_returnFixes = steps - 1;
    m_period = last + static_cast<double>(steps) * interval;
    // m_period and m_logCycle each add `steps` intervals, on the send clock and on the log clock
    // respectively.
    m_logCycle = (lastTod >= 0.0 ? lastTod - firstTod : 0.0) + static_cast<double>(steps) * m_logInterval;
    // Without an RMC date, today's midnight from the system clock is used.
    const UtcMs day = lastDay ? *lastDay : systemNowUtc() / 86400000 * 86400000;
    way->lastUtc = day + static_cast<UtcMs>(std::llround(std::max(lastTod, 0.0) * 1000.0));
    m_way = std::move(way);
}

Epoch ReplaySource::shifted(const Epoch& e) const
{
    Epoch out = e;
    // Pass 0 keeps its recorded lines, only its offsets move.
    out.offsetS += static_cast<double>(m_pass) * m_period;
    if (m_pass == 0)
        return out;
    const auto shiftMs = static_cast<UtcMs>(std::llround(static_cast<double>(m_pass) * m_logCycle * 1000.0));
    for (std::string& l : out.sentences) {
        const double tod = timeOfDay(l);
        // Lines without a time or with a wrong checksum pass through unchanged.
        if (tod < 0.0 || !checksumRight(l))
            continue;
        std::vector<std::string> f = sentenceFields(l);
        const std::string type = f[0].substr(2);
        const int at = timeFieldIndex(type);
        const UtcMs moved = static_cast<UtcMs>(std::llround(tod * 1000.0)) + shiftMs;
        f[static_cast<std::size_t>(at)] = timeText(moved, decimalsOf(f[static_cast<std::size_t>(at)]));
        // Whole days in the moved time roll the date on. For example, a moved value of 90000000 ms
        // gives time 010000 and one extra day.
        const UtcMs extraDays = moved / 86400000 * 86400000;
        if (type == "RMC" && f.size() > 9) {
            if (auto d = dayOf(f[9]))
                f[9] = nmeaDate(*d + extraDays);
        } else if (type == "ZDA" && f.size() > 4) {
            // ZDA holds day, month and year in fields 2 to 4. They are rebuilt from the ISO text
            // of the moved date.
            if (auto d = parseIsoUtc(f[4] + "-" + f[3] + "-" + f[2] + "T00:00:00Z")) {
                const std::string iso = isoUtc(*d + extraDays);
                f[2] = iso.substr(8, 2);
                f[3] = iso.substr(5, 2);
                f[4] = iso.substr(0, 4);
            }
        }
        l = joinSentence(f);
    }
    return out;
}

Epoch ReplaySource::returnFix(std::size_t j) const
{
    const Way& way = *m_way;
    // j runs from 1 to steps - 1, so the interpolated positions lie strictly between the log's
    // last fix and its first.
    const double k = static_cast<double>(j) / static_cast<double>(way.steps);
    FixData fix = way.fix;
    // The fix time is lastUtc + pass * logCycle + j * logInterval, so the clock runs on from the
    // log's last fix.
    fix.time = way.lastUtc + static_cast<UtcMs>(std::llround(
                                 (static_cast<double>(m_pass) * m_logCycle + static_cast<double>(j) * m_logInterval) *
                                 1000.0));
    fix.position = {way.from.latDeg + (way.to.latDeg - way.from.latDeg) * k,
                    way.from.lonDeg + (way.to.lonDeg - way.from.lonDeg) * k};
    fix.speedMps = way.speedMps;
    fix.courseDeg = way.courseDeg;
    Epoch e;
    e.offsetS = static_cast<double>(m_pass) * m_period + m_epochs.back().offsetS + static_cast<double>(j) * m_interval;
    // RMC is sent when the log had it, or when it had neither RMC nor GGA. GGA is sent only if the
    // log had it.
    if (way.rmc || !way.gga)
        e.sentences.push_back(rmcSentence(way.talker, fix));
    if (way.gga)
        e.sentences.push_back(ggaSentence(way.talker, fix));
    return e;
}

std::optional<Epoch> ReplaySource::next()
{
    // At the end of a pass, a non-looping replay ends. A looping one sends the return fixes first,
    // then wraps to the next pass.
    if (m_next == m_epochs.size()) {
        if (!m_loop)
            return std::nullopt;
        if (m_returnNext < m_returnFixes)
            return returnFix(++m_returnNext);
        m_next = 0;
        m_returnNext = 0;
        ++m_pass;
    }
    return shifted(m_epochs[m_next++]);
}

}  // namespace kv::sim
