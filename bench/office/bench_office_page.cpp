// The office's field page for a long field: a 900,000-point track (three
// boundary measurements, then the work) exported and uploaded by the
// calendar's own code to a real kvOffice on loopback, then opened in headless
// Chromium several times, the first a few seconds after the upload as a
// manager would (the server draws a field for the page once its upload has
// settled). Prints the time from the page's request to the map
// drawn, the bytes of the field's geometry and of the whole page, and how
// much the server thinned the geometry for the zoom shown.
//
//   build/bin/bench_office_page [points]
#include "BenchTrack.h"
#include "office/OfficeProcess.h"

#include "calendar/core/PolygonArea.h"
#include "calendar/export/KmlExport.h"
#include "calendar/export/TrackUpload.h"
#include "common/Platform.h"
#include "support/QuietGauge.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cstdlib>

// Between the upload and the first look at the field.
constexpr int kSecondsBeforeLooking = 5;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qint64 points = argc > 1 ? std::atoll(argv[1]) : 900000;
    QTemporaryDir install, data;
    kv::test::OfficeProcess office(data.path(), {QStringLiteral("--open-units")}); // the bench unit has no key
    if (office.port() == 0) {
        std::fprintf(stderr, "kvOffice did not start: %s\n", office.log().constData());
        return 1;
    }

    const kv::bench::BenchTrack track = kv::bench::writeBenchInstallation(install.path(), office.baseUrl(), points, 3, 4000);
    QDir::setCurrent(install.path());

    kv::bench::ExitOnErrorPlatform platform;
    kv::test::QuietGauge gauge;
    QElapsedTimer clock;
    clock.start();
    kv::calendar::KmlExport exporter(gauge, [](int k) { return kv::calendar::PolygonArea(k); });
    if (!exporter.ExportKml())
        return 1;
    const qint64 exportMs = clock.restart();
    kv::calendar::TrackUpload upload(gauge, {});
    if (!upload.bHTTPClick(exporter.files()))
        return 1;
    const qint64 uploadMs = clock.elapsed();
    // The manager opens the field some time after it arrived: by then the
    // server has drawn it for the page in the background.
    QThread::sleep(kSecondsBeforeLooking);

    const QJsonArray units = kv::test::apiGet(office.port(), "/api/units").array();
    const QJsonArray fields = units.isEmpty() ? QJsonArray()
                                              : kv::test::apiGet(office.port(), "/api/units/" + QByteArray::number(units[0]["id"].toInt()) + "/fields").array();
    if (fields.isEmpty()) {
        std::fprintf(stderr, "the field did not arrive\n");
        return 1;
    }
    const QByteArray fieldPath = "/api/fields/" + QByteArray::number(fields[0]["id"].toInt());
    clock.restart();
    const QByteArray full = kv::test::httpGet(office.port(), fieldPath).body;
    const qint64 fullMs = clock.restart();
    const QByteArray thinned = kv::test::httpGet(office.port(), fieldPath + "?tolerance=0.25").body;
    const qint64 thinnedMs = clock.elapsed();

    QProcess browser;
    browser.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    browser.start(QStringLiteral("python3"),
                  {QStringLiteral(KV_SOURCE_DIR "/bench/office/page_timing.py"), QStringLiteral("--base"), QString::fromLatin1(office.baseUrl()),
                   QStringLiteral("--user"), QString::fromLatin1(kv::test::kOfficeUser), QStringLiteral("--password"),
                   QString::fromLatin1(kv::test::kOfficePassword), QStringLiteral("--field"), QString::number(fields[0]["id"].toInt())});
    if (!browser.waitForFinished(600000) || browser.exitCode() != 0) {
        std::fprintf(stderr, "the browser run failed\n");
        return 1;
    }
    std::printf("track: %lld records, %.1f MB; export %lld ms, upload and storing %lld ms\n", (long long)track.points,
                double(track.bytes) / 1e6, (long long)exportMs, (long long)uploadMs);
    std::printf("the field's whole geometry from the API: %.1f MB in %lld ms; thinned to 0.25 m: %.2f MB in %lld ms\n",
                double(full.size()) / 1e6, (long long)fullMs, double(thinned.size()) / 1e6, (long long)thinnedMs);
    std::printf("field page in headless Chromium, first opened %d s after the upload (time from the request to the map drawn):\n%s", kSecondsBeforeLooking, browser.readAllStandardOutput().constData());
    return 0;
}
