// Load generator for kvOffice (a benchmark, not a test): starts the real
// server on loopback, lets N units report their position once a second for
// S seconds while one unit exports and uploads a long field with the
// calendar's own export and upload, then counts what the database holds.
//
//   office-load [--units 1000] [--seconds 60] [--points 900000] [--postgres]
//               [--workers 100] [--threads 16]
//
// Prints the reports sent, answered and stored, the throughput, the median
// and 99th percentile latency (from each report's planned send time, so a
// generator that falls behind shows as latency, not as fewer requests), and
// the upload's size and time.
#include "BenchTrack.h"

#include "calendar/core/PolygonArea.h"
#include "calendar/export/KmlExport.h"
#include "calendar/export/TrackUpload.h"
#include "common/Platform.h"
#include "office/store/Database.h"
#include "office/OfficeProcess.h"
#include "support/QuietGauge.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// No window: errors are printed, waits are real, events are not run (the
// upload runs on its own thread).
class LoadPlatform : public kv::Platform {
public:
    LoadPlatform() { kv::setPlatform(this); }
    ~LoadPlatform() override { kv::setPlatform(nullptr); }
    void processEvents() override {}
    void reportError(const QString& text) override
    {
        std::fprintf(stderr, "upload error: %s\n", text.toLocal8Bit().constData());
        uploadFailed = true;
    }
    std::atomic<bool> uploadFailed{false};
};

QByteArray reportRequest(int unit, int seq)
{
    const QByteArray lat = "5530," + QByteArray::number(1000 + unit % 9000) + " N";
    const QByteArray rmc = "$GNRMC,090507.00,A,5530.1000,N,03700.1000,E,6.5,45.0,111226,,,R*00\r\n";
    return kv::test::postRequest("/trek_addRtk.php",
                                 kv::test::multipart({{"val", "LOAD", {}}, {"num", QByteArray::number(unit), {}},
                                                      {"wgs84_lat", lat, {}}, {"wgs84_long", "03700,1000 E", {}},
                                                      {"wgs84_date", "11.12.2026", {}},
                                                      {"wgs84_time", "09:" + QByteArray::number(10 + seq / 60) + ":"
                                                                         + QByteArray::number(10 + seq % 60).right(2), {}},
                                                      {"nmea_rmc", rmc, {}}, {"nmea_gpgsv", "$GPGSV,12,45,123,40,*01;", {}},
                                                      {"nmea_glgsv", "$GLGSV,*00;", {}}}));
}

