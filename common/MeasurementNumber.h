#pragma once
// Area measurements are numbered from 1 by the field-work program, one number
// per start of a measurement. No field sees anywhere near a thousand of them:
// a larger number in a track (or in the registry's SQUARES) is damage. It tags
// no measurement, so one bad record cannot make the export write, compute and
// upload a document for every number below it, nor the information screen
// list them; and the field-work program does not number the next measurement
// after it, which would give a measurement that the calendar never shows.
#include <string_view>

namespace kv {

constexpr int kMaxMeasurement = 999;

constexpr bool isMeasurementNumber(long long k) { return k >= 1 && k <= kMaxMeasurement; }

// The measurement a record's measurement token tags: the plain decimal text
// of a measurement number (no sign, no leading zero: "01" is not 1); 0 for
// none.
constexpr int measurementTaggedBy(std::string_view token)
{
    if (token.empty() || token.front() < '1' || token.front() > '9')
        return 0;
    long long k = 0;
    for (const char c : token) {
        if (c < '0' || c > '9')
            return 0;
        k = k * 10 + (c - '0');
        if (!isMeasurementNumber(k))
            return 0;
    }
    return int(k);
}

} // namespace kv
