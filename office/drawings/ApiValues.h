#pragma once
// Values as every answer of the API writes them, the drawings' included:
// times in ISO 8601 UTC (null when unknown), areas in m² and in ha, a
// field's head.
#include "office/drawings/Json.h"
#include "office/store/FieldQueries.h"
#include "office/store/UnitQueries.h"

#include <QDateTime>

#include <cstdint>
#include <optional>

namespace kv::office {

// ms: milliseconds since 1970, or null.
inline void writeTime(Json& j, const std::optional<std::int64_t>& ms)
{
    if (!ms)
        j.null();
    else
        j.value(QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC).toString(Qt::ISODateWithMs));
}

// A field's number, name, start, end and upload time.
inline void writeFieldHead(Json& j, const FieldHead& head)
{
    j.key("number").value(head.number);
    j.key("name").value(head.name);
    j.key("date_begin").value(head.dateBegin);
    j.key("date_end").value(head.dateEnd);
    j.key("uploaded");
    writeTime(j, head.uploaded);
}

inline void writeArea(Json& j, double m2)
{
    j.key("area_m2").value(m2);
    j.key("area_ha").value(m2 / 10000.0);
}

// A stored position report.
inline void writePosition(Json& j, const PositionRow& p)
{
    j.beginObject();
    j.key("received");
    writeTime(j, p.received);
    j.key("lat").value(p.lat);
    j.key("lon").value(p.lon);
    j.key("fix_time");
    writeTime(j, p.fixTime);
    j.key("status").value(p.status);
    j.key("mode").value(p.mode);
    j.key("speed_kmh");
    p.speedKmh ? j.value(*p.speedKmh) : j.null();
    j.key("course_deg");
    p.courseDeg ? j.value(*p.courseDeg) : j.null();
    j.key("gps_sats").value(p.gpsSats);
    j.key("glonass_sats").value(p.glonassSats);
    j.endObject();
}

} // namespace kv::office
