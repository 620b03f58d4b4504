// The schema of kvOffice's database over its versions, on SQLite and on
// PostgreSQL: a database made by every earlier version (kept as fixtures in
// tests/data/office) is brought up to date with all its rows served as
// before; servers starting together on one database make each step once;
// a database of a newer kvOffice is refused and left as it is.
#include "OfficeBackends.h"
#include "OfficeProcess.h"
#include "OfficeStoreProbe.h"

#include "office/store/Schema.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlRecord>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using kv::test::Backend;

namespace {

// Holds the fixtures schema-N.sql for each earlier version and pending-track.txt, which the
// upgrade test copies into each data directory's file store under the name kPendingBlob.
const QString kFixtures = QStringLiteral(KV_TEST_DATA_DIR "/office");
// The track that fixtures have received and not yet recorded, by its content's name.
const QString kPendingBlob = QStringLiteral("c4677196ce19289ab9fd5f462e4f7da2f6941caa9d183eaf0a6882eb8053e62c");
// The manager of the fixtures from version 2 on.
constexpr const char* kManager = "manager";
constexpr const char* kManagerPassword = "manager-password";

// Runs the statements of a fixture as they are written, in the database's
// own words.
void loadFixture(kv::office::Database& db, const QString& name)
{
    QFile f(kFixtures + QLatin1Char('/') + name);
    // An ASSERT in this void helper returns only from loadFixture, not from the test, so a missing
    // fixture shows up again when the caller checks storedVersion.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    QSqlDatabase c = db.connection();
    QString statement;
    // Lines are joined with single spaces until one ends in ';', so a statement may span lines. A
    // line is skipped as a comment only when its trimmed text starts with "--". Text after the
    // last ';' is never run.
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith(QStringLiteral("--")))
            continue;
        statement += t + QLatin1Char(' ');
        if (!t.endsWith(QLatin1Char(';')))
            continue;
        // The trailing ';' is chopped before dialect translation. For example, "INSERT INTO t"
        // followed by "VALUES (1);" runs as "INSERT INTO t VALUES (1)".
        statement = kv::office::dialectSql(statement.trimmed().chopped(1), db.dialect());
        if (db.dialect() == kv::office::Dialect::Postgres)
            statement.replace(QRegularExpression(QStringLiteral("X'([0-9A-F]*)'")), QStringLiteral("decode('\\1', 'hex')"));
        kv::office::exec(c, statement);
        statement.clear();
    }
}

int storedVersion(kv::office::Database& db)
{
    QSqlDatabase c = db.connection();
    return kv::office::scalar(c, QStringLiteral("SELECT version FROM schema_version")).toInt();
}

// Every table with its columns, sorted.
std::map<QString, QStringList> columns(kv::office::Database& db)
{
    // Keyed by table name in a std::map and with each table's field names sorted, so two databases
    // compare equal when they have the same tables and column names, whatever the order of
    // creation. Column types are not compared.
    QSqlDatabase c = db.connection();
    std::map<QString, QStringList> out;
    for (const QString& table : c.tables()) {
        const QSqlRecord r = c.record(table);
        QStringList names;
        for (int i = 0; i < r.count(); ++i)
            names << r.fieldName(i);
        names.sort();
        out[table] = names;
    }
    return out;
}

// Each test is run once per backend, and PostgreSQL runs are skipped when backendOptions reports a
// failure.
class OfficeSchema : public ::testing::TestWithParam<Backend> {
protected:
    // A new, empty database of the backend for a server on dir; false (and
    // the test skipped) when PostgreSQL is not there.
    bool freshDatabase(QStringList& options)
    {
        QString failure;
        options = kv::test::backendOptions(GetParam(), failure);
        if (!failure.isEmpty()) {
            skipped = failure;
            return false;
        }
        return true;
    }
    QString skipped;
};

