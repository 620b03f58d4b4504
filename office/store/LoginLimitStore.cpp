/*
 * Counts login attempts per scope and subject in fixed windows, in the login_limits table.
 * reserve() counts every counter in one transaction. It refuses with a wait when a counter is over
 * its maximum, or when it is past slowAfter and the last allowed check was less than spacingMs
 * ago. takeBack() gives one attempt back, clear() forgets a subject, and purge() drops rows whose
 * window began before a given time.
 */
#include "office/store/LoginLimitStore.h"

#include "office/store/Columns.h"

#include <algorithm>

namespace kv::office {
namespace {

// Thrown inside the transaction to count nothing.
struct Refused {
    std::int64_t waitMs;
};

} // namespace

LoginLimitStore::LoginLimitStore(Database& db)
    : db_(db)
{
}

std::int64_t LoginLimitStore::reserve(const std::vector<LoginCounter>& counters, std::int64_t now, std::int64_t windowMs)
{
    // A row whose window began at or before this moment belongs to an expired window. For example,
    // with now 100000 and windowMs 60000, any start up to 40000 is expired.
    const qint64 windowEnded = now - windowMs;
    try {
        // A refusal throws out of the transaction, so the counts of every counter in this call are
        // rolled back. A DbError is not caught here and reaches the caller.
        db_.transaction([&](QSqlDatabase& tx) {
            for (const LoginCounter& c : counters) {
                // The row is locked from here to the commit (PostgreSQL), or
                // the database is (SQLite): attempts at the same moment wait
                // and then see this one counted.
                QSqlQuery q = exec(tx,
                                   QStringLiteral("INSERT INTO login_limits (scope, subject, window_start, attempts, last_check)"
                                                  " VALUES (?, ?, ?, 1, 0) ON CONFLICT (scope, subject) DO UPDATE SET"
                                                  " attempts = CASE WHEN login_limits.window_start <= ? THEN 1"
                                                  " ELSE login_limits.attempts + 1 END,"
                                                  " last_check = CASE WHEN login_limits.window_start <= ? THEN 0"
                                                  " ELSE login_limits.last_check END,"
                                                  " window_start = CASE WHEN login_limits.window_start <= ? THEN excluded.window_start"
                                                  " ELSE login_limits.window_start END"
                                                  " RETURNING attempts, window_start, last_check"),
                                   {c.scope, c.subject, qint64(now), windowEnded, windowEnded, windowEnded});
                if (!q.next())
                    throw DbError("a login counter was not counted");
                const Columns col(q);
                const int attempts = q.value(col("attempts")).toInt();
                const qint64 start = q.value(col("window_start")).toLongLong();
                const qint64 lastCheck = q.value(col("last_check")).toLongLong();
                // The result is read and the statement finished before another statement runs in
                // this transaction.
                q.finish();
                if (attempts > c.max)
                    throw Refused{std::max<std::int64_t>(1, start + windowMs - now)};
                if (c.slowAfter > 0 && attempts > c.slowAfter) {
                    // Past slowAfter, attempts must be spacingMs apart. Only an attempt that is
                    // let through moves last_check to now.
                    if (lastCheck > now - c.spacingMs)
                        throw Refused{std::max<std::int64_t>(1, lastCheck + c.spacingMs - now)};
                    exec(tx, QStringLiteral("UPDATE login_limits SET last_check = ? WHERE scope = ? AND subject = ?"),
                         {qint64(now), c.scope, c.subject});
                }
            }
        });
    } catch (const Refused& r) {
        return r.waitMs;
    }
    // 0 means every counter accepted the attempt.
    return 0;
}

void LoginLimitStore::takeBack(const LoginCounter& c)
{
    db_.transaction([&](QSqlDatabase& tx) {
        // The attempts > 0 condition keeps the count from going below zero.
        exec(tx, QStringLiteral("UPDATE login_limits SET attempts = attempts - 1 WHERE scope = ? AND subject = ? AND attempts > 0"),
             {c.scope, c.subject});
    });
}

void LoginLimitStore::clear(const LoginCounter& c)
{
    db_.transaction([&](QSqlDatabase& tx) {
        exec(tx, QStringLiteral("DELETE FROM login_limits WHERE scope = ? AND subject = ?"), {c.scope, c.subject});
    });
}

void LoginLimitStore::purge(std::int64_t before)
{
    db_.transaction([&](QSqlDatabase& tx) { exec(tx, QStringLiteral("DELETE FROM login_limits WHERE window_start < ?"), {qint64(before)}); });
}

} // namespace kv::office
