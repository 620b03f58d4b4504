/*
 * Turns kvOffice's command line into OfficeOptions and provides three entry points: store a web
 * user, give a unit a new key, or open the database and serve until a signal. Each entry point
 * opens the database through databaseOf, which creates the data folder and picks SQLite there
 * unless a PostgreSQL URL was given, and migrates the schema before any other use. Failures inside
 * an entry point are thrown as exceptions, logged with a kvOffice: prefix and turned into exit
 * code 1. While serving, the file-scope running pointer lets SIGINT and SIGTERM reach the server's
 * stop().
 */
#include "office/http/OfficeMain.h"

#include "office/auth/Accounts.h"
#include "office/auth/PasswordPrompt.h"
#include "office/auth/UnitKeys.h"
#include "office/http/OfficeLog.h"
#include "office/http/OfficeRoutes.h"
#include "office/store/PositionRetention.h"
#include "office/store/Schema.h"

#include <QDir>

#include <csignal>
#include <cstdio>
#include <thread>

namespace kv::office {
namespace {

// Reads a positive byte count with an optional K, M or G suffix in either case, each a power of
// 1024: " 16k" trims and uppercases to "16K", unit becomes 1024, the chop leaves "16", and the
// result is 16384. Zero, a bare suffix such as "M" (an empty number after the chop), or anything
// toULongLong rejects, such as "1.5M", yields nullopt.
std::optional<std::uint64_t> readSize(const QString& text)
{
    QString t = text.trimmed().toUpper();
    std::uint64_t unit = 1;
    if (t.endsWith(u'K'))
        unit = 1024;
    else if (t.endsWith(u'M'))
        unit = 1024 * 1024;
    else if (t.endsWith(u'G'))
        unit = 1024ull * 1024 * 1024;
    // Only a recognised suffix is removed; any other trailing letter stays and makes the number
    // fail to parse.
    if (unit != 1)
        t.chop(1);
    bool ok = false;
    const qulonglong n = t.toULongLong(&ok);
    if (!ok || n == 0)
        return std::nullopt;
    return std::uint64_t(n) * unit;
}

// Set by runOffice only between a successful bind and the return of run(), so the handler reaches
// a server only while it exists and serves.
OfficeServer* running = nullptr;

// Handler for SIGINT and SIGTERM; it does nothing but call stop(), which ConnectionLoop documents
// as callable from a signal handler.
void onSignal(int)
{
    if (running)
        running->stop();
}

} // namespace

QString usage()
{
    return QStringLiteral(
        "usage: kvOffice --listen HOST:PORT --data DIR [--db postgresql://USER@HOST:PORT/DB]\n"
        "                [--open-units] [--units FILE] [--max-upload BYTES] [--threads N]\n"
        "  --listen HOST:PORT  address to serve on (default 127.0.0.1:8080)\n"
        "  --data DIR          folder of the uploaded files and of the SQLite database\n"
        "  --db URL            PostgreSQL instead of SQLite (password: PGPASSWORD or ~/.pgpass)\n"
        "  --open-units        also take units that have no key (while their keys are given out);\n"
        "                      a unit that has a key must still send it\n"
        "  --units FILE        take only the units listed (one \"val num\" per line), keys or not\n"
        "  --max-upload BYTES  largest file a unit may upload (default 256M; K, M, G allowed)\n"
        "  --threads N         requests answered at once (default 16)\n"
        "  --keep-positions DAYS  remove position reports older than DAYS (at start and every\n"
        "                      hour), each unit's latest excepted (default: keep every report)\n"
        "  --tls-cert FILE     serve HTTPS with this certificate chain (PEM) ...\n"
        "  --tls-key FILE      ... and its key (PEM); both or neither\n"
        "  --max-header-bytes BYTES  a request's line and header lines together (default 32K); 431 beyond\n"
        "  --max-headers N     header lines of a request (default 64); 431 beyond\n"
        "  --request-timeout S a request's head and small body arrive within S seconds (default 30); 408 beyond\n"
        "  --min-upload-rate BYTES  an upload gets the request time and its length at this rate (default 16K a second)\n"
        "  --max-connections N connections open at once (default 4096); more wait in the kernel's queue\n"
        "  --max-uploads N     uploads on their way in at once (default 8); 503 beyond\n"
        "  --max-points N      points of one uploaded document (default 4000000); 422 beyond\n"
        "  --upload-quota BYTES  bytes a unit may upload a day (default 1G); 429 beyond\n"
        "  --max-new-units N   units seen for the first time in 24 hours, without --units (default 100); 403 beyond\n"
        "  --tiles URL         map tiles for the web page, e.g. https://tiles.example/{z}/{x}/{y}.png\n"
        "                      (default: none, a plain background with a scale bar)\n"
        "  --leaflet DIR       Leaflet's files (default /usr/share/javascript/leaflet)\n"
        "  --session-hours N   how long a login to the web page lasts (default 12)\n"
        "  --time-zone ZONE    the farm's time zone, e.g. Europe/Moscow: the units' dates and the\n"
        "                      reports' days are in it (default: the system's)\n"
        "  --add-user NAME     add a user of the web page (or set a new password) and end;\n"
        "                      the password is read from the terminal or standard input\n"
        "  --role ROLE         with --add-user: admin (the default for a new user), manager or viewer\n"
        "  --add-unit VAL NUM  give the unit a new key (its old one stops working), print the key\n"
        "                      on standard output and end; the unit's Settings.ini takes it as\n"
        "                      [Server] Key\n"
        "  --version           print the version and end\n"
        "  --help              print this help and end\n");
}

// Walks the arguments after the program name once, checking and storing each option as it comes;
// the first bad one ends the walk with its reason in error. Nullopt with error cleared means help
// was asked for, so a caller tells help from failure by whether error is empty. Apart from --help,
// -h and --open-units, every argument consumes the one after it as its value, and --add-unit takes
// a second one.
std::optional<OfficeOptions> parseOptions(const QStringList& args, QString& error)
{
    OfficeOptions o;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        // Advances i past the value it returns, so the for loop's ++i then lands on the next
        // option rather than on this value.
        const auto next = [&]() -> std::optional<QString> {
            if (i + 1 >= args.size())
                return std::nullopt;
            return args[++i];
        };
        std::optional<QString> v;
        if (a == u"--help" || a == u"-h") {
            error.clear();
            return std::nullopt;
        }
        if (a == u"--open-units") {
            o.openUnits = true;
            continue;
        }
        // An option missing its value at the end of the line fails here, before its name is
        // compared with anything.
        if (!(v = next())) {
            error = QStringLiteral("%1 needs a value").arg(a);
            return std::nullopt;
        }
        if (a == u"--listen") {
            // The last colon splits host from port, so a bracketed IPv6 address works:
            // "[::1]:8080" gives port 8080 and, once the brackets are removed below, host "::1".
            // No colon, or a colon at the start (an empty host), leaves ok false and fails; port 0
            // passes, which bind takes as any free port.
            const qsizetype colon = v->lastIndexOf(u':');
            bool ok = false;
            o.port = colon > 0 ? v->mid(colon + 1).toInt(&ok) : 0;
            if (!ok || o.port < 0 || o.port > 65535) {
                error = QStringLiteral("--listen wants HOST:PORT");
                return std::nullopt;
            }
            o.host = v->left(colon);
            if (o.host.startsWith(u'[') && o.host.endsWith(u']'))
                o.host = o.host.mid(1, o.host.size() - 2);
        } else if (a == u"--data") {
            o.dataDir = *v;
        } else if (a == u"--db") {
            o.dbUrl = *v;
        } else if (a == u"--tiles") {
            o.tilesUrl = *v;
        } else if (a == u"--leaflet") {
            o.leafletDir = *v;
        } else if (a == u"--session-hours") {
            bool ok = false;
            o.sessionHours = v->toInt(&ok);
            // 24 * 90 hours is 2160, ninety days.
            if (!ok || o.sessionHours < 1 || o.sessionHours > 24 * 90) {
                error = QStringLiteral("--session-hours wants a number from 1 to 2160");
                return std::nullopt;
            }
        } else if (a == u"--time-zone") {
            o.timeZone = QTimeZone(v->toUtf8());
            if (!o.timeZone.isValid()) {
                error = QStringLiteral("--time-zone wants a zone such as Europe/Moscow or UTC");
                return std::nullopt;
            }
        } else if (a == u"--add-user") {
            o.addUser = *v;
        } else if (a == u"--role") {
            // roleNamed serves only as a check here; the name is kept as text and turned into a
            // role again in addUser.
            if (!roleNamed(*v)) {
                error = QStringLiteral("--role wants admin, manager or viewer");
                return std::nullopt;
            }
            o.addUserRole = *v;
        } else if (a == u"--add-unit") {
            // VAL and NUM are two consecutive arguments; a missing or empty one of either is
            // refused.
            const auto num = next();
            if (!num || v->isEmpty() || num->isEmpty()) {
                error = QStringLiteral("--add-unit wants the unit's two strings, VAL and NUM");
                return std::nullopt;
            }
            o.addUnitVal = *v;
            o.addUnitNum = *num;
        } else if (a == u"--units") {
            o.unitsFile = *v;
        } else if (a == u"--max-upload") {
            const auto n = readSize(*v);
            if (!n) {
                error = QStringLiteral("--max-upload wants a size in bytes");
                return std::nullopt;
            }
            o.maxUpload = *n;
        } else if (a == u"--keep-positions") {
            bool ok = false;
            o.keepPositionsDays = v->toInt(&ok);
            if (!ok || o.keepPositionsDays < 1 || o.keepPositionsDays > 100 * 366) {
                error = QStringLiteral("--keep-positions wants a number of days from 1 to 36600");
                return std::nullopt;
            }
        } else if (a == u"--tls-cert") {
            o.tlsCert = *v;
        } else if (a == u"--tls-key") {
            o.tlsKey = *v;
        } else if (a == u"--upload-quota") {
            const auto n = readSize(*v);
            if (!n) {
                error = QStringLiteral("--upload-quota wants a size in bytes");
                return std::nullopt;
            }
            o.uploadQuota = *n;
        } else if (a == u"--max-points" || a == u"--max-new-units") {
            bool ok = false;
            const int n = v->toInt(&ok);
            // Both options share the range 1 to 100000000 and differ only in the field written.
            if (!ok || n < 1 || n > 100'000'000) {
                error = QStringLiteral("%1 wants a number from 1 to 100000000").arg(a);
                return std::nullopt;
            }
            if (a == u"--max-points")
                o.maxPoints = std::size_t(n);
            else
                o.maxNewUnits = n;
        } else if (a == u"--max-header-bytes" || a == u"--min-upload-rate") {
            const auto n = readSize(*v);
            // The size must lie between 1K and 1G once the suffix is applied: "32K" is 32768 and
            // passes, "512" is refused. The conditional below then picks which field receives it.
            if (!n || *n < 1024 || *n > (std::uint64_t(1) << 30)) {
                error = QStringLiteral("%1 wants a size from 1K to 1G").arg(a);
                return std::nullopt;
            }
            (a == u"--max-header-bytes" ? o.maxHeaderBytes : o.minUploadRate) = *n;
        } else if (a == u"--max-headers" || a == u"--request-timeout" || a == u"--max-connections" || a == u"--max-uploads") {
            bool ok = false;
            const int n = v->toInt(&ok);
            // --max-connections may go up to a million, the other three up to 100000, and the
            // message names the same bound.
            const int most = a == u"--max-connections" ? 1000000 : 100000;
            if (!ok || n < 1 || n > most) {
                error = QStringLiteral("%1 wants a number from 1 to %2").arg(a).arg(most);
                return std::nullopt;
            }
            if (a == u"--max-headers")
                o.maxHeaders = std::size_t(n);
            else if (a == u"--request-timeout")
                o.requestTimeout = n;
            else if (a == u"--max-connections")
                o.maxConnections = n;
            else
                o.maxUploads = n;
        } else if (a == u"--threads") {
            bool ok = false;
            o.threads = v->toInt(&ok);
            // At least two, matching the floor OfficeServer puts on its worker count.
            if (!ok || o.threads < 2 || o.threads > 1024) {
                error = QStringLiteral("--threads wants a number from 2 to 1024");
                return std::nullopt;
            }
        } else {
            error = QStringLiteral("unknown option %1").arg(a);
            return std::nullopt;
        }
    }
    // Checked after the walk, so option order does not matter. Every entry point needs the data
    // folder, --add-user and --add-unit included, because databaseOf creates it even when
    // PostgreSQL is used.
    if (o.dataDir.isEmpty()) {
        error = QStringLiteral("--data DIR is needed");
        return std::nullopt;
    }
    // Exactly one of the two given is refused; both empty means plain HTTP.
    if (o.tlsCert.isEmpty() != o.tlsKey.isEmpty()) {
        error = QStringLiteral("--tls-cert and --tls-key go together");
        return std::nullopt;
    }
    return o;
}

