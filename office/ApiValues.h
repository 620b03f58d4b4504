#pragma once
// Values as every answer of the API writes them: times in ISO 8601 UTC (null
// when unknown), areas in m² and in ha.
#include "Json.h"

#include <QDateTime>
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

inline void writeArea(Json& j, double m2)
{
    j.key("area_m2").value(m2);
    j.key("area_ha").value(m2 / 10000.0);
}

} // namespace kv::office
