/*
 * Builds the live map's JSON in one pass. First come the fields uploaded since the zone's midnight
 * that workedOn accepts; then each unit's latest report, with its age, its state and the field the
 * locator puts it in. Fields met along the way are kept by id, so a field already listed, or
 * already read for an earlier unit, is not read again.
 */
#include "office/drawings/LiveView.h"

#include "office/drawings/ApiValues.h"


#include <map>

namespace kv::office {
namespace {

void unitId(Json& j, std::int64_t id, const QString& val, const QString& num)
{
    j.beginObject();
    j.key("id").value(qint64(id));
    j.key("val").value(val);
    j.key("num").value(num);
    j.endObject();
}

// Worked today: uploaded today, and, where the unit's end date reads, ended today
// (a morning's upload of yesterday's work is not today's).
// A field uploaded today counts unless its end, as read when it came, lies
// on another day of the farm's calendar.
bool workedOn(const FieldInfo& f, const QDate& today, const QTimeZone& zone)
{
    // No end date was read, so the upload today is enough.
    if (!f.head.endedAt)
        return true;
    return QDateTime::fromMSecsSinceEpoch(*f.head.endedAt, zone).date() == today;
}

} // namespace

UnitState unitState(std::int64_t ageMs)
{
    // With limits of 10 s and 5 min, an age of 9 999 ms is reporting, 12 000 ms is late, and 300
    // 000 ms is already silent, as each bound is exclusive.
    if (ageMs < kLateMs)
        return UnitState::Reporting;
    return ageMs < kSilentMs ? UnitState::Late : UnitState::Silent;
}

const char* stateName(UnitState state)
{
    switch (state) {
    case UnitState::Reporting:
        return "reporting";
    case UnitState::Late:
        return "late";
    case UnitState::Silent:
        // Silent, and any value outside the enum, fall through to the same name.
        break;
    }
    return "silent";
}

std::string liveView(UnitQueries& units, FieldQueries& fields, FieldLocator& locator, std::int64_t nowMs, const QTimeZone& zone)
{
    const QDate today = QDateTime::fromMSecsSinceEpoch(nowMs, zone).date();
    // The start of today in the farm's zone, in ms; uploadedSince reads from it on.
    const std::int64_t midnight = today.startOfDay(zone).toMSecsSinceEpoch();

    std::map<std::int64_t, FieldInfo> known;
    Json j;
    j.beginObject();
    j.key("now");
    writeTime(j, nowMs);
    j.key("late_after_ms").value(qint64(kLateMs));
    j.key("silent_after_ms").value(qint64(kSilentMs));
    j.key("fields_today").beginArray();
    for (FieldInfo& f : fields.uploadedSince(midnight)) {
        if (!workedOn(f, today, zone))
            continue;
        j.beginObject();
        j.key("id").value(qint64(f.head.id));
        writeFieldHead(j, f.head);
        j.key("unit");
        unitId(j, f.unitId, f.val, f.num);
        j.endObject();
        known.emplace(f.head.id, std::move(f));
    }
    j.endArray();

    j.key("units").beginArray();
    for (const UnitRow& u : units.latestPositions(0)) {
        const PositionRow& p = *u.lastReport;
        // A report received after nowMs counts as age 0 rather than as a negative age.
        const std::int64_t age = std::max<std::int64_t>(0, nowMs - p.received);
        j.beginObject();
        j.key("unit");
        unitId(j, u.id, u.val, u.num);
        j.key("state").value(stateName(unitState(age)));
        j.key("age_ms").value(qint64(age));
        j.key("position");
        writePosition(j, p);
        j.key("field");
        if (const auto id = locator.fieldAt(p.lat, p.lon)) {
            auto it = known.find(*id);
            // A field not worked today is read once from the store and kept for the units that
            // follow.
            if (it == known.end()) {
                if (auto f = fields.field(*id))
                    it = known.emplace(*id, std::move(*f)).first;
            }
            if (it != known.end()) {
                j.beginObject();
                j.key("id").value(qint64(*id));
                j.key("name").value(it->second.head.name);
                j.key("number").value(it->second.head.number);
                j.endObject();
            } else {
                // The locator found a boundary, but the store gave no field for its id; this is
                // written as null, like a unit outside every field.
                j.null();
            }
        } else {
            j.null();
        }
        j.endObject();
    }
    j.endArray();
    j.endObject();
    return j.take();
}

} // namespace kv::office