TEST_P(OfficeSchema, ADatabaseOfEveryEarlierVersionIsUpgradedAndServedAsBefore)
{
    // The schema of a database made by this version from nothing.
    QTemporaryDir freshDir;
    QStringList freshOptions;
    if (!freshDatabase(freshOptions))
        GTEST_SKIP() << skipped.toStdString();
    kv::test::StoreProbe fresh(freshDir.path(), freshOptions);
    // Migrated from nothing once, this database is the reference shape that every upgraded fixture
    // must match.
    fresh.db().migrate();

    // Each version gets its own temporary directory and database, so no upgrade sees another's
    // rows.
    for (const int version : {1, 2, 3, 4}) {
        SCOPED_TRACE("schema " + std::to_string(version));
        QTemporaryDir data;
        QStringList options;
        ASSERT_TRUE(freshDatabase(options));
        {
            // The fixture is loaded through a probe whose scope ends before the server is started
            // on the same data.
            kv::test::StoreProbe old(data.path(), options);
            loadFixture(old.db(), QStringLiteral("schema-%1.sql").arg(version));
            ASSERT_EQ(storedVersion(old.db()), version);
        }
        // Blobs are stored under files/ by the first two characters of their name, then the full
        // name: here files/c4/c4677196…. This puts the file in place as if it had been received
        // before the upgrade.
        const QString blobDir = data.filePath(QStringLiteral("files/") + kPendingBlob.left(2));
        ASSERT_TRUE(QDir().mkpath(blobDir));
        ASSERT_TRUE(QFile::copy(kFixtures + QStringLiteral("/pending-track.txt"), blobDir + QLatin1Char('/') + kPendingBlob));

        // Starting the server performs the upgrade. A separate probe then checks the stored
        // version and the columns against the fresh reference.
        kv::test::OfficeProcess office(data.path(), options);
        ASSERT_GT(office.port(), 0) << office.log().toStdString();
        kv::test::StoreProbe probe(data.path(), options);
        EXPECT_EQ(storedVersion(probe.db()), kv::office::schemaVersion());
        EXPECT_EQ(columns(probe.db()), columns(fresh.db()));

        // The units with their latest reports, as the reports came.
        const QJsonArray units = kv::test::apiGet(office.port(), "/api/units").array();
        // The fixture's three units: the first with a full report, the second with no speed, and
        // the third with no report at all.
        ASSERT_EQ(units.size(), 3);
        EXPECT_EQ(units[0]["num"].toString(), QStringLiteral("0042"));
        EXPECT_EQ(units[0]["fields"].toInt(), 1);
        EXPECT_DOUBLE_EQ(units[0]["last_report"]["lat"].toDouble(), 55.6);
        EXPECT_EQ(units[0]["last_report"]["received"].toString(), QStringLiteral("2025-12-11T09:11:40.000Z"));
        EXPECT_DOUBLE_EQ(units[1]["last_report"]["lat"].toDouble(), 54.25);
        EXPECT_TRUE(units[1]["last_report"]["speed_kmh"].isNull());
        EXPECT_TRUE(units[2]["last_report"].isNull());

        // The field with its areas and its geometry.
        const QJsonArray fields = kv::test::apiGet(office.port(), "/api/units/1/fields").array();
        ASSERT_EQ(fields.size(), 1);
        EXPECT_EQ(fields[0]["name"].toString(), QStringLiteral("ПОЛЕ"));
        EXPECT_EQ(fields[0]["track_file"].toString(), QStringLiteral("KV_0042_3_POLE.txt"));
        EXPECT_DOUBLE_EQ(fields[0]["worked"]["area_m2"].toDouble(), 1500.5);
        EXPECT_EQ(fields[0]["boundaries"][0]["k"].toInt(), 1);
        const QJsonArray features = kv::test::apiGet(office.port(), "/api/fields/1").object()["features"].toArray();
        ASSERT_EQ(features.size(), 3);
        EXPECT_EQ(features[0]["geometry"]["coordinates"].toArray().size(), 3);
        EXPECT_DOUBLE_EQ(features[0]["properties"]["speeds_kmh"][0].toDouble(), 12.3);
        EXPECT_DOUBLE_EQ(features[1]["geometry"]["coordinates"][0][2][0].toDouble(), 36.99999);
        EXPECT_DOUBLE_EQ(features[2]["properties"]["area_m2"].toDouble(), 1000);

        // The field's dates, sent as text, are read into the days of the
        // report; its track's file is gone, so it has no hours.
        const QJsonArray day = kv::test::apiGet(office.port(), "/api/report?from=2026-12-11")["units"].toArray();
        ASSERT_EQ(day.size(), 1);
        EXPECT_EQ(day[0]["fields"][0]["name"].toString(), QStringLiteral("ПОЛЕ"));
        EXPECT_DOUBLE_EQ(day[0]["fields"][0]["worked"]["area_m2"].toDouble(), 1500.5);
        EXPECT_DOUBLE_EQ(day[0]["fields"][0]["measured"]["area_m2"].toDouble(), 1000);
        EXPECT_TRUE(day[0]["fields"][0]["hours"].isNull());

        // The file received before the upgrade gets its record.
        const kv::test::RawResponse record = kv::test::rawRequest(
            office.port(), "GET /trek_addWork.php?file=KV_0044_5_LUG.txt&type=-1&fileType=TXT&name=LUG&val=KV&num=0044"
                           "&date_begin=12.12.2026%208:00:00&date_end=12.12.2026%209:00:00&area=0 HTTP/1.1\r\nHost: x\r\n"
                           "Connection: close\r\n\r\n");
        EXPECT_EQ(record.status, 200) << record.body.toStdString();
        const QJsonArray late = kv::test::apiGet(office.port(), "/api/units/3/fields").array();
        ASSERT_EQ(late.size(), 1);
        const QJsonObject track = kv::test::apiGet(office.port(), "/api/fields/" + QByteArray::number(late[0]["id"].toInt()))
                                      .object()["features"][0]
                                      .toObject();
        ASSERT_EQ(track["geometry"]["coordinates"].toArray().size(), 2);
        // 5530.01 in degrees and minutes is 55 + 30.01/60, about 55.500167 degrees.
        EXPECT_DOUBLE_EQ(track["geometry"]["coordinates"][1][1].toDouble(), 55 + 30.01 / 60);
        // With the times of its points, though an older server read it.
        const QJsonArray worked = kv::test::apiGet(office.port(), "/api/report?from=2012-06-15")["units"].toArray();
        ASSERT_EQ(worked.size(), 1);
        EXPECT_DOUBLE_EQ(worked[0]["fields"][0]["hours"].toDouble(), 10.0 / 3600);

        // A report after the upgrade is unit 2's latest.
        const QByteArray report = kv::test::multipart(
            {{"val", "KV", {}}, {"num", "0043", {}}, {"wgs84_lat", "5420,0000 N", {}}, {"wgs84_long", "03630,0000 E", {}},
             {"wgs84_date", "12.12.2026", {}}, {"wgs84_time", "08:00:00", {}},
             {"nmea_rmc", "$GNRMC,080000.00,A,5420.0000,N,03630.0000,E,0.0,,121226,,,A*00\r\n", {}},
             {"nmea_gpgsv", "$GPGSV,*00;", {}}, {"nmea_glgsv", "$GLGSV,*00;", {}}});
        const kv::test::RawResponse reported = kv::test::rawRequest(office.port(), kv::test::postRequest("/trek_addRtk.php", report));
        EXPECT_EQ(reported.status, 200) << reported.body.toStdString();
        const QJsonArray after = kv::test::apiGet(office.port(), "/api/units").array();
        EXPECT_DOUBLE_EQ(after[1]["last_report"]["lat"].toDouble(), 54 + 20.0 / 60);

        // Only fixtures of version 2 or later hold the manager, so version 1 skips the login
        // check.
        if (version >= 2) {
            EXPECT_FALSE(kv::test::logInAs(office.port(), kManager, kManagerPassword).isEmpty());
        }
    }
}

