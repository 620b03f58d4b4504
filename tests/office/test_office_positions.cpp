// Position reports of a fleet: many stored at once keep their values and
// each unit's row points to its newest; on PostgreSQL a report the database
// refuses fails alone, not the batch it came in; old reports are removed in
// batches and each unit's latest always stays.
#include "OfficeBackends.h"
#include "OfficeProcess.h"
#include "OfficeStoreProbe.h"

#include "office/store/FileStore.h"
#include "office/store/OfficeStore.h"
#include "office/store/PositionBatches.h"
#include "office/store/PositionRetention.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>
#include <vector>

using kv::office::PositionRecord;
using kv::test::Backend;

namespace {

// Builds report seq of unit num; seq decides which optional values are set: fixTime when seq is
// odd, speedKmh when seq % 4 is not 0, courseDeg when seq % 5 is not 0, and mode F when seq is a
// multiple of 3. Seq 3 gives a fixTime, mode F, 9.5 km/h, course 45.25 and 3 GPS satellites.
PositionRecord report(const QString& num, int seq)
{
    PositionRecord p;
    p.unit = {QStringLiteral("ПОЛЕ"), num}; // the units' names are not ASCII
    p.lat = 55.0 + seq * 1e-6;
    // A negative longitude, so the sign has to be stored and read back too.
    p.lon = -37.5 - seq * 1e-6;
    if (seq % 2)
        p.fixTime = 1'797'000'000'000 + seq;
    p.status = QStringLiteral("A");
    p.mode = seq % 3 ? QStringLiteral("R") : QStringLiteral("F");
    if (seq % 4)
        p.speedKmh = 6.5 + seq;
    p.courseDeg = seq % 5 ? std::optional<double>(45.25) : std::nullopt;
    p.gpsSats = seq % 13;
    p.glonassSats = 7;
    p.wgs84Lat = QStringLiteral("5500,00%1 N").arg(seq);
    p.wgs84Long = QStringLiteral("03730,00 W");
    p.wgs84Date = QString::number(seq); // tells the reports apart
    p.wgs84Time = QStringLiteral("09:05:07");
    p.rmc = QStringLiteral("$GNRMC,090507.00,A,5500.0000,N,03730.0000,W,,,111226,,,R*00\r\n");
    p.gpgsv = QStringLiteral("$GPGSV,*00;");
    p.glgsv = QStringLiteral("$GLGSV,*00;");
    return p;
}

class OfficePositions : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        QString failure;
        options_ = kv::test::backendOptions(GetParam(), failure);
        // Appended before the skip check; the retention test starts the office process with these
        // same options.
        options_ << QStringLiteral("--open-units"); // the units here have no keys
        if (!failure.isEmpty())
            GTEST_SKIP() << failure.toStdString();
        probe_ = std::make_unique<kv::test::StoreProbe>(data_.path(), options_);
        // Each test begins on a migrated schema.
        probe_->db().migrate();
    }
    kv::office::Database& db() { return probe_->db(); }

    QTemporaryDir data_;
    QStringList options_;
    std::unique_ptr<kv::test::StoreProbe> probe_;
};