namespace {

// The fields whose drawings are made at start, so that the manager finds
// the latest ones quick to open after a restart.
constexpr int kFieldsDrawnAtStart = 16;

// Creates the data folder first and throws when it cannot. The SQLite file office.sqlite lives in
// that folder unless --db names a PostgreSQL URL, which parsePostgresUrl turns into the config
// instead.
DbConfig databaseOf(const OfficeOptions& options)
{
    if (!QDir().mkpath(options.dataDir))
        throw std::runtime_error("cannot create " + options.dataDir.toStdString());
    DbConfig config;
    if (options.dbUrl.isEmpty())
        config.sqlitePath = QDir(options.dataDir).filePath(QStringLiteral("office.sqlite"));
    else
        config = parsePostgresUrl(options.dbUrl);
    return config;
}

} // namespace

int addUser(const OfficeOptions& options)
{
    try {
        Database db(databaseOf(options));
        // The schema is brought up to date before Accounts writes to it, so a user can be stored
        // in a fresh data folder that has never been served.
        db.migrate();
        const QString password = readPassword(options.addUser);
        Accounts(db).setUser(options.addUser, password,
                             options.addUserRole.isEmpty() ? std::nullopt : roleNamed(options.addUserRole));
        officeLog(QStringLiteral("user \"%1\" stored").arg(options.addUser));
        return 0;
    } catch (const std::exception& e) {
        officeLog(QStringLiteral("kvOffice: %1").arg(QString::fromUtf8(e.what())));
        return 1;
    }
}