// Each of kServers probes has its own connection to one new database. Every thread counts itself
// into ready and spins until all have arrived, so the migrate calls start together. Three rounds
// give the race more chances to show.
TEST_P(OfficeSchema, ServersStartingTogetherMakeEachStepOnce)
{
    constexpr int kServers = 4;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        QTemporaryDir data;
        QStringList options;
        if (!freshDatabase(options))
            GTEST_SKIP() << skipped.toStdString();
        std::vector<std::unique_ptr<kv::test::StoreProbe>> servers;
        for (int i = 0; i < kServers; ++i)
            servers.push_back(std::make_unique<kv::test::StoreProbe>(data.path(), options));
        std::atomic<int> ready{0};
        // A server that throws keeps a default Migration in done and its message in errors.
        std::vector<kv::office::Database::Migration> done(kServers);
        std::vector<std::string> errors(kServers);
        std::vector<std::thread> threads;
        for (int i = 0; i < kServers; ++i)
            threads.emplace_back([&, i] {
                ++ready;
                while (ready < kServers)
                    std::this_thread::yield();
                try {
                    done[std::size_t(i)] = servers[std::size_t(i)]->db().migrate();
                } catch (const std::exception& e) {
                    errors[std::size_t(i)] = e.what();
                }
            });
        for (std::thread& t : threads)
            t.join();
        int applied = 0;
        for (int i = 0; i < kServers; ++i) {
            EXPECT_EQ(errors[std::size_t(i)], "") << "server " << i;
            applied += done[std::size_t(i)].applied;
        }
        // From an empty database there are schemaVersion steps. The applied counts summing to
        // exactly that means each step was made by one server only, none twice and none skipped.
        EXPECT_EQ(applied, kv::office::schemaVersion());
        EXPECT_EQ(storedVersion(servers[0]->db()), kv::office::schemaVersion());
    }
}

