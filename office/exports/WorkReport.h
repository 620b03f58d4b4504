#pragma once
// The work of a period (a day, a week) read from the fields' tracks: per
// unit the fields worked, the hours of work and the kilometres driven and
// sprayed, with totals per unit and for all units. The days are the farm's
// days, in the office's time zone.
#include "office/store/FieldQueries.h"

#include <QDate>
#include <QString>
#include <QTimeZone>

#include <cstdint>
#include <optional>
#include <vector>

namespace kv::office {

// The longest period a report or an export covers, days.
constexpr int kMaxReportDays = 400;

struct ReportPeriod {
    QDate from, to; // both included
    QTimeZone zone;
    std::int64_t fromMs() const; // the first day's start, ms since 1970
    std::int64_t toMs() const;   // the start of the day after the last
};

// from and to as YYYY-MM-DD; to may be left empty (one day). Throws
// std::invalid_argument with the reason.
ReportPeriod readPeriod(const QString& from, const QString& to, const QTimeZone& zone);

// Two points of a track further apart in time than this are a break (the
// unit stood, or was off): neither its time nor its way counts as work.
constexpr std::int64_t kBreakMs = 60 * 1000;

struct WorkTotals {
    int fields = 0;
    double workedM2 = 0;   // as the units computed it
    double measuredM2 = 0; // the largest measurement of each field
    double hours = 0;
    double kmDriven = 0;
    double kmSprayed = 0;
    void add(const WorkTotals& other);
};

// One field's work in the period.
struct FieldWork {
    FieldInfo field;
    std::optional<double> measuredM2;             // the largest of its measurements
    std::optional<std::int64_t> startMs, endMs;   // its first and last point in the period (else its dates)
    // From the track's times, path and boom state; hours and km sprayed are
    // unknown for a track without times (the whole track is counted driven).
    std::optional<double> hours, kmSprayed;
    double kmDriven = 0;
    bool beyondPeriod = false; // worked outside the period too: its areas are the whole field's
    WorkTotals totals() const;
};

struct UnitWork {
    std::int64_t id = 0;
    QString val, num;
    std::optional<QString> displayName;
    std::vector<FieldWork> fields;
    WorkTotals totals;
};

struct WorkReport {
    ReportPeriod period;
    std::vector<UnitWork> units;
    WorkTotals totals;
};

// The field's work between fromMs (included) and toMs (not); nothing when
// its track has times and none of them is in the period.
std::optional<FieldWork> fieldWork(const FieldInfo& field, const std::vector<FieldShape>& shapes, std::int64_t fromMs,
                                   std::int64_t toMs);

// The fields' work grouped by unit (in the order given) and added up.
WorkReport assembleReport(const ReportPeriod& period, std::vector<FieldWork> fields);

// The report of the period from the store: every field worked in it (of
// one unit only when unitId is given).
WorkReport readReport(FieldQueries& queries, const ReportPeriod& period, std::optional<std::int64_t> unitId = std::nullopt);

// Metres between two nearby points on the WGS 84 ellipsoid.
double metresBetween(const LonLat& a, const LonLat& b);

// The unit as a person names it: the manager's name with the unit's own
// identification beside it ("Трактор 1 (KV / 0042)"), or the identification.
QString unitLabel(const QString& val, const QString& num, const std::optional<QString>& displayName);
// The field likewise: the manager's name with the unit's name beside it.
QString fieldLabel(const FieldHead& head);

} // namespace kv::office
