#pragma once
// The units a user may see: every unit, or only some (a dealer's customer
// sees only their own). Every query of units, fields, positions, reports or
// routes that a user asks for is filtered by it: in SQL with scopeCondition,
// or row by row with sees().
#include <QString>
#include <QStringList>

#include <cstdint>
#include <set>

namespace kv::office {

struct UnitScope {
    bool all = true;
    std::set<std::int64_t> units; // when not all

    bool sees(std::int64_t unit) const { return all || units.count(unit) > 0; }
};

// A condition of SQL that holds for the rows whose unit id column (e.g.
// "u.id", "f.unit_id") is in the scope: "1 = 1", "u.id IN (3, 7)" or, for
// no unit at all, "1 = 0". The ids are numbers written by this function, so
// the condition can be put into a statement as it is.
inline QString scopeCondition(const UnitScope& scope, const QString& column)
{
    if (scope.all)
        return QStringLiteral("1 = 1");
    if (scope.units.empty())
        return QStringLiteral("1 = 0");
    QStringList ids;
    for (const std::int64_t id : scope.units)
        ids << QString::number(id);
    return column + QStringLiteral(" IN (") + ids.join(QStringLiteral(", ")) + QLatin1Char(')');
}

} // namespace kv::office
