#pragma once
// Values as every answer of the API writes them: times in ISO 8601 UTC (null
// when unknown), areas in m² and in ha, a field's head.
#include "Json.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QVariant>

namespace kv::office {

// ms: milliseconds since 1970, or null.
inline void writeTime(Json& j, const QVariant& ms)
{
    if (ms.isNull())
        j.null();
    else
        j.value(QDateTime::fromMSecsSinceEpoch(ms.toLongLong(), Qt::UTC).toString(Qt::ISODateWithMs));
}

// A field's number, name, start, end and upload time, from the columns
// number, name, date_begin, date_end, uploaded of q starting at column at.
inline void writeFieldHead(Json& j, const QSqlQuery& q, int at)
{
    j.key("number").value(q.value(at).toInt());
    j.key("name").value(q.value(at + 1).toString());
    j.key("date_begin").value(q.value(at + 2).toString());
    j.key("date_end").value(q.value(at + 3).toString());
    j.key("uploaded");
    writeTime(j, q.value(at + 4));
}

inline void writeArea(Json& j, double m2)
{
    j.key("area_m2").value(m2);
    j.key("area_ha").value(m2 / 10000.0);
}

} // namespace kv::office
