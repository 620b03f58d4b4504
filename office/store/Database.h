#pragma once
// The office's database through Qt SQL: SQLite in the data folder by default,
// PostgreSQL for a fleet. One code path for both: the same statements, the
// same transactions; only the few column types that the two spell
// differently are filled in when the schema is created.
//
// Qt SQL connections belong to the thread that opened them, and the HTTP
// server answers on a pool of threads: every thread gets its own connection
// the first time it asks.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <initializer_list>
#include <mutex>
#include <stdexcept>

namespace kv::office {

enum class Dialect { Sqlite, Postgres };

struct DbConfig {
    Dialect dialect = Dialect::Sqlite;
    QString sqlitePath;  // the database file (SQLite)
    QString host;        // PostgreSQL server; empty: the local socket
    int port = 5432;
    QString name;        // database name
    QString user;
    QString password;    // empty: libpq finds it (PGPASSWORD, ~/.pgpass)
};

// postgresql://[user[:password]@]host[:port]/dbname. Throws std::invalid_argument.
DbConfig parsePostgresUrl(const QString& url);
// The address without its password, for messages and logs.
QString describe(const DbConfig& config);

class DbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Database {
public:
    explicit Database(DbConfig config);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    Dialect dialect() const { return config_.dialect; }

    // This thread's connection, opened on first use. Throws DbError.
    QSqlDatabase connection();

    // Runs f inside one transaction: committed when f returns, rolled back
    // when it throws (the exception goes on). SQLite takes one writer at a
    // time, so writes wait for each other here instead of failing busy.
    void transaction(const std::function<void(QSqlDatabase&)>& f);

    // Runs f in a transaction shared with the other requests waiting at the
    // same moment (group commit): one flush to the disk for all of them
    // instead of one each. (SQLite; PostgreSQL groups its flushes itself, so
    // there f gets a transaction of its own.) Each f runs inside its own savepoint, so a
    // request that fails leaves nothing and does not touch the others; the
    // call returns only once the transaction holding f is committed.
    // Throws what f threw, or DbError when the commit failed.
    void groupTransaction(std::function<void(QSqlDatabase&)> f);

    // Brings the schema to the newest version, one transaction per step,
    // each under a lock that other servers on the same database take too
    // (PostgreSQL: an advisory lock; SQLite: the write lock), so that every
    // step is made once. Throws DbError for a database of a newer kvOffice.
    struct Migration {
        int found = 0;   // the version found
        int applied = 0; // steps made here
    };
    Migration migrate();

    // The advisory lock of the schema steps (PostgreSQL).
    static constexpr std::int64_t kSchemaLockKey = 0x6b764f6666696365; // "kvOffice"

private:
    // f in a transaction that holds the schema lock.
    void schemaTransaction(const std::function<void(QSqlDatabase&)>& f);

    DbConfig config_;
    QString prefix_;        // of this database's connection names
    std::mutex writeLock_;  // SQLite only

    struct GroupJob;
    std::mutex groupLock_;
    std::deque<std::shared_ptr<GroupJob>> groupQueue_;
    bool groupLeader_ = false; // a thread is committing a group
};

// A prepared statement with positional values, executed; throws DbError
// with the driver's text when it fails.
QSqlQuery exec(QSqlDatabase& db, const QString& sql, std::initializer_list<QVariant> values = {});
// The same for the statements of the busy paths: prepared once per
// connection and kept, so PostgreSQL is asked to execute, not to prepare,
// execute and forget, every time. The statement is finished before the
// value is returned, so nothing stays open on the connection.
QVariant execKept(QSqlDatabase& db, const QString& sql, std::initializer_list<QVariant> values);

// exec() for statements that carry a field's coordinates: on PostgreSQL
// the values go apart from the SQL and in binary (Qt's driver would write
// megabytes of bytes into the statement as escaped text); on SQLite it is
// exec(). Nothing is read back.
void execBulk(QSqlDatabase& db, const QString& sql, std::initializer_list<QVariant> values);

// The first column of the first row, or an invalid QVariant without a row.
QVariant scalar(QSqlDatabase& db, const QString& sql, std::initializer_list<QVariant> values = {});

// The time the store writes into its rows: ms since 1970 UTC.
std::int64_t nowMs();

} // namespace kv::office
