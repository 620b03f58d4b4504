#include "office/store/UserStore.h"

#include "office/store/Columns.h"

namespace kv::office {
namespace {

const QString kUserColumns = QStringLiteral("u.id AS id, u.name AS name, u.password_hash AS password_hash, u.role AS role,"
                                            " u.all_units AS all_units, u.created AS created");

// The users of a query over kUserColumns, each with its units.
std::vector<StoredUser> readUsers(QSqlDatabase& db, QSqlQuery& q)
{
    std::vector<StoredUser> out;
    const Columns c(q);
    const int id = c("id"), name = c("name"), hash = c("password_hash"), role = c("role"), all = c("all_units"),
              created = c("created");
    while (q.next()) {
        StoredUser u;
        u.id = q.value(id).toLongLong();
        u.name = q.value(name).toString();
        u.passwordHash = q.value(hash).toString();
        u.role = q.value(role).toString();
        u.units.all = q.value(all).toInt() != 0;
        u.created = q.value(created).toLongLong();
        out.push_back(std::move(u));
    }
    q.finish();
    for (StoredUser& u : out) {
        if (u.units.all)
            continue;
        QSqlQuery units = exec(db, QStringLiteral("SELECT unit_id FROM user_units WHERE user_id = ?"), {qint64(u.id)});
        while (units.next())
            u.units.units.insert(units.value(0).toLongLong());
    }
    return out;
}

void keepAnAdmin(QSqlDatabase& tx)
{
    if (scalar(tx, QStringLiteral("SELECT COUNT(*) FROM users WHERE role = 'admin'")).toLongLong() == 0)
        throw LastAdminError();
}

void writeUnits(QSqlDatabase& tx, std::int64_t user, const UnitScope& units)
{
    exec(tx, QStringLiteral("UPDATE users SET all_units = ? WHERE id = ?"), {units.all ? 1 : 0, qint64(user)});
    exec(tx, QStringLiteral("DELETE FROM user_units WHERE user_id = ?"), {qint64(user)});
    if (units.all)
        return;
    // Only units there are.
    for (const std::int64_t unit : units.units)
        exec(tx, QStringLiteral("INSERT INTO user_units (user_id, unit_id) SELECT ?, id FROM units WHERE id = ?"),
             {qint64(user), qint64(unit)});
}

} // namespace

UserStore::UserStore(Database& db)
    : db_(db)
{
}

void UserStore::setPasswordHash(const QString& name, const QString& hash, const std::optional<QString>& role)
{
    db_.transaction([&](QSqlDatabase& tx) {
        const QVariant id = scalar(tx, QStringLiteral("SELECT id FROM users WHERE name = ?"), {name});
        if (id.isValid()) {
            exec(tx, QStringLiteral("UPDATE users SET password_hash = ? WHERE id = ?"), {hash, id});
            exec(tx, QStringLiteral("DELETE FROM sessions WHERE user_id = ?"), {id});
            if (role) {
                exec(tx, QStringLiteral("UPDATE users SET role = ? WHERE id = ?"), {*role, id});
                keepAnAdmin(tx);
            }
        } else {
            exec(tx, QStringLiteral("INSERT INTO users (name, password_hash, created, role, all_units) VALUES (?, ?, ?, ?, 1)"),
                 {name, hash, qint64(nowMs()), role.value_or(QStringLiteral("admin"))});
        }
    });
}

std::optional<std::int64_t> UserStore::addUser(const QString& name, const QString& hash, const QString& role, const UnitScope& units)
{
    std::optional<std::int64_t> id;
    db_.transaction([&](QSqlDatabase& tx) {
        const QVariant added = scalar(tx,
                                      QStringLiteral("INSERT INTO users (name, password_hash, created, role, all_units)"
                                                     " VALUES (?, ?, ?, ?, 1) ON CONFLICT (name) DO NOTHING RETURNING id"),
                                      {name, hash, qint64(nowMs()), role});
        if (!added.isValid())
            return;
        id = added.toLongLong();
        writeUnits(tx, *id, units);
    });
    return id;
}

std::optional<StoredUser> UserStore::user(const QString& name)
{
    QSqlDatabase db = db_.connection();
    QSqlQuery q = exec(db, QStringLiteral("SELECT %1 FROM users u WHERE u.name = ?").arg(kUserColumns), {name});
    std::vector<StoredUser> found = readUsers(db, q);
    return found.empty() ? std::nullopt : std::optional(std::move(found.front()));
}

std::optional<StoredUser> UserStore::user(std::int64_t id)
{
    QSqlDatabase db = db_.connection();
    QSqlQuery q = exec(db, QStringLiteral("SELECT %1 FROM users u WHERE u.id = ?").arg(kUserColumns), {qint64(id)});
    std::vector<StoredUser> found = readUsers(db, q);
    return found.empty() ? std::nullopt : std::optional(std::move(found.front()));
}

std::vector<StoredUser> UserStore::users()
{
    QSqlDatabase db = db_.connection();
    QSqlQuery q = exec(db, QStringLiteral("SELECT %1 FROM users u ORDER BY u.name").arg(kUserColumns));
    return readUsers(db, q);
}

bool UserStore::setPasswordHash(std::int64_t id, const QString& hash)
{
    bool found = false;
    db_.transaction([&](QSqlDatabase& tx) {
        found = exec(tx, QStringLiteral("UPDATE users SET password_hash = ? WHERE id = ?"), {hash, qint64(id)}).numRowsAffected() > 0;
        exec(tx, QStringLiteral("DELETE FROM sessions WHERE user_id = ?"), {qint64(id)});
    });
    return found;
}

bool UserStore::setRole(std::int64_t id, const QString& role)
{
    bool found = false;
    db_.transaction([&](QSqlDatabase& tx) {
        found = exec(tx, QStringLiteral("UPDATE users SET role = ? WHERE id = ?"), {role, qint64(id)}).numRowsAffected() > 0;
        keepAnAdmin(tx);
    });
    return found;
}

bool UserStore::setUnits(std::int64_t id, const UnitScope& units)
{
    bool found = false;
    db_.transaction([&](QSqlDatabase& tx) {
        found = scalar(tx, QStringLiteral("SELECT id FROM users WHERE id = ?"), {qint64(id)}).isValid();
        if (found)
            writeUnits(tx, id, units);
    });
    return found;
}

bool UserStore::removeUser(std::int64_t id)
{
    bool found = false;
    db_.transaction([&](QSqlDatabase& tx) {
        exec(tx, QStringLiteral("DELETE FROM sessions WHERE user_id = ?"), {qint64(id)});
        exec(tx, QStringLiteral("DELETE FROM user_units WHERE user_id = ?"), {qint64(id)});
        exec(tx, QStringLiteral("DELETE FROM login_devices WHERE user_id = ?"), {qint64(id)});
        found = exec(tx, QStringLiteral("DELETE FROM users WHERE id = ?"), {qint64(id)}).numRowsAffected() > 0;
        keepAnAdmin(tx);
    });
    return found;
}

void UserStore::openSession(const QString& tokenHash, std::int64_t user, std::int64_t now, std::int64_t expires,
                            const QString& address, const QString& agent)
{
    db_.transaction([&](QSqlDatabase& tx) {
        exec(tx, QStringLiteral("DELETE FROM sessions WHERE expires < ?"), {qint64(now)});
        exec(tx,
             QStringLiteral("INSERT INTO sessions (token_hash, user_id, created, expires, address, agent) VALUES (?, ?, ?, ?, ?, ?)"),
             {tokenHash, qint64(user), qint64(now), qint64(expires), address, agent});
    });
}

std::optional<StoredUser> UserStore::sessionUser(const QString& tokenHash, std::int64_t now)
{
    QSqlDatabase db = db_.connection();
    QSqlQuery q = exec(db,
                       QStringLiteral("SELECT %1 FROM sessions s JOIN users u ON u.id = s.user_id"
                                      " WHERE s.token_hash = ? AND s.expires > ?")
                           .arg(kUserColumns),
                       {tokenHash, qint64(now)});
    std::vector<StoredUser> found = readUsers(db, q);
    return found.empty() ? std::nullopt : std::optional(std::move(found.front()));
}

std::vector<StoredSession> UserStore::sessions(std::int64_t now, std::optional<std::int64_t> user)
{
    QSqlDatabase db = db_.connection();
    const QString sql = QStringLiteral("SELECT s.token_hash AS token_hash, s.user_id AS user_id, u.name AS name, s.created AS created,"
                                       " s.expires AS expires, s.address AS address, s.agent AS agent FROM sessions s"
                                       " JOIN users u ON u.id = s.user_id WHERE s.expires > ?%1 ORDER BY s.created DESC")
                            .arg(user ? QStringLiteral(" AND s.user_id = ?") : QString());
    QSqlQuery q = user ? exec(db, sql, {qint64(now), qint64(*user)}) : exec(db, sql, {qint64(now)});
    const Columns c(q);
    const int hash = c("token_hash"), id = c("user_id"), name = c("name"), created = c("created"), expires = c("expires"),
              address = c("address"), agent = c("agent");
    std::vector<StoredSession> out;
    while (q.next())
        out.push_back({q.value(hash).toString(), q.value(id).toLongLong(), q.value(name).toString(), q.value(created).toLongLong(),
                       q.value(expires).toLongLong(), q.value(address).toString(), q.value(agent).toString()});
    return out;
}

bool UserStore::closeSession(const QString& tokenHash, std::optional<std::int64_t> user)
{
    bool closed = false;
    db_.transaction([&](QSqlDatabase& tx) {
        QSqlQuery q = user ? exec(tx, QStringLiteral("DELETE FROM sessions WHERE token_hash = ? AND user_id = ?"), {tokenHash, qint64(*user)})
                           : exec(tx, QStringLiteral("DELETE FROM sessions WHERE token_hash = ?"), {tokenHash});
        closed = q.numRowsAffected() > 0;
    });
    return closed;
}

void UserStore::trustDevice(const QString& tokenHash, std::int64_t user, std::int64_t now)
{
    db_.transaction([&](QSqlDatabase& tx) {
        exec(tx,
             QStringLiteral("INSERT INTO login_devices (token_hash, user_id, created) VALUES (?, ?, ?)"
                            " ON CONFLICT (token_hash) DO UPDATE SET user_id = excluded.user_id, created = excluded.created"),
             {tokenHash, qint64(user), qint64(now)});
    });
}

std::optional<QString> UserStore::deviceUser(const QString& tokenHash, std::int64_t since)
{
    QSqlDatabase db = db_.connection();
    const QVariant user = scalar(db,
                                 QStringLiteral("SELECT u.name FROM login_devices d JOIN users u ON u.id = d.user_id"
                                                " WHERE d.token_hash = ? AND d.created >= ?"),
                                 {tokenHash, qint64(since)});
    return user.isValid() ? std::optional(user.toString()) : std::nullopt;
}

} // namespace kv::office
