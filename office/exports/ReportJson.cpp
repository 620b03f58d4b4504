/*
 * Serialises a WorkReport into the JSON the report page reads, using a streaming Json writer. The
 * output holds the period and its time zone, then an array of units, each with its unit reference,
 * its fields and its totals, then the totals of all units. Each helper here writes one part at the
 * writer's current position, so every key and begin/end call must stay paired in the order shown.
 */
#include "office/exports/ReportJson.h"

#include "office/drawings/ApiValues.h"

namespace kv::office {
namespace {

// The caller writes the key first; an empty value becomes JSON null, not zero.
void optionalNumber(Json& j, const std::optional<double>& v)
{
    if (v)
        j.value(*v);
    else
        j.null();
}

// An absent area is written as null. A present one is an object whose members writeArea fills from
// the square metres.
void area(Json& j, const char* key, const std::optional<double>& m2)
{
    j.key(key);
    if (!m2) {
        j.null();
        return;
    }
    j.beginObject();
    writeArea(j, *m2);
    j.endObject();
}

void totals(Json& j, const WorkTotals& t)
{
    j.key("totals").beginObject();
    j.key("fields").value(t.fields);
    area(j, "worked", t.workedM2);
    area(j, "measured", t.measuredM2);
    j.key("hours").value(t.hours);
    j.key("km_driven").value(t.kmDriven);
    j.key("km_sprayed").value(t.kmSprayed);
    j.endObject();
}

void field(Json& j, const FieldWork& f)
{
    j.beginObject();
    j.key("id").value(qint64(f.field.head.id));
    writeFieldHead(j, f.field.head);
    j.key("start");
    writeTime(j, f.startMs);
    j.key("end");
    writeTime(j, f.endMs);
    area(j, "worked", f.field.workedM2);
    area(j, "measured", f.measuredM2);
    j.key("hours");
    optionalNumber(j, f.hours);
    j.key("km_driven").value(f.kmDriven);
    j.key("km_sprayed");
    optionalNumber(j, f.kmSprayed);
    j.key("beyond_period").value(f.beyondPeriod);
    j.endObject();
}

} // namespace

std::string reportJson(const WorkReport& r)
{
    Json j;
    j.beginObject();
    j.key("from").value(r.period.from.toString(Qt::ISODate));
    j.key("to").value(r.period.to.toString(Qt::ISODate));
    // The zone's IANA id as text.
    j.key("time_zone").value(QString::fromUtf8(r.period.zone.id()));
    j.key("units").beginArray();
    for (const UnitWork& u : r.units) {
        j.beginObject();
        j.key("unit");
        writeUnitRef(j, u.id, u.val, u.num, u.displayName);
        j.key("fields").beginArray();
        for (const FieldWork& f : u.fields)
            field(j, f);
        j.endArray();
        totals(j, u.totals);
        j.endObject();
    }
    j.endArray();
    totals(j, r.totals);
    j.endObject();
    return j.take();
}

} // namespace kv::office
