#include "office/store/Database.h"

#include "office/store/PgDirect.h"
#include "office/store/Schema.h"

#include <QDateTime>
#include <QSqlError>
#include <QThread>
#include <QUrl>
#include <QUuid>

#include <atomic>
#include <chrono>
#include <thread>
#include <map>
#include <condition_variable>
#include <vector>

namespace kv::office {

DbConfig parsePostgresUrl(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != u"postgresql" && url.scheme() != u"postgres"))
        throw std::invalid_argument("expected postgresql://[user[:password]@]host[:port]/dbname");
    DbConfig c;
    c.dialect = Dialect::Postgres;
    c.host = url.host();
    c.port = url.port(5432);
    c.name = url.path().mid(1);
    c.user = url.userName();
    c.password = url.password();
    if (c.name.isEmpty())
        throw std::invalid_argument("the address names no database");
    return c;
}

QString describe(const DbConfig& c)
{
    if (c.dialect == Dialect::Sqlite)
        return QStringLiteral("SQLite %1").arg(c.sqlitePath);
    return QStringLiteral("PostgreSQL %1%2:%3/%4")
        .arg(c.user.isEmpty() ? QString() : c.user + QLatin1Char('@'), c.host.isEmpty() ? QStringLiteral("(socket)") : c.host)
        .arg(c.port)
        .arg(c.name);
}

namespace {
std::atomic<int> databases{0};
std::mutex namesLock;
std::vector<QString> openNames; // every connection opened, closed with the Database
} // namespace

Database::Database(DbConfig config)
    : config_(std::move(config))
    , prefix_(QStringLiteral("office-%1-").arg(++databases))
{
}

Database::~Database()
{
    std::lock_guard lock(namesLock);
    for (auto it = openNames.begin(); it != openNames.end();) {
        if (it->startsWith(prefix_)) {
            QSqlDatabase::removeDatabase(*it);
            it = openNames.erase(it);
        } else {
            ++it;
        }
    }
}

namespace {

// A new database file goes to WAL once. SQLite does not wait where waiting
// could deadlock, and a switch of the journal is such a place: servers
// opening a new file at the same moment find it busy and try again, for as
// long as they wait for a busy database elsewhere.
void toWal(QSqlDatabase& db)
{
    constexpr auto kRetry = std::chrono::milliseconds(10);
    constexpr int kTries = 3000; // 30 s, the busy time-out
    for (int i = 1;; ++i) {
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
            return;
        const QString code = q.lastError().nativeErrorCode();
        const bool busy = code == u"5" || code == u"6"; // SQLITE_BUSY, SQLITE_LOCKED
        if (!busy || i == kTries)
            throw DbError("SQL: " + q.lastError().text().toStdString() + " in PRAGMA journal_mode=WAL");
        std::this_thread::sleep_for(kRetry);
    }
}

} // namespace

QSqlDatabase Database::connection()
{
    // Named by a number each thread draws once, not by its id: the system
    // gives a new thread the id of one that has ended, whose connection Qt
    // refuses to hand to another thread.
    static std::atomic<quint64> threads{0};
    thread_local const quint64 thread = ++threads;
    const QString name = prefix_ + QString::number(thread);
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen())
            return db;
        if (db.open())
            return db;
        throw DbError("database: " + db.lastError().text().toStdString());
    }
    QSqlDatabase db;
    if (config_.dialect == Dialect::Sqlite) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(config_.sqlitePath);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000"));
    } else {
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(config_.host);
        db.setPort(config_.port);
        db.setDatabaseName(config_.name);
        db.setUserName(config_.user);
        if (!config_.password.isEmpty())
            db.setPassword(config_.password);
        db.setConnectOptions(QStringLiteral("connect_timeout=10;application_name=kvOffice"));
    }
    {
        std::lock_guard lock(namesLock);
        openNames.push_back(name);
    }
    if (!db.open())
        throw DbError("cannot open the database (" + describe(config_).toStdString() + "): " + db.lastError().text().toStdString());
    if (config_.dialect == Dialect::Sqlite) {
        // WAL: readers never wait for the writer. FULL: a request answered
        // is on the disk, whatever stops the machine after it.
        toWal(db);
        exec(db, QStringLiteral("PRAGMA synchronous=FULL"));
        exec(db, QStringLiteral("PRAGMA foreign_keys=ON"));
    }
    return db;
}

