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

// A text the manager may have given, or null.
inline void writeOptional(Json& j, const std::optional<QString>& text)
{
    if (text)
        j.value(*text);
    else
        j.null();
}

// A field's number, name (the unit's and the manager's), start and end (as
// the unit sent them and as read), and upload time.
inline void writeFieldHead(Json& j, const FieldHead& head)
{
    j.key("number").value(head.number);
    j.key("name").value(head.name);
    j.key("display_name");
    writeOptional(j, head.displayName);
    j.key("date_begin").value(head.dateBegin);
    j.key("date_end").value(head.dateEnd);
    j.key("began_at");
    writeTime(j, head.beganAt);
    j.key("ended_at");
    writeTime(j, head.endedAt);
    j.key("uploaded");
    writeTime(j, head.uploaded);
}

// A unit as the answers name it: its id, its own identification and the
// manager's name for it.
inline void writeUnitRef(Json& j, std::int64_t id, const QString& val, const QString& num, const std::optional<QString>& displayName)
{
    j.beginObject();
    j.key("id").value((long long)id);
    j.key("val").value(val);
    j.key("num").value(num);
    j.key("display_name");
    writeOptional(j, displayName);
    j.endObject();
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