TEST_P(OfficePositions, ReportsStoredTogetherKeepTheirValuesAndEachUnitPointsToItsNewest)
{
    kv::office::FileStore files(data_.path());
    kv::office::OfficeStore store(db(), files);
    constexpr int kUnits = 8, kEach = 25;
    std::vector<std::thread> threads;
    std::atomic<int> failed{0};
    // Odd u keep their number and even u take 8 − u, giving units 8, 1, 6, 3, 4, 5, 2, 7: eight
    // distinct units, one thread each.
    for (int u = 0; u < kUnits; ++u)
        threads.emplace_back([&, u] {
            // Units in reverse order too, so two batches meet units in both orders.
            const QString num = QString::number(u % 2 ? u : kUnits - u);
            for (int i = 0; i < kEach; ++i) {
                try {
                    // seq is u * 1000 + i, different for every report, e.g. 3007 for the eighth
                    // report of thread 3.
                    store.savePosition(report(num, u * 1000 + i));
                } catch (const std::exception& e) {
                    ++failed;
                    ADD_FAILURE() << e.what();
                }
            }
        });
    for (std::thread& t : threads)
        t.join();
    // failed is atomic because every thread may add to it.
    ASSERT_EQ(failed, 0);

    QSqlDatabase c = db().connection();
    EXPECT_EQ(probe_->rows(QStringLiteral("units")), kUnits);
    EXPECT_EQ(probe_->rows(QStringLiteral("positions")), kUnits * kEach);
    // Each unit's row names its newest report and the time of it.
    EXPECT_EQ(kv::office::scalar(c, QStringLiteral("SELECT COUNT(*) FROM units u WHERE u.last_position_id IS NULL"
                                                   " OR u.last_position_id <> (SELECT MAX(p.id) FROM positions p WHERE p.unit_id = u.id)"
                                                   " OR u.last_report <> (SELECT MAX(p.received) FROM positions p WHERE p.unit_id = u.id)"))
                  .toInt(),
              0);
    // Every unit was created as ПОЛЕ and was first seen no later than its last report.
    EXPECT_EQ(kv::office::scalar(c, QStringLiteral("SELECT COUNT(*) FROM units WHERE val <> ? OR first_seen > last_report"),
                                 {QStringLiteral("ПОЛЕ")})
                  .toInt(),
              0);

    // Every value as it was given, the missing ones as NULL.
    int checked = 0;
    for (QSqlQuery q = kv::office::exec(c, QStringLiteral("SELECT u.num, p.lat, p.lon, p.fix_time, p.status, p.mode, p.speed_kmh,"
                                                          " p.course_deg, p.gps_sats, p.glonass_sats, p.wgs84_lat, p.wgs84_long,"
                                                          " p.wgs84_date, p.wgs84_time, p.nmea_rmc, p.nmea_gpgsv, p.nmea_glgsv"
                                                          " FROM positions p JOIN units u ON u.id = p.unit_id"));
         q.next(); ++checked) {
        // Column 12 is wgs84_date, which holds seq; seq / 1000 is the thread's u and gives the
        // unit number as the thread did, e.g. 2001 gives u 2 and so unit 6.
        const int seq = q.value(12).toInt();
        const PositionRecord want = report(QString::number((seq / 1000) % 2 ? seq / 1000 : kUnits - seq / 1000), seq);
        SCOPED_TRACE(seq);
        EXPECT_EQ(q.value(0).toString(), want.unit.num);
        EXPECT_DOUBLE_EQ(q.value(1).toDouble(), want.lat);
        EXPECT_DOUBLE_EQ(q.value(2).toDouble(), want.lon);
        // A missing optional must come back as NULL, a present one with its value.
        EXPECT_EQ(q.value(3).isNull(), !want.fixTime);
        if (want.fixTime) {
            EXPECT_EQ(q.value(3).toLongLong(), *want.fixTime);
        }
        EXPECT_EQ(q.value(4).toString(), want.status);
        EXPECT_EQ(q.value(5).toString(), want.mode);
        EXPECT_EQ(q.value(6).isNull(), !want.speedKmh);
        if (want.speedKmh) {
            EXPECT_DOUBLE_EQ(q.value(6).toDouble(), *want.speedKmh);
        }
        EXPECT_EQ(q.value(7).isNull(), !want.courseDeg);
        EXPECT_EQ(q.value(8).toInt(), want.gpsSats);
        EXPECT_EQ(q.value(9).toInt(), want.glonassSats);
        EXPECT_EQ(q.value(10).toString(), want.wgs84Lat);
        EXPECT_EQ(q.value(11).toString(), want.wgs84Long);
        EXPECT_EQ(q.value(13).toString(), want.wgs84Time);
        EXPECT_EQ(q.value(14).toString(), want.rmc);
        EXPECT_EQ(q.value(15).toString(), want.gpgsv);
        EXPECT_EQ(q.value(16).toString(), want.glgsv);
    }
    // Every stored row was read, no more and no fewer.
    EXPECT_EQ(checked, kUnits * kEach);
}