void Database::transaction(const std::function<void(QSqlDatabase&)>& f)
{
    std::unique_lock<std::mutex> lock;
    if (config_.dialect == Dialect::Sqlite)
        lock = std::unique_lock(writeLock_);
    QSqlDatabase db = connection();
    if (!db.transaction())
        throw DbError("cannot begin a transaction: " + db.lastError().text().toStdString());
    try {
        f(db);
    } catch (...) {
        db.rollback();
        throw;
    }
    if (!db.commit()) {
        const std::string why = db.lastError().text().toStdString();
        db.rollback();
        throw DbError("cannot commit: " + why);
    }
}

struct Database::GroupJob {
    std::function<void(QSqlDatabase&)> work;
    std::exception_ptr error;
    bool done = false;
    std::condition_variable finished;
};

void Database::groupTransaction(std::function<void(QSqlDatabase&)> f)
{
    // PostgreSQL already flushes the commits of its connections together and
    // runs them side by side; funnelling them through one connection would
    // only serialise them.
    if (config_.dialect == Dialect::Postgres)
        return transaction(f);
    constexpr std::size_t kMaxGroup = 1000; // requests in one transaction
    auto job = std::make_shared<GroupJob>();
    job->work = std::move(f);
    std::unique_lock lock(groupLock_);
    groupQueue_.push_back(job);
    // Wait until a leader has committed this job, or lead the next group.
    while (!job->done) {
        if (groupLeader_) {
            job->finished.wait(lock);
            continue;
        }
        groupLeader_ = true;
        std::vector<std::shared_ptr<GroupJob>> group;
        while (!groupQueue_.empty() && group.size() < kMaxGroup) {
            group.push_back(std::move(groupQueue_.front()));
            groupQueue_.pop_front();
        }
        lock.unlock();
        std::exception_ptr commitError;
        try {
            transaction([&](QSqlDatabase& tx) {
                for (const auto& j : group) {
                    exec(tx, QStringLiteral("SAVEPOINT office_request"));
                    try {
                        j->work(tx);
                        exec(tx, QStringLiteral("RELEASE SAVEPOINT office_request"));
                    } catch (...) {
                        j->error = std::current_exception();
                        exec(tx, QStringLiteral("ROLLBACK TO SAVEPOINT office_request"));
                        exec(tx, QStringLiteral("RELEASE SAVEPOINT office_request"));
                    }
                }
            });
        } catch (...) {
            commitError = std::current_exception();
        }
        lock.lock();
        for (const auto& j : group) {
            if (commitError)
                j->error = commitError;
            j->done = true;
            j->finished.notify_all();
        }
        groupLeader_ = false;
        // Hand the lead to a waiting job, if any.
        if (!groupQueue_.empty())
            groupQueue_.front()->finished.notify_all();
    }
    if (job->error)
        std::rethrow_exception(job->error);
}

void Database::schemaTransaction(const std::function<void(QSqlDatabase&)>& f)
{
    std::unique_lock<std::mutex> lock;
    if (config_.dialect == Dialect::Sqlite)
        lock = std::unique_lock(writeLock_);
    QSqlDatabase db = connection();
    if (config_.dialect == Dialect::Sqlite) {
        // IMMEDIATE takes the database's write lock at the start (waiting
        // for another server's step to end), so what is read in here stays
        // true until the commit.
        exec(db, QStringLiteral("BEGIN IMMEDIATE"));
        try {
            f(db);
            exec(db, QStringLiteral("COMMIT"));
        } catch (...) {
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            throw;
        }
        return;
    }
    transaction([&](QSqlDatabase& tx) {
        // Held until the commit; another server's steps wait for it here.
        exec(tx, QStringLiteral("SELECT pg_advisory_xact_lock(?)"), {qint64(kSchemaLockKey)});
        f(tx);
    });
}

