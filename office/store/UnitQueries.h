#pragma once
// What the API reads of the units: the list with each unit's latest report,
// and the latest report of every unit that reported since a time.
#include "office/store/Database.h"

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
    std::int64_t firstSeen = 0;             // ms since 1970 UTC
    std::optional<std::int64_t> lastUpload; // ms since 1970 UTC
    std::int64_t fields = 0;
    std::optional<PositionRow> lastReport;
};

class UnitQueries {
public:
    explicit UnitQueries(Database& db);

    // Every unit, by id.
    std::vector<UnitRow> units();
    bool unitExists(std::int64_t id);
    // The units whose latest report came at or after sinceMs, by id, each
    // with that report (fields is not counted here).
    std::vector<UnitRow> latestPositions(std::int64_t sinceMs);

private:
    Database& db_;
};

} // namespace kv::office
