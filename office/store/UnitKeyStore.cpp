/*
 * Stores a unit's key hash on its units row and finds units by that hash, through Database's
 * transaction and connection helpers.
 */
#include "office/store/UnitKeyStore.h"

#include "office/store/Columns.h"

namespace kv::office {

UnitKeyStore::UnitKeyStore(Database& db)
    : db_(db)
{
}

// Upserts on (val, num). A new unit gets first_seen set to now. An existing unit keeps its id and
// first_seen but takes the new key_hash and key_set, so enrolling again replaces the key.
// RETURNING yields the id either way.
EnrolledUnit UnitKeyStore::enrol(const QString& val, const QString& num, const QString& keyHash)
{
    EnrolledUnit unit{0, val, num};
    db_.transaction([&](QSqlDatabase& tx) {
        const qint64 now = nowMs();
        unit.id = scalar(tx,
                         QStringLiteral("INSERT INTO units (val, num, first_seen, key_hash, key_set) VALUES (?, ?, ?, ?, ?)"
                                        " ON CONFLICT (val, num) DO UPDATE SET key_hash = excluded.key_hash,"
                                        " key_set = excluded.key_set RETURNING id"),
                         {val, num, now, keyHash, now})
                      .toLongLong();
    });
    return unit;
}

std::optional<EnrolledUnit> UnitKeyStore::unitOfKey(const QString& keyHash)
{
    QSqlDatabase db = db_.connection();
    QSqlQuery q = exec(db, QStringLiteral("SELECT id, val, num FROM units WHERE key_hash = ?"), {keyHash});
    // No row with this hash gives nullopt.
    if (!q.next())
        return std::nullopt;
    const Columns c(q);
    return EnrolledUnit{q.value(c("id")).toLongLong(), q.value(c("val")).toString(), q.value(c("num")).toString()};
}

bool UnitKeyStore::hasKey(const QString& val, const QString& num)
{
    QSqlDatabase db = db_.connection();
    // The id read here is unused: only whether scalar's result is valid decides the answer.
    return scalar(db, QStringLiteral("SELECT id FROM units WHERE val = ? AND num = ? AND key_hash IS NOT NULL"), {val, num}).isValid();
}

} // namespace kv::office