Database::Migration Database::migrate()
{
    const auto& steps = schemaSteps();
    Migration m;
    m.found = -1;
    for (bool done = false; !done;) {
        // One step at a time, each under the lock, with the version read
        // again under it: of two servers starting together, one makes each
        // step and the other finds it made.
        schemaTransaction([&](QSqlDatabase& tx) {
            if (m.found < 0)
                exec(tx, QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"));
            const QVariant stored = scalar(tx, QStringLiteral("SELECT version FROM schema_version"));
            if (!stored.isValid())
                exec(tx, QStringLiteral("INSERT INTO schema_version (version) VALUES (0)"));
            const int v = stored.isValid() ? stored.toInt() : 0;
            if (m.found < 0)
                m.found = v;
            if (v > int(steps.size()))
                throw DbError("the database was made by a newer kvOffice (schema " + std::to_string(v) + ")");
            if (v == int(steps.size())) {
                done = true;
                return;
            }
            for (const QString& statement : steps[std::size_t(v)])
                exec(tx, dialectSql(statement, config_.dialect));
            exec(tx, QStringLiteral("UPDATE schema_version SET version = ?"), {v + 1});
            ++m.applied;
        });
    }
    return m;
}

QSqlQuery exec(QSqlDatabase& db, const QString& sql, std::initializer_list<QVariant> values)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // PostgreSQL prepares only queries and changes of rows, not schema statements.
    if (values.size() == 0) {
        if (!q.exec(sql))
            throw DbError("SQL: " + q.lastError().text().toStdString() + " in " + sql.left(200).toStdString());
        return q;
    }
    if (!q.prepare(sql))
        throw DbError("SQL prepare: " + q.lastError().text().toStdString() + " in " + sql.toStdString());
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        throw DbError("SQL: " + q.lastError().text().toStdString() + " in " + sql.left(200).toStdString());
    return q;
}

QVariant execKept(QSqlDatabase& db, const QString& sql, std::initializer_list<QVariant> values)
{
    // Per thread, so per connection: each thread has its own.
    thread_local std::map<std::pair<QString, QString>, QSqlQuery> kept;
    auto it = kept.find({db.connectionName(), sql});
    if (it == kept.end()) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.prepare(sql))
            throw DbError("SQL prepare: " + q.lastError().text().toStdString() + " in " + sql.toStdString());
        it = kept.emplace(std::make_pair(db.connectionName(), sql), std::move(q)).first;
    }
    QSqlQuery& q = it->second;
    int i = 0;
    for (const QVariant& v : values)
        q.bindValue(i++, v);
    if (!q.exec()) {
        const std::string why = q.lastError().text().toStdString();
        kept.erase(it); // prepared again next time, on a connection that may have been reopened
        throw DbError("SQL: " + why + " in " + sql.left(200).toStdString());
    }
    QVariant first = q.isSelect() && q.next() ? q.value(0) : QVariant();
    q.finish();
    return first;
}

namespace {

pg::Value pgValue(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::QByteArray:
        return v.isNull() ? pg::null(17) : pg::bytea(v.toByteArray());
    case QMetaType::Int:
        return v.isNull() ? pg::null(23) : pg::int4(v.toInt());
    case QMetaType::LongLong:
        return v.isNull() ? pg::null(20) : pg::int8(v.toLongLong());
    case QMetaType::Double:
        return v.isNull() ? pg::null(701) : pg::float8(v.toDouble());
    case QMetaType::QString:
        return v.isNull() ? pg::null(25) : pg::text(v.toString());
    }
    throw DbError(std::string("no PostgreSQL type for a value of ") + v.typeName());
}

} // namespace

void execBulk(QSqlDatabase& db, const QString& sql, std::initializer_list<QVariant> values)
{
    if (!pg::available(db)) {
        exec(db, sql, values);
        return;
    }
    // ? to $1, $2, ...: the statements here hold no ? of their own.
    QByteArray numbered;
    int n = 0;
    for (const char c : sql.toUtf8()) {
        if (c == '?')
            numbered += '$' + QByteArray::number(++n);
        else
            numbered += c;
    }
    std::vector<pg::Value> converted;
    for (const QVariant& v : values)
        converted.push_back(pgValue(v));
    pg::exec(db, numbered.constData(), converted);
}

std::int64_t nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

QVariant scalar(QSqlDatabase& db, const QString& sql, std::initializer_list<QVariant> values)
{
    QSqlQuery q = exec(db, sql, values);
    return q.next() ? q.value(0) : QVariant();
}

} // namespace kv::office
