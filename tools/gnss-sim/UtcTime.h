#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The simulated receiver clock: UTC as whole milliseconds since 1970-01-01
// (no leap seconds, like the time fields of NMEA), and the text forms the
// sentences and the command line use.

namespace kv::sim {

using UtcMs = std::int64_t;  // milliseconds since 1970-01-01T00:00:00Z

// "2026-12-11T09:05:07Z", optionally with a fraction ("...07.25Z"); the "Z"
// may be left out. Returns nothing for any other text or an impossible date.
std::optional<UtcMs> parseIsoUtc(std::string_view text);

std::string nmeaTime(UtcMs t);  // hhmmss.ss (hundredths truncated)
std::string nmeaDate(UtcMs t);  // ddmmyy
std::string isoUtc(UtcMs t);    // yyyy-mm-ddThh:mm:ss.sssZ

UtcMs systemNowUtc();

}  // namespace kv::sim
