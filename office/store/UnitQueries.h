#pragma once
// What the API reads of the units: the list with each unit's latest report,
// the latest report of every unit that reported since a time, a unit's
// reports of a period.
#include "office/store/Database.h"
#include "office/store/UnitScope.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace kv::office {

// A stored report as the API shows it.
struct PositionRow {
    std::int64_t received = 0;           // ms since 1970 UTC
    double lat = 0, lon = 0;             // degrees
    std::optional<std::int64_t> fixTime; // ms since 1970 UTC
    QString status, mode;
    std::optional<double> speedKmh, courseDeg;
    int gpsSats = 0, glonassSats = 0;
};

struct UnitRow {
    std::int64_t id = 0;
    QString val, num;
    std::optional<QString> displayName; // given by the manager
    std::int64_t firstSeen = 0;             // ms since 1970 UTC
    std::optional<std::int64_t> lastUpload; // ms since 1970 UTC
    std::optional<std::int64_t> keySet;     // when the unit was given its key, ms since 1970 UTC
    std::int64_t fields = 0;
    std::optional<PositionRow> lastReport;
};

// A report on a unit's route.
struct RoutePoint {
    std::int64_t time = 0; // ms since 1970 UTC: the fix's time, or when it came without one
    double lat = 0, lon = 0;
    // The fix as one letter: the RMC mode when the status is valid ('A'
    // when the report has none), 'V' when it is not. A day holds 86,400 of
    // these, so no string of its own each.
    char fix = 'V';
    std::optional<double> speedKmh;
};

class UnitQueries {
public:
    explicit UnitQueries(Database& db);

    // Every unit of the scope, by id.
    std::vector<UnitRow> units(const UnitScope& scope = {});
    bool unitExists(std::int64_t id);
    // A unit's identification (id, val, num, first_seen, last_upload).
    std::optional<UnitRow> unit(std::int64_t id);
    // The units of the scope whose latest report came at or after sinceMs,
    // by id, each with that report (fields is not counted here).
    std::vector<UnitRow> latestPositions(std::int64_t sinceMs, const UnitScope& scope = {});
    // The unit's reports whose time (RoutePoint::time) is in [fromMs, toMs), in time order.
    std::vector<RoutePoint> route(std::int64_t unitId, std::int64_t fromMs, std::int64_t toMs);

private:
    Database& db_;
};

} // namespace kv::office
