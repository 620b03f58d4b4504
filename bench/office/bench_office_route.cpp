// A unit's route of a whole day, one report a second (86,400), sent as kvGPS
// sends them to a real kvOffice on loopback by several senders at once; then
// the day's route from the API (thinned for the page, and every point), and
// the route page opened in fresh headless Chromium several times. Prints the
// time to store the day, the API's times and sizes, and the page's time from
// its request to the route drawn.
//
//   build/bin/bench_office_route [reports] [senders]
#include "office/OfficeProcess.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

const QDateTime kDay(QDate(2026, 12, 11), QTime(0, 0), Qt::UTC);

// Back and forth across a field 400 m wide, 30 m apart, 3 m a second,
// with a float fix for a quarter of an hour in every two.
QByteArray reportAt(int second)
{
    const QDateTime t = kDay.addSecs(second);
    const double along = std::fmod(second * 3.0, 800.0);
    const int pass = int(second * 3.0 / 400.0);
    const double east = along < 400 ? along : 800 - along;
    const double lat = 55.5 + pass * 30.0 / 111320.0 / 50.0; // passes wrap every fifty
    const double lon = 37.0 + east / (111320.0 * std::cos(55.5 * M_PI / 180));
    const auto nmea = [](double deg, int width) {
        const int d = int(deg);
        return QByteArray::number(d).rightJustified(width, '0') + QByteArray::number((deg - d) * 60, 'f', 6).rightJustified(9, '0');
    };
    const QByteArray latNmea = nmea(lat, 2), lonNmea = nmea(lon, 3);
    const char fix = (second / 900) % 8 == 3 ? 'F' : 'R';
    const QByteArray rmc = "$GNRMC," + t.toString(QStringLiteral("HHmmss")).toLatin1() + ".00,A," + latNmea + ",N," + lonNmea + ",E,5.8,90.0,"
        + t.toString(QStringLiteral("ddMMyy")).toLatin1() + ",,," + QByteArray(1, fix) + "*00\r\n";
    return kv::test::postRequest(
        "/trek_addRtk.php",
        kv::test::multipart({{"val", "KV", {}}, {"num", "0001", {}}, {"wgs84_lat", QByteArray(latNmea).replace('.', ',') + " N", {}},
                             {"wgs84_long", QByteArray(lonNmea).replace('.', ',') + " E", {}},
                             {"wgs84_date", t.toString(QStringLiteral("dd.MM.yyyy")).toLatin1(), {}},
                             {"wgs84_time", t.toString(QStringLiteral("HH:mm:ss")).toLatin1(), {}}, {"nmea_rmc", rmc, {}},
                             {"nmea_gpgsv", "$GPGSV,*00;", {}}, {"nmea_glgsv", "$GLGSV,*00;", {}}}));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int reports = argc > 1 ? std::atoi(argv[1]) : 86400;
    const int senders = argc > 2 ? std::atoi(argv[2]) : 8;
    QTemporaryDir data;
    // The day is a day of UTC here.
    qputenv("TZ", "UTC");
    kv::test::OfficeProcess office(data.path(), {QStringLiteral("--open-units")}); // the bench's units have no keys
    if (office.port() == 0) {
        std::fprintf(stderr, "kvOffice did not start: %s\n", office.log().constData());
        return 1;
    }
    QElapsedTimer clock;
    clock.start();
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int s = 0; s < senders; ++s)
        threads.emplace_back([&, s] {
            for (int i = s; i < reports; i += senders)
                if (kv::test::rawRequest(office.port(), reportAt(i * (86400 / reports))).status != 200)
                    ++failed;
        });
    for (std::thread& t : threads)
        t.join();
    const qint64 storeMs = clock.restart();
    if (failed) {
        std::fprintf(stderr, "%d reports were refused\n", failed.load());
        return 1;
    }
    const QByteArray path = "/api/units/1/route?date=2026-12-11";
    clock.restart();
    const QByteArray thinned = kv::test::httpGet(office.port(), path + "&tolerance=auto").body;
    const qint64 thinnedMs = clock.restart();
    const QByteArray all = kv::test::httpGet(office.port(), path).body;
    const qint64 allMs = clock.elapsed();

    QProcess browser;
    browser.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    browser.start(QStringLiteral("python3"),
                  {QStringLiteral(KV_SOURCE_DIR "/bench/office/page_timing.py"), QStringLiteral("--base"), QString::fromLatin1(office.baseUrl()),
                   QStringLiteral("--user"), QString::fromLatin1(kv::test::kOfficeUser), QStringLiteral("--password"),
                   QString::fromLatin1(kv::test::kOfficePassword), QStringLiteral("--path"), QStringLiteral("/route?unit=1&date=2026-12-11")});
    if (!browser.waitForFinished(600000) || browser.exitCode() != 0) {
        std::fprintf(stderr, "the browser run failed\n");
        return 1;
    }
    std::printf("a day of %d reports stored by %d senders in %lld ms (%.0f a second)\n", reports, senders, (long long)storeMs,
                reports * 1000.0 / double(std::max<qint64>(1, storeMs)));
    std::printf("the day's route from the API: thinned for the page %.2f MB in %lld ms; every point %.1f MB in %lld ms\n",
                double(thinned.size()) / 1e6, (long long)thinnedMs, double(all.size()) / 1e6, (long long)allMs);
    std::printf("route page in fresh headless Chromium (time from the request to the route drawn):\n%s",
                browser.readAllStandardOutput().constData());
    return 0;
}