int addUnit(const OfficeOptions& options)
{
    try {
        Database db(databaseOf(options));
        db.migrate();
        const QByteArray key = UnitKeys(db, false).enrol(options.addUnitVal, options.addUnitNum);
        // The key goes to standard output only, for the operator to put into
        // the unit's Settings.ini; the log says where it went, not what it is.
        std::fwrite(key.constData(), 1, std::size_t(key.size()), stdout);
        // The newline ends the key's line so a script can read it whole, and the flush puts it out
        // before the log line goes to stderr.
        std::fputc('\n', stdout);
        std::fflush(stdout);
        officeLog(QStringLiteral("unit \"%1\" \"%2\" given a new key (on standard output; the unit's Settings.ini takes it as"
                                 " [Server] Key)")
                      .arg(options.addUnitVal, options.addUnitNum));
        return 0;
    } catch (const std::exception& e) {
        officeLog(QStringLiteral("kvOffice: %1").arg(QString::fromUtf8(e.what())));
        return 1;
    }
}

// Sets up in a fixed order: database and schema, older rows completed, the new-unit bound, stray
// files removed, retention, drawings, and only then the server bound and run. Locals are destroyed
// in reverse order, so the server goes before the Office, drawings, store and database it uses.
int runOffice(const OfficeOptions& options)
{
    try {
        const DbConfig config = databaseOf(options);
        Database db(config);
        // found is the schema version the database had before migrate, logged beside the one it
        // has now.
        const int found = db.migrate().found;
        officeLog(QStringLiteral("database %1: schema %2 (was %3)").arg(describe(config)).arg(schemaVersion()).arg(found));
        if (options.openUnits)
            officeLog(QStringLiteral("warning: units without a key are taken (--open-units); give every unit its key"
                                     " (--add-unit) and start without it"));
        FileStore files(options.dataDir);
        OfficeStore store(db, files);
        // Rows stored by an older kvOffice get their dates and times filled in, in the farm's time
        // zone, before anything can serve them.
        const OfficeStore::Completed completed = store.completeOlderRows(options.timeZone);
        if (completed.fields || completed.tracks)
            officeLog(QStringLiteral("filled in the dates of %1 fields and the times of %2 tracks stored by an older kvOffice")
                          .arg(completed.fields)
                          .arg(completed.tracks));
        // With a list of units, only those; else a bound on new ones a day.
        store.setNewUnitLimit(options.unitsFile.isEmpty() ? options.maxNewUnits : 0);
        // The sweep runs before the server is bound, so no upload can add a file while the folder
        // is compared with the records.
        if (const int removed = files.removeUnreferenced(store.referencedBlobs()))
            officeLog(QStringLiteral("removed %1 files that no record refers to").arg(removed));

        // Kept in an optional so it exists only when --keep-positions gave at least one day; it
        // lives until runOffice returns, past server.run().
        std::optional<PositionRetention> retention;
        if (options.keepPositionsDays > 0)
            retention.emplace(db, options.keepPositionsDays, officeLog);

        FieldDrawings drawings(db, std::chrono::seconds(1), officeLog);
        // Draws the 16 latest fields before the server starts listening.
        drawings.drawRecent(kFieldsDrawnAtStart);
        // An empty UnitList is passed when no --units file is given; otherwise UnitList::load
        // reads the file, and its exceptions end the start like any other.
        Office office{store, drawings, options.unitsFile.isEmpty() ? UnitList() : UnitList::load(options.unitsFile), options};
        OfficeServer server(office);
        addOfficeRoutes(server);
        std::string why;
        // A refused bind throws, so the failure leaves through the same log line and exit code 1.
        if (!server.bind(options.host.toStdString(), options.port, why))
            throw std::runtime_error("cannot listen on " + options.host.toStdString() + ":" + std::to_string(options.port) + ": " + why);
        // running is set only after bind succeeded and before the handlers are installed, so a
        // signal caught by onSignal always finds a bound server.
        running = &server;
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        officeLog(QStringLiteral("listening on %1:%2%3").arg(options.host).arg(server.port()).arg(options.tlsCert.isEmpty() ? QString() : QStringLiteral(" (TLS)")));
        // Blocks here; it returns once a signal's stop() has let the loop end.
        server.run();
        // Cleared before server is destroyed at the end of the try block, so a later signal no
        // longer reaches it.
        running = nullptr;
        officeLog(QStringLiteral("stopped"));
        return 0;
    } catch (const std::exception& e) {
        officeLog(QStringLiteral("kvOffice: %1").arg(QString::fromUtf8(e.what())));
        return 1;
    }
}

} // namespace kv::office
