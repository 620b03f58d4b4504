/*
 * Writes the display names a manager gives to units and fields, each in one transaction. It
 * reports whether a row with that id exists.
 */
#include "office/store/DisplayNames.h"

#include <QSqlQuery>

namespace kv::office {

DisplayNames::DisplayNames(Database& db)
    : db_(db)
{
}

bool DisplayNames::setUnit(std::int64_t unitId, const std::optional<QString>& name)
{
    return set(QStringLiteral("units"), unitId, name);
}

bool DisplayNames::setField(std::int64_t fieldId, const std::optional<QString>& name)
{
    return set(QStringLiteral("fields"), fieldId, name);
}

bool DisplayNames::set(const QString& table, std::int64_t id, const std::optional<QString>& name)
{
    bool found = false;
    // A nullopt name is bound as a NULL typed as a string, which clears the column.
    db_.transaction([&](QSqlDatabase& tx) {
        // table is one of the two above, never a caller's text.
        const QSqlQuery q = exec(tx, QStringLiteral("UPDATE %1 SET display_name = ? WHERE id = ?").arg(table),
                                 {name ? QVariant(*name) : QVariant(QMetaType(QMetaType::QString)), qint64(id)});
        // Rows matched by the WHERE are counted, so a name equal to the stored one still gives
        // true; only a missing id gives false.
        found = q.numRowsAffected() > 0;
    });
    return found;
}

} // namespace kv::office
