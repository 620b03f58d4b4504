// kvOffice killed with SIGKILL while units report and upload: after the
// restart every request it acknowledged is there, and nothing is there by
// half (every file record has its file and its geometry, no stray files).
#include "OfficeBackends.h"
#include "OfficeProcess.h"
#include "OfficeStoreProbe.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <condition_variable>
#include <mutex>
#include <map>
#include <set>
#include <thread>

using kv::test::Backend;
using kv::test::multipart;
using kv::test::postRequest;

namespace {

// Each upload carries this many track records, and the check at the end expects every stored shape
// to hold exactly this many points, so a shape written only in part shows up as a smaller count.
constexpr int kTrackPoints = 20000; // about 2 MB a file

// Builds a header line and then kTrackPoints records. The seed shifts one number in each record,
// so files of different numbers differ in content: for the first record, seed 0 gives 1000 and
// seed 1 gives 1001. The pattern repeats with a period of 9000 in the seed.
QByteArray track(int seed)
{
    QByteArray t = "VERSION;C_SPEED;C_PATH;C_AREA;C_LAT;C_LONG;C_HEIGHT;C_UTM_X;C_UTM_Y;C_AZIMUT;C_FREQ;C_DATE;C_TIME;C_QUALITY;"
                   "C_WIDTH;C_FILL;C_VCC;C_SQUARE;C_PDOP;\r\n";
    for (int i = 0; i < kTrackPoints; ++i)
        t += "$GBASE;V4;12,3;10,4;0,1;5530," + QByteArray::number(1000 + (i + seed) % 9000) + ";3700,"
            + QByteArray::number(1000 + i % 9000) + ";150;500000;6152000;0;10;150612;123500,00;4;18;1;0;0;0,9;*00\r\n";
    return t;
}

// Runs once for each backend given to INSTANTIATE_TEST_SUITE_P at the end of the file.
class OfficeDurability : public ::testing::TestWithParam<Backend> {};

TEST_P(OfficeDurability, AcknowledgedRequestsSurviveASigkillAndNoneIsHalfStored)
{
    QString failure;
    // When the backend cannot be used here, backendOptions fills failure, and the test is skipped
    // rather than failed.
    const QStringList options = kv::test::backendOptions(GetParam(), failure);
    if (!failure.isEmpty())
        GTEST_SKIP() << failure.toStdString();
    // Both the first office and the restarted one use this directory, so the second one finds
    // whatever the killed one left behind.
    QTemporaryDir data;
    auto office = std::make_unique<kv::test::OfficeProcess>(data.path(), options);
    ASSERT_GT(office->port(), 0) << office->log().toStdString();
    // The worker threads read this copy of the port, not office, whose process is killed while
    // they are still sending.
    const int port = office->port();
    // Each unit with its key, as they send.
    std::map<QByteArray, QByteArray> keys;
    // R0 to R3 each belong to one report thread, and U is shared by both upload threads.
    for (const char* unit : {"R0", "R1", "R2", "R3", "U"}) {
        // enrol returns the key that the unit must attach to its requests. An empty key means the
        // enrolment failed.
        keys[unit] = kv::test::OfficeProcess::enrol(data.path(), options, QStringLiteral("KV"), QString::fromLatin1(unit));
        ASSERT_FALSE(keys[unit].isEmpty()) << unit;
    }

    // lock guards both acknowledged sets. progress is notified on every new acknowledgement so
    // that the waiting main thread checks its threshold again.
    std::mutex lock;
    std::condition_variable progress;
    std::set<QByteArray> ackedReports;
    std::set<int> ackedFields; // field numbers of unit KV/U whose file and record were both answered
    std::atomic<bool> stop{false};

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // The marker "r<t>-<n>" is unique across all threads (for example, thread 2's fifth
            // report is "r2-4"). It is sent as wgs84_date so that it can be looked up in positions
            // after the restart.
            for (int n = 0; !stop; ++n) {
                const QByteArray marker = "r" + QByteArray::number(t) + "-" + QByteArray::number(n);
                const auto r = kv::test::rawRequest(
                    port, kv::test::withKey(postRequest("/trek_addRtk.php",
                                      multipart({{"val", "KV", {}}, {"num", "R" + QByteArray::number(t), {}},
                                                 {"wgs84_lat", "5502,1234 N", {}}, {"wgs84_long", "03712,5678 E", {}},
                                                 {"wgs84_date", marker, {}}, {"wgs84_time", "09:05:07", {}},
                                                 {"nmea_rmc", "$GNRMC,090507.00,A,5502.1234,N,03712.5678,E,0.5,45.0,111226,,,A*00\r\n", {}},
                                                 {"nmea_gpgsv", "$GPGSV,*00;", {}}, {"nmea_glgsv", "$GLGSV,*00;", {}}})),
                                        keys.at("R" + QByteArray::number(t))));
                // Only a 200 counts as acknowledged. Requests that are refused or cut off around
                // the kill are simply dropped, and the loop moves on.
                if (r.status == 200) {
                    std::lock_guard g(lock);
                    ackedReports.insert(marker);
                    progress.notify_all();
                }
            }
        });
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            // Thread 0 takes the even field numbers and thread 1 the odd ones, so the two threads
            // never send the same file name.
            for (int n = t; !stop; n += 2) {
                const QByteArray file = "KV_U_" + QByteArray::number(n) + "_POLE.txt";
                const auto sent = kv::test::rawRequest(
                    port, kv::test::withKey(postRequest("/trek_addFile.php", multipart({{"myfile", track(n), file}})), keys.at("U")));
                // No record is sent for a file that was not acknowledged, so every counted field
                // had its upload answered first.
                if (sent.status != 200)
                    continue;
                const auto recorded = kv::test::rawRequest(
                    port, kv::test::withKey("GET /trek_addWork.php?file=" + file
                                                + "&type=-1&fileType=TXT&name=POLE&val=KV&num=U&date_begin=11.12.2026%209:05:07"
                                                  "&date_end=11.12.2026%2010:00:00&area=0 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n",
                                            keys.at("U")));
                // A field counts only when both its upload and its record were answered with 200.
                if (recorded.status == 200) {
                    std::lock_guard g(lock);
                    ackedFields.insert(n);
                    progress.notify_all();
                }
            }
        });

    {
        // Kill while both kinds of request are under way.
        std::unique_lock g(lock);
        // Waits under the lock until at least 300 reports and 4 fields are acknowledged, or five
        // minutes pass. EXPECT rather than ASSERT lets the test go on to the kill and still check
        // whatever was acknowledged.
        const bool busy = progress.wait_for(g, std::chrono::minutes(5), [&] { return ackedReports.size() >= 300 && ackedFields.size() >= 4; });
        EXPECT_TRUE(busy) << ackedReports.size() << " reports, " << ackedFields.size() << " fields";
    }
    // Killing the process before setting stop means requests in flight are cut mid-way, which is
    // exactly the half-done state the checks below look for.
    office->kill();
    stop = true;
    // After the join, the sets can be read without taking the lock.
    for (std::thread& t : threads)
        t.join();

    // The restart must come up on the data the killed process left.
    office = std::make_unique<kv::test::OfficeProcess>(data.path(), options);
    ASSERT_GT(office->port(), 0) << office->log().toStdString();

    // The probe reads the store directly, not through the office's HTTP API.
    kv::test::StoreProbe probe(data.path(), options);
    QSqlDatabase db = probe.db().connection();
    std::set<QByteArray> stored;
    for (QSqlQuery q = kv::office::exec(db, QStringLiteral("SELECT wgs84_date FROM positions")); q.next();)
        stored.insert(q.value(0).toString().toLatin1());
    for (const QByteArray& m : ackedReports)
        EXPECT_TRUE(stored.count(m)) << "acknowledged report " << m.constData() << " is lost";

    std::set<int> fields;
    for (QSqlQuery q = kv::office::exec(db, QStringLiteral("SELECT f.number FROM fields f JOIN units u ON u.id = f.unit_id"
                                                           " WHERE u.num = 'U'"));
         q.next();)
        fields.insert(q.value(0).toInt());
    for (const int n : ackedFields)
        EXPECT_TRUE(fields.count(n)) << "acknowledged field " << n << " is lost";

    std::printf("killed after %zu acknowledged reports and %zu acknowledged fields; after the restart %zu reports and %zu fields\n",
                ackedReports.size(), ackedFields.size(), stored.size(), fields.size());

    // Nothing by half: every record has its file on the disk and its whole
    // track; every file received is on the disk; the stray bytes of the
    // requests cut short are gone.
    for (QSqlQuery q = kv::office::exec(db, QStringLiteral("SELECT ff.blob, s.points FROM field_files ff LEFT JOIN shapes s"
                                                           " ON s.file_id = ff.id"));
         q.next();) {
        const QString blob = q.value(0).toString();
        // Files are stored as files/<first two characters of the blob>/<blob>.
        EXPECT_TRUE(QFile::exists(data.filePath(QStringLiteral("files/%1/%2").arg(blob.left(2), blob)))) << blob.toStdString();
        EXPECT_EQ(q.value(1).toInt(), kTrackPoints);
    }
    for (QSqlQuery q = kv::office::exec(db, QStringLiteral("SELECT blob FROM received_files")); q.next();) {
        const QString blob = q.value(0).toString();
        EXPECT_TRUE(QFile::exists(data.filePath(QStringLiteral("files/%1/%2").arg(blob.left(2), blob)))) << blob.toStdString();
    }
    // Nothing is left in tmp, and the number of files on disk equals the number of received_files
    // rows, so there are no files without a record.
    EXPECT_EQ(probe.storedFiles(QStringLiteral("tmp")), 0);
    EXPECT_EQ(probe.storedFiles(), int(probe.rows(QStringLiteral("received_files"))));

    // And it goes on serving.
    EXPECT_EQ(kv::test::httpGet(office->port(), "/api/units").status, 200);
}

// backendName gives each instantiation a readable name.
INSTANTIATE_TEST_SUITE_P(Office, OfficeDurability, ::testing::Values(Backend::Sqlite, Backend::Postgres), kv::test::backendName);

} // namespace
