#pragma once
// A unit's route of a day as GeoJSON: its reports as lines, each point
// with its time, fix and speed, thinned for drawing like a field (the points
// where the fix changes are kept, so the colours stay right). A pause longer
// than a silent unit's (5 min) breaks the line, so that a drive is not drawn
// across the hours the unit was off.
#include "office/store/UnitQueries.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kv::office {

struct RouteHead {
    std::int64_t unitId = 0;
    QString val, num;
    QString date;               // YYYY-MM-DD
    std::int64_t fromMs = 0, toMs = 0; // the day, [from, to), ms since 1970 UTC
};

// A pause of this length or more starts a new line, ms.
constexpr std::int64_t kRouteBreakMs = 5 * 60 * 1000;

// tolerance: metres, 0 for every point; nullopt: "auto" (the day's extent
// on a screen some 1000 px wide, never finer than 5 cm).
std::string drawRoute(const RouteHead& head, const std::vector<RoutePoint>& points, std::optional<double> toleranceM);

// ms since 1970 as ISO 8601 UTC with milliseconds ("2026-12-11T09:05:07.000Z").
std::string isoUtc(std::int64_t ms);

} // namespace kv::office