double percentile(std::vector<double>& v, double p)
{
    if (v.empty())
        return 0;
    const std::size_t i = std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5));
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(i), v.end());
    return v[i];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int units = 1000;
    int seconds = 60;
    qint64 points = 900000;
    int workers = 100;
    int threads = 16;
    bool postgres = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args[i];
        const auto next = [&] { return i + 1 < args.size() ? args[++i].toLongLong() : 0; };
        if (a == u"--units")
            units = int(next());
        else if (a == u"--seconds")
            seconds = int(next());
        else if (a == u"--points")
            points = next();
        else if (a == u"--workers")
            workers = int(next());
        else if (a == u"--threads")
            threads = int(next());
        else if (a == u"--postgres")
            postgres = true;
        else {
            std::fprintf(stderr, "usage: office-load [--units N] [--seconds S] [--points P] [--postgres] [--workers W] [--threads T]\n");
            return 2;
        }
    }
    workers = std::clamp(workers, 1, std::max(1, units));

    // The store: SQLite in the data folder, or a throwaway PostgreSQL cluster.
    std::unique_ptr<kv::test::PgCluster> pg;
    // The generated units have no keys: taken as units without one are (a
    // report then looks up that its unit has none, as a keyed one looks up
    // its key).
    // They are all new to the server, more than a day's bound on new units.
    QStringList options{QStringLiteral("--threads"), QString::number(threads), QStringLiteral("--open-units"),
                        QStringLiteral("--max-new-units"), QString::number(units)};
    if (postgres) {
        pg = std::make_unique<kv::test::PgCluster>();
        if (!pg->ok()) {
            std::fprintf(stderr, "PostgreSQL: %s\n", pg->error().toLocal8Bit().constData());
            return 1;
        }
        options << QStringLiteral("--db") << pg->createDatabase(QStringLiteral("office_load"));
    }
    QTemporaryDir data;
    kv::test::OfficeProcess office(data.path(), options);
    if (office.port() <= 0) {
        std::fprintf(stderr, "kvOffice did not start:\n%s\n", office.log().constData());
        return 1;
    }
    const int port = office.port();

    // The unit with the long field: an installation folder, its track, the export.
    QTemporaryDir install;
    const kv::bench::BenchTrack track = kv::bench::writeBenchInstallation(install.path(), office.baseUrl(), points, 1, 2000);
    QDir::setCurrent(install.path());
    LoadPlatform platform;
    kv::test::QuietGauge gauge;
    kv::calendar::KmlExport exporter(gauge, [](int k) { return kv::calendar::PolygonArea(k); });
    if (!exporter.ExportKml()) {
        std::fprintf(stderr, "the export did not go through\n");
        return 1;
    }
    qint64 uploadBytes = 0;
    for (const auto& e : exporter.files())
        uploadBytes += QFileInfo(e.path).size();

    std::printf("kvOffice on %s, %d units x %d s, field of %lld points (%zu files, %.1f MB)\n",
                postgres ? "PostgreSQL" : "SQLite", units, seconds, (long long)track.points, exporter.files().size(),
                double(uploadBytes) / 1e6);
    std::fflush(stdout);

    // Reports: unit u sends at start + u/N s + k s, k = 0 .. seconds - 1.
    std::atomic<long> sent{0}, answered{0}, refused{0};
    std::vector<std::vector<double>> latencies(static_cast<std::size_t>(workers)); // ms
    const Clock::time_point start = Clock::now() + std::chrono::milliseconds(500);
    std::vector<std::thread> pool;
    for (int w = 0; w < workers; ++w)
        pool.emplace_back([&, w] {
            auto& lat = latencies[std::size_t(w)];
            for (int k = 0; k < seconds; ++k)
                for (int u = w; u < units; u += workers) {
                    const Clock::time_point planned = start + std::chrono::seconds(k)
                        + std::chrono::microseconds(qint64(u) * 1000000 / units);
                    std::this_thread::sleep_until(planned);
                    const QByteArray request = reportRequest(u, k);
                    ++sent;
                    const kv::test::RawResponse r = kv::test::rawRequest(port, request);
                    lat.push_back(std::chrono::duration<double, std::milli>(Clock::now() - planned).count());
                    if (r.status == 200)
                        ++answered;
                    else
                        ++refused;
                }
        });

    // The long field goes up ten seconds into the run, as the calendar sends it.
    double uploadSeconds = -1;
    std::thread uploader([&] {
        std::this_thread::sleep_until(start + std::chrono::seconds(std::min(10, seconds / 2)));
        kv::test::QuietGauge uploadGauge;
        kv::calendar::TrackUpload upload(uploadGauge, {});
        const Clock::time_point t0 = Clock::now();
        if (upload.bHTTPClick(exporter.files()) && !platform.uploadFailed)
            uploadSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
    });
    for (std::thread& t : pool)
        t.join();
    const double runSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    uploader.join();

    std::vector<double> all;
    for (const auto& l : latencies)
        all.insert(all.end(), l.begin(), l.end());

    // What the database holds.
    kv::office::DbConfig config;
    if (postgres)
        config = kv::office::parsePostgresUrl(options.last());
    else
        config.sqlitePath = QDir(data.path()).filePath(QStringLiteral("office.sqlite"));
    long long stored = 0;
    long long trackPoints = 0;
    double bytesPerReport = 0;
    {
        kv::office::Database db(config);
        QSqlDatabase c = db.connection();
        // The reports' share of the database: table and indexes (PostgreSQL),
        // or the pages of both (SQLite).
        QVariant bytes;
        try {
            bytes = postgres
                ? kv::office::scalar(c, QStringLiteral("SELECT pg_total_relation_size('positions')"))
                : kv::office::scalar(c, QStringLiteral("SELECT SUM(pgsize) FROM dbstat WHERE name IN ('positions', 'positions_unit')"));
        } catch (const kv::office::DbError&) {
            // an SQLite without its dbstat table: no figure
        }
        const long long rows = kv::office::scalar(c, QStringLiteral("SELECT COUNT(*) FROM positions")).toLongLong();
        if (bytes.isValid() && !bytes.isNull() && rows > 0)
            bytesPerReport = bytes.toDouble() / double(rows);
        stored = kv::office::scalar(c, QStringLiteral("SELECT COUNT(*) FROM positions p JOIN units u ON u.id = p.unit_id"
                                                      " WHERE u.val = 'LOAD'"))
                     .toLongLong();
        trackPoints = kv::office::scalar(c, QStringLiteral("SELECT SUM(points) FROM shapes WHERE shape = 'track'")).toLongLong();
    }

    std::printf("reports: sent %ld, answered 200 %ld, refused or failed %ld, stored %lld%s\n", sent.load(), answered.load(),
                refused.load(), stored, stored == answered.load() ? " (every answered report stored)" : " (MISMATCH)");
    std::printf("throughput: %.1f reports/s over %.1f s\n", double(answered.load()) / runSeconds, runSeconds);
    std::printf("latency from the planned send: median %.2f ms, p99 %.2f ms, max %.2f ms\n", percentile(all, 0.5),
                percentile(all, 0.99), percentile(all, 1.0));
    if (bytesPerReport > 0)
        std::printf("database: %.0f bytes a report with its index, %.1f MB a unit-day at one report a second\n", bytesPerReport,
                    bytesPerReport * 86400 / 1e6);
    if (uploadSeconds >= 0)
        std::printf("upload: %.1f MB in %.2f s (%.1f MB/s), track stored with %lld points\n", double(uploadBytes) / 1e6,
                    uploadSeconds, double(uploadBytes) / 1e6 / uploadSeconds, trackPoints);
    else
        std::printf("upload: FAILED\n");
    office.stop();
    return stored == answered.load() && uploadSeconds >= 0 ? 0 : 1;
}