// Saves the reports so that they all go in one batch: another connection
// holds unit 0's row while a report of unit 0 is written, and the reports
// queue behind it. Returns which were stored, and the largest batch.
std::pair<std::vector<bool>, std::size_t> saveInOneBatch(kv::office::Database& db, kv::office::PositionBatches& batches,
                                                         const std::vector<PositionRecord>& reports)
{
    std::vector<bool> stored(reports.size());
    // The lock is held on a second connection of its own name, cloned from the store's, so the
    // batch writer has to wait for it.
    QSqlDatabase holder = QSqlDatabase::cloneDatabase(db.connection(), QStringLiteral("positions-holder"));
    {
        EXPECT_TRUE(holder.open());
        EXPECT_TRUE(holder.transaction());
        // Locks unit 0's row until commit; the unit must already exist for this to lock anything.
        kv::office::exec(holder, QStringLiteral("SELECT id FROM units WHERE num = '0' FOR UPDATE"));
        // This report of unit 0 blocks on the lock, keeping the batch writer busy while the other
        // reports queue behind it.
        std::thread first([&] { batches.save(report(QStringLiteral("0"), 1), 2); });
        // Until the batch writer waits for the row.
        QSqlDatabase watch = db.connection();
        // Polls PostgreSQL's lock table every 10 ms, for at most 5 s, until some lock is waiting,
        // which is when the writer is stuck on the row.
        for (int i = 0; i < 500 && !kv::office::scalar(watch, QStringLiteral("SELECT COUNT(*) FROM pg_locks WHERE NOT granted")).toInt(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::vector<std::thread> senders;
        for (std::size_t i = 0; i < reports.size(); ++i)
            senders.emplace_back([&, i] {
                try {
                    batches.save(reports[i], 3);
                    stored[i] = true;
                } catch (const kv::office::DbError&) {
                }
            });
        // The senders queue in a moment; nothing here tells when they have.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Releasing the row lets the blocked write finish and the queued reports go on together.
        EXPECT_TRUE(holder.commit());
        first.join();
        for (std::thread& t : senders)
            t.join();
    }
    // The handle is cleared before removeDatabase, since Qt should remove a connection only once
    // no QSqlDatabase refers to it.
    holder.close();
    holder = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("positions-holder"));
    return {stored, batches.largestBatch()};
}

TEST_P(OfficePositions, OneBatchPointsEachUnitToItsNewestAndARefusedReportFailsAlone)
{
    if (GetParam() != Backend::Postgres)
        GTEST_SKIP() << "reports are written in batches on PostgreSQL";
    kv::office::PositionBatches batches(db());
    // Creates unit 0 so saveInOneBatch has a row to lock.
    batches.save(report(QStringLiteral("0"), 0), 1);
    QSqlDatabase c = db().connection();
    const auto pointsToNewest = [&] {
        return kv::office::scalar(c, QStringLiteral("SELECT COUNT(*) FROM units u WHERE u.last_position_id IS DISTINCT FROM"
                                                    " (SELECT MAX(p.id) FROM positions p WHERE p.unit_id = u.id)"))
                   .toInt()
            == 0;
    };

    // Two reports of each unit in one batch: the later is the unit's latest.
    std::vector<PositionRecord> reports;
    // Units 10 to 15 each get two reports, i and i + 6, so for unit 10 the later one is seq 106.
    for (int i = 0; i < 12; ++i)
        reports.push_back(report(QString::number(10 + i % 6), 100 + i));
    auto [stored, largest] = saveInOneBatch(db(), batches, reports);
    // A largest batch of 12 means every sender's report went in the same batch.
    EXPECT_EQ(largest, reports.size()) << "the reports did not come in one batch";
    EXPECT_EQ(std::count(stored.begin(), stored.end(), true), 12);
    EXPECT_TRUE(pointsToNewest());

    // A report PostgreSQL refuses (no NUL in a text) fails alone.
    PositionRecord bad = report(QStringLiteral("99"), 999);
    // A NUL inside a text value, which PostgreSQL refuses.
    bad.mode = QStringLiteral("R") + QChar(0);
    reports.push_back(bad);
    std::tie(stored, largest) = saveInOneBatch(db(), batches, reports);
    EXPECT_EQ(largest, reports.size()) << "the reports did not come in one batch";
    EXPECT_EQ(std::count(stored.begin(), stored.end(), true), 12);
    EXPECT_FALSE(stored.back());
    // 27 rows: the first report, the blocked unit-0 write of each call, and twelve from each
    // batch; the refused report is not there.
    EXPECT_EQ(probe_->rows(QStringLiteral("positions")), 1 + 1 + 12 + 1 + 12);
    // Its unit was not created either, so the refusal left nothing behind.
    EXPECT_EQ(kv::office::scalar(c, QStringLiteral("SELECT COUNT(*) FROM units WHERE num = '99'")).toInt(), 0);
    EXPECT_TRUE(pointsToNewest());
}

// Reports with the times given, each unit's row pointing to its newest.
void addReports(kv::office::Database& db, const std::vector<std::pair<QString, std::int64_t>>& reports)
{
    // All in one transaction: each unit is created once, reports are attached by num, and at the
    // end every unit points to its highest position id.
    db.transaction([&](QSqlDatabase& tx) {
        for (const auto& [num, received] : reports) {
            // ON CONFLICT skips a unit already there, so a num may appear many times in reports.
            kv::office::exec(tx, QStringLiteral("INSERT INTO units (val, num, first_seen) VALUES ('KV', ?, 0) ON CONFLICT (val, num) DO NOTHING"),
                             {num});
            kv::office::exec(tx,
                             QStringLiteral("INSERT INTO positions (unit_id, received, lat, lon, status, mode, gps_sats, glonass_sats,"
                                            " wgs84_lat, wgs84_long, wgs84_date, wgs84_time, nmea_rmc, nmea_gpgsv, nmea_glgsv)"
                                            " SELECT id, ?, 55, 37, 'A', 'R', 0, 0, '', '', '', '', '', '', '' FROM units WHERE num = ?"),
                             {qint64(received), num});
        }
        kv::office::exec(tx, QStringLiteral("UPDATE units SET last_position_id = (SELECT MAX(p.id) FROM positions p WHERE p.unit_id = units.id)"));
    });
}

// What is left: unit and time of each report.
std::multimap<QString, std::int64_t> left(kv::office::Database& db)
{
    // A multimap, because a unit keeps several reports.
    std::multimap<QString, std::int64_t> out;
    QSqlDatabase c = db.connection();
    for (QSqlQuery q = kv::office::exec(c, QStringLiteral("SELECT u.num, p.received FROM positions p JOIN units u ON u.id = p.unit_id"));
         q.next();)
        out.emplace(q.value(0).toString(), q.value(1).toLongLong());
    return out;
}

TEST_P(OfficePositions, OldReportsGoInBatchesAndEachUnitKeepsItsLatest)
{
    // Unit "old" reported only long ago; "both" then and now; "new" only now.
    std::vector<std::pair<QString, std::int64_t>> reports;
    // Seven reports each for both and old at 100 to 106, then three each for both and new at 5000
    // to 5002.
    for (int i = 0; i < 7; ++i) {
        reports.emplace_back(QStringLiteral("both"), 100 + i);
        reports.emplace_back(QStringLiteral("old"), 100 + i);
    }
    for (int i = 0; i < 3; ++i) {
        reports.emplace_back(QStringLiteral("both"), 5000 + i);
        reports.emplace_back(QStringLiteral("new"), 5000 + i);
    }
    addReports(db(), reports);

    struct Case {
        int batch;
        std::int64_t removed;
    };
    // Batches smaller than, across and larger than the old reports; one
    // report a batch walks every id.
    for (const Case c : {Case{1, 13}, Case{3, 13}, Case{13, 13}, Case{1000, 13}}) {
        SCOPED_TRACE(c.batch);
        // A copy of the rows for each case.
        db().transaction([](QSqlDatabase& tx) { kv::office::exec(tx, QStringLiteral("DELETE FROM positions")); });
        db().transaction([](QSqlDatabase& tx) { kv::office::exec(tx, QStringLiteral("DELETE FROM units")); });
        addReports(db(), reports);
        int batches = 0;
        // Cutoff 1000: old loses 6 of 7 and keeps 106 as its latest; both loses all 7 old ones
        // since 5002 is its latest; new has none old; 13 removed, 7 left.
        EXPECT_EQ(kv::office::removePositionsBefore(db(), 1000, c.batch, [&] { return ++batches, true; }), c.removed);
        // With one report a batch, 13 removals take at least 13 batches; the callback counts them
        // and returns true to go on.
        EXPECT_GE(batches, c.batch == 1 ? 13 : 0);
        const std::multimap<QString, std::int64_t> want{{QStringLiteral("old"), 106},  {QStringLiteral("both"), 5000},
                                                        {QStringLiteral("both"), 5001}, {QStringLiteral("both"), 5002},
                                                        {QStringLiteral("new"), 5000},  {QStringLiteral("new"), 5001},
                                                        {QStringLiteral("new"), 5002}};
        EXPECT_EQ(left(db()), want);
    }

    // Stopped after its first batch, it has removed that batch only; run
    // again, the rest.
    db().transaction([](QSqlDatabase& tx) { kv::office::exec(tx, QStringLiteral("DELETE FROM positions")); });
    db().transaction([](QSqlDatabase& tx) { kv::office::exec(tx, QStringLiteral("DELETE FROM units")); });
    addReports(db(), reports);
    // A callback returning false stops after the first batch of 4; the next run removes the other
    // 9, and a third finds none.
    EXPECT_EQ(kv::office::removePositionsBefore(db(), 1000, 4, [] { return false; }), 4);
    EXPECT_EQ(kv::office::removePositionsBefore(db(), 1000, 4), 9);
    EXPECT_EQ(kv::office::removePositionsBefore(db(), 1000, 4), 0);
    EXPECT_EQ(left(db()).size(), 7u);
}

TEST_P(OfficePositions, TheServerRemovesOldReportsAtStartWithKeepPositions)
{
    const std::int64_t now = kv::office::nowMs(), day = 86'400'000;
    // a has reports 3 and 2 days old and one from now; b only the 3 and 2 days old ones.
    addReports(db(), {{QStringLiteral("a"), now - 3 * day}, {QStringLiteral("a"), now - 2 * day}, {QStringLiteral("a"), now},
                      {QStringLiteral("b"), now - 3 * day}, {QStringLiteral("b"), now - 2 * day}});
    // A separate office process on the same data, keeping one day of reports.
    kv::test::OfficeProcess office(data_.path(), options_ + QStringList{QStringLiteral("--keep-positions"), QStringLiteral("1")});
    // A port above 0 means the process started; the log tells why when not.
    ASSERT_GT(office.port(), 0) << office.log().toStdString();
    // 3 removed: a's two old reports and b's oldest; b's report of two days ago is its latest and
    // stays.
    EXPECT_TRUE(office.waitForLog("removed 3 position reports older than 1 days")) << office.log().toStdString();
    const std::multimap<QString, std::int64_t> want{{QStringLiteral("a"), now}, {QStringLiteral("b"), now - 2 * day}};
    EXPECT_EQ(left(db()), want);
}

INSTANTIATE_TEST_SUITE_P(Office, OfficePositions, ::testing::Values(Backend::Sqlite, Backend::Postgres), kv::test::backendName);

} // namespace
