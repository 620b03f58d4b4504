/*
 * Converts between UTC milliseconds since 1970 and calendar text. parseIsoUtc checks the ISO form
 * field by field and turns the date into a day count with daysFromCivil. nmeaTime, nmeaDate and
 * isoUtc split a time into a floored day number and the milliseconds within that day, then turn
 * the day back into a date with civilFromDays. floorDiv puts times before 1970 into the previous
 * day instead of rounding them toward zero.
 */
#include "UtcTime.h"

#include <charconv>
#include <chrono>
#include <cstdio>

namespace kv::sim {

namespace {

constexpr std::int64_t kMsPerDay = 86400000;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March so that February's leap day ends the year; e.g. 1970-01-01
    // becomes year 1969, doy 306 and doe 135080 in era 4, and 4*146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
    std::int64_t year;
    unsigned month, day;
};

Civil civilFromDays(std::int64_t z)
{
    // Shifts the count to start at 0000-03-01, undoing daysFromCivil's final offset; months count
    // from March (mp 0), so mp 10 and 11 are January and February of the next year, hence the m <=
    // 2 added to the year.
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    // Rounds toward negative infinity: -1 ms divided by kMsPerDay gives -1, not 0, so
    // 1969-12-31T23:59:59.999 stays in its own day.
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

bool readInt(std::string_view s, std::size_t pos, std::size_t len, int& out)
{
    // Rejects fields that run past the text and any non-digit, including a minus sign, which
    // from_chars would otherwise accept for an int.
    if (pos + len > s.size())
        return false;
    for (std::size_t i = pos; i < pos + len; ++i)
        if (s[i] < '0' || s[i] > '9')
            return false;
    std::from_chars(s.data() + pos, s.data() + pos + len, out);
    return true;
}

}  // namespace

std::optional<UtcMs> parseIsoUtc(std::string_view s)
{
    // yyyy-mm-ddThh:mm:ss[.f...][Z]
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
    // The year is read first, so text shorter than four characters fails at once; the size check
    // then guards every later index up to s[18].
    if (!readInt(s, 0, 4, y) || s.size() < 19 || s[4] != '-' || !readInt(s, 5, 2, mo) || s[7] != '-' ||
        !readInt(s, 8, 2, d) || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') || !readInt(s, 11, 2, h) ||
        s[13] != ':' || !readInt(s, 14, 2, mi) || s[16] != ':' || !readInt(s, 17, 2, se))
        return std::nullopt;
    std::size_t pos = 19;
    int ms = 0;
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        // Each digit weighs a tenth of the one before: ".25" gives 200 + 50 = 250 ms, and from the
        // fourth digit on the weight is 0.
        int scale = 100;
        const std::size_t digitsStart = pos;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
            ms += (s[pos] - '0') * scale;  // digits past milliseconds are cut off
            scale /= 10;
            ++pos;
        }
        if (pos == digitsStart)
            return std::nullopt;
    }
    if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z'))
        ++pos;
    if (pos != s.size())
        return std::nullopt;

    // February allows 29 here; the leap check below rejects it in other years, e.g. 2100
    // (divisible by 100 but not by 400).
    static constexpr int kDaysIn[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (mo < 1 || mo > 12 || d < 1 || d > kDaysIn[mo - 1] || h > 23 || mi > 59 || se > 59)
        return std::nullopt;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (mo == 2 && d == 29 && !leap)
        return std::nullopt;
    const std::int64_t days = daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
    return days * kMsPerDay + ((h * 60 + mi) * 60 + se) * 1000LL + ms;
}

std::string nmeaTime(UtcMs t)
{
    // inDay is 0..86399999 even before 1970; hundredths are cut, so 09:05:07.259 gives
    // "090507.25".
    const std::int64_t inDay = t - floorDiv(t, kMsPerDay) * kMsPerDay;
    const int h = static_cast<int>(inDay / 3600000);
    const int m = static_cast<int>(inDay / 60000 % 60);
    const int s = static_cast<int>(inDay / 1000 % 60);
    const int cs = static_cast<int>(inDay % 1000 / 10);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d%02d%02d.%02d", h, m, s, cs);
    return buf;
}

std::string nmeaDate(UtcMs t)
{
    const Civil c = civilFromDays(floorDiv(t, kMsPerDay));
    char buf[16];
    // The two-digit year is kept non-negative: year -1 gives 99, not -1.
    std::snprintf(buf, sizeof buf, "%02u%02u%02d", c.day, c.month, static_cast<int>(((c.year % 100) + 100) % 100));
    return buf;
}

std::string isoUtc(UtcMs t)
{
    const std::int64_t day = floorDiv(t, kMsPerDay);
    const std::int64_t inDay = t - day * kMsPerDay;
    const Civil c = civilFromDays(day);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<long long>(c.year), c.month,
                  c.day, static_cast<int>(inDay / 3600000), static_cast<int>(inDay / 60000 % 60),
                  static_cast<int>(inDay / 1000 % 60), static_cast<int>(inDay % 1000));
    return buf;
}

UtcMs systemNowUtc()
{
    using namespace std::chrono;
    // duration_cast truncates toward zero.
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace kv::sim