TEST_P(OfficeSchema, ADatabaseOfANewerKvOfficeIsRefusedAndLeftAsItIs)
{
    QTemporaryDir data;
    QStringList options;
    if (!freshDatabase(options))
        GTEST_SKIP() << skipped.toStdString();
    // One past the highest version this build knows, written straight into schema_version after a
    // normal migration.
    const int newer = kv::office::schemaVersion() + 1;
    std::map<QString, QStringList> before;
    {
        kv::test::StoreProbe probe(data.path(), options);
        probe.db().migrate();
        QSqlDatabase c = probe.db().connection();
        kv::office::exec(c, QStringLiteral("UPDATE schema_version SET version = ?"), {newer});
        before = columns(probe.db());
    }
    kv::test::StoreProbe probe(data.path(), options);
    try {
        // Reaching the next line means migrate accepted the newer schema.
        probe.db().migrate();
        ADD_FAILURE() << "a database of schema " << newer << " was taken";
    } catch (const kv::office::DbError& e) {
        EXPECT_NE(std::string(e.what()).find("newer kvOffice"), std::string::npos) << e.what();
    }
    // A server started on the same data must refuse to start: port 0 and the reason in its log.
    kv::test::OfficeProcess office(data.path(), options);
    EXPECT_EQ(office.port(), 0);
    EXPECT_TRUE(office.log().contains("made by a newer kvOffice")) << office.log().toStdString();
    // The refused attempts must leave both the stored version and every table's columns as they
    // were.
    EXPECT_EQ(storedVersion(probe.db()), newer);
    EXPECT_EQ(columns(probe.db()), before);
}

INSTANTIATE_TEST_SUITE_P(Office, OfficeSchema, ::testing::Values(Backend::Sqlite, Backend::Postgres), kv::test::backendName);

} // namespace
