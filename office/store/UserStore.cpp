/*
 * Keeps users and their sessions through Database: writes run inside db_.transaction and reads on
 * a plain connection. A session is found only by the hash of its token, and only while its expiry
 * is later than the now the caller passes. setPasswordHash, openSession and closeSession are the
 * places where sessions are removed.
 */
#include "office/store/UserStore.h"

#include "office/store/Columns.h"

namespace kv::office {

UserStore::UserStore(Database& db)
    : db_(db)
{
}

void UserStore::setPasswordHash(const QString& name, const QString& hash)
{
    // Both steps share one transaction, so the new hash and the removal of that user's sessions
    // land together, and every token issued before the change stops working.
    db_.transaction([&](QSqlDatabase& tx) {
        const QVariant id = scalar(tx, QStringLiteral("SELECT id FROM users WHERE name = ?"), {name});
        if (id.isValid()) {
            exec(tx, QStringLiteral("UPDATE users SET password_hash = ? WHERE id = ?"), {hash, id});
            exec(tx, QStringLiteral("DELETE FROM sessions WHERE user_id = ?"), {id});
        } else {
            // A new user gets the time of this call as created.
            exec(tx, QStringLiteral("INSERT INTO users (name, password_hash, created) VALUES (?, ?, ?)"),
                 {name, hash, qint64(nowMs())});
        }
    });
}

std::optional<StoredUser> UserStore::user(const QString& name)
{
    QSqlDatabase db = db_.connection();
    QSqlQuery q = exec(db, QStringLiteral("SELECT id, password_hash FROM users WHERE name = ?"), {name});
    if (!q.next())
        return std::nullopt;
    const Columns c(q);
    return StoredUser{q.value(c("id")).toLongLong(), q.value(c("password_hash")).toString()};
}

void UserStore::openSession(const QString& tokenHash, std::int64_t user, std::int64_t now, std::int64_t expires)
{
    db_.transaction([&](QSqlDatabase& tx) {
        // Only sessions with expires strictly before now are purged on each opening. One ending
        // exactly at now stays in the table, but sessionUser already rejects it, since it needs
        // expires > now.
        exec(tx, QStringLiteral("DELETE FROM sessions WHERE expires < ?"), {qint64(now)});
        exec(tx, QStringLiteral("INSERT INTO sessions (token_hash, user_id, created, expires) VALUES (?, ?, ?, ?)"),
             {tokenHash, qint64(user), qint64(now), qint64(expires)});
    });
}

std::optional<QString> UserStore::sessionUser(const QString& tokenHash, std::int64_t now)
{
    QSqlDatabase db = db_.connection();
    const QVariant name = scalar(db,
                                 QStringLiteral("SELECT u.name FROM sessions s JOIN users u ON u.id = s.user_id"
                                                " WHERE s.token_hash = ? AND s.expires > ?"),
                                 {tokenHash, qint64(now)});
    // No row: an unknown token, an expired session, or a session whose user row no longer matches.
    if (!name.isValid())
        return std::nullopt;
    return name.toString();
}

void UserStore::closeSession(const QString& tokenHash)
{
    // An unknown token deletes nothing and is not treated as an error.
    db_.transaction([&](QSqlDatabase& tx) { exec(tx, QStringLiteral("DELETE FROM sessions WHERE token_hash = ?"), {tokenHash}); });
}

} // namespace kv::office
