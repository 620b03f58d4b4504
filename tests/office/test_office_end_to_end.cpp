// kvOffice on loopback receiving what the real kvCalendar export and the
// real kvGPS position report send: the stored fields, files, geometry and
// areas equal what the unit sent and computed; a second export replaces the
// field; the report shows as the unit's last position. Against SQLite and
// against a PostgreSQL cluster the test starts.
#include "OfficeBackends.h"
#include "OfficeProcess.h"
#include "calendar-export/ExportFixture.h"

#include "calendar/core/PolygonArea.h"
#include "calendar/export/ExportText.h"
#include "calendar/export/KmlExport.h"
#include "calendar/export/TrackUpload.h"
#include "common/HttpClient.h"
#include "common/wire/UnitKey.h"
#include "core/PositionReport.h"
#include "core/SatelliteMonitor.h"
#include "core/SettingSteps.h"
#include "core/TerminalText.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

using kv::test::Backend;

namespace {

// The checksum is the XOR of every byte of the body, written as two uppercase hex digits and
// padded with a leading zero, so a sum of 0x5 becomes "*05".
QByteArray nmea(const QByteArray& body)
{
    quint8 sum = 0;
    for (const char c : body)
        sum ^= quint8(c);
    return "$" + body + "*" + QByteArray::number(sum, 16).toUpper().rightJustified(2, '0') + "\r\n";
}

// The coordinates of every <coordinates> element of a KML document, in order.
std::vector<std::vector<std::pair<double, double>>> kmlRings(const QByteArray& kml)
{
    std::vector<std::vector<std::pair<double, double>>> rings;
    // Each pass finds the next "<coordinates>" at or after at, then reads the points from the line
    // after the tag up to "</coordinates>".
    for (qsizetype at = 0; (at = kml.indexOf("<coordinates>", at)) >= 0;) {
        at = kml.indexOf('\n', at) + 1;
        const qsizetype end = kml.indexOf("</coordinates>", at);
        auto& ring = rings.emplace_back();
        // simplified() collapses newlines and repeated spaces, so splitting on single spaces
        // yields one "lon,lat,alt" token per point.
        for (const QByteArray& token : kml.mid(at, end - at).simplified().split(' ')) {
            const QList<QByteArray> c = token.split(',');
            // Tokens without exactly three parts are dropped, and the altitude is discarded.
            if (c.size() == 3)
                ring.push_back({c[0].toDouble(), c[1].toDouble()});
        }
        // The next search starts at this ring's closing tag, so each ring is read only once.
        at = end;
    }
    return rings;
}

void expectRing(const QJsonArray& geoRing, const std::vector<std::pair<double, double>>& kml, const char* what)
{
    // GeoJSON closes the ring with its first point again; KML does not.
    ASSERT_EQ(std::size_t(geoRing.size()), kml.size() + 1) << what;
    // The loop runs one past the last KML point, and the i % size wraps that step back to the
    // first point: with 4 KML points, geoRing[4] is compared with kml[0].
    for (std::size_t i = 0; i <= kml.size(); ++i) {
        const auto& want = kml[i % kml.size()];
        EXPECT_DOUBLE_EQ(geoRing[qsizetype(i)][0].toDouble(), want.first) << what << " point " << i;
        EXPECT_DOUBLE_EQ(geoRing[qsizetype(i)][1].toDouble(), want.second) << what << " point " << i;
    }
}

// Runs every test against each backend, as with the durability suite.
class OfficeEndToEnd : public kv::test::ExportTest, public ::testing::WithParamInterface<Backend> {
protected:
    void SetUp() override
    {
        QString failure;
        const QStringList options = kv::test::backendOptions(GetParam(), failure);
        // The test is skipped, not failed, when the backend cannot be used here.
        if (!failure.isEmpty())
            GTEST_SKIP() << failure.toStdString();
        office = std::make_unique<kv::test::OfficeProcess>(data.path(), options);
        ASSERT_GT(office->port(), 0) << office->log().toStdString();
        // The unit's key, given by the office and kept in its Settings.ini.
        key = kv::test::OfficeProcess::enrol(data.path(), options, QStringLiteral("KV"), QStringLiteral("0042"));
        ASSERT_FALSE(key.isEmpty());
        // Url, Key, Val and Num are written so that the calendar's upload goes to this office as
        // unit KV/0042 with the enrolled key.
        writeSettings({QStringLiteral("[Server]"), QStringLiteral("Url=") + QString::fromLatin1(office->baseUrl()),
                       QStringLiteral("Key=") + QString::fromLatin1(key), QStringLiteral("[Install]"), QStringLiteral("Val=KV"),
                       QStringLiteral("Num=0042")});
    }

    // A field with two sprayed strips and one measured rectangle of 40 x 25 m.
    void writeTrack(int n)
    {
        // Ten records in all, the count the track feature is later checked against. The sixth
        // record, at 5530,0135 and 3700,0381, is the point checked by index 5.
        QByteArray t = header();
        t += record("5530", "3700", "500000", "6152000", "1");
        t += record("5530,0054", "3700", "500000", "6152010", "1");
        t += record("5530,0108", "3700", "500000", "6152020", "0");
        t += record("5530", "3700", "500000", "6152000", "0", "1");
        t += record("5530", "3700,0381", "500040", "6152000", "0", "1");
        t += record("5530,0135", "3700,0381", "500040", "6152025", "0", "1");
        t += record("5530,0135", "3700", "500000", "6152025", "0", "1");
        t += record("5530", "3700,0190", "500020", "6152000", "1");
        t += record("5530,0081", "3700,0190", "500020", "6152015", "1");
        t += record("5530,0162", "3700,0190", "500020", "6152030", "0");
        // Written under _base/<n>, the same folder from which the test later reads lines.kml and
        // poligon_1.kml.
        install.write(QStringLiteral("_base/%1/GBASE.txt").arg(n), t);
    }

    // The calendar's key E: export, then upload to the office.
    void exportAndUpload()
    {
        // The exporter takes the area of measurement k from PolygonArea(k), the same function the
        // test later uses for its expected boundary area.
        kv::calendar::KmlExport exporter(gauge, [](int k) { return kv::calendar::PolygonArea(k); });
        ASSERT_TRUE(exporter.ExportKml());
        kv::calendar::TrackUpload upload(gauge, {});
        ASSERT_TRUE(upload.bHTTPClick(exporter.files()));
        // Any error the upload reported fails the test, and its first message is shown.
        ASSERT_TRUE(fake.errors.empty()) << fake.errors.front().toStdString();
        // The list of exported files is kept so the stored copies can be compared byte for byte.
        files = exporter.files();
    }

    // Both helpers fetch JSON from the office API on the office's current port.
    QJsonArray array(const QByteArray& target) { return kv::test::apiGet(office->port(), target).array(); }
    QJsonObject object(const QByteArray& target) { return kv::test::apiGet(office->port(), target).object(); }

    QTemporaryDir data;
    std::unique_ptr<kv::test::OfficeProcess> office;
    QByteArray key;
    kv::calendar::UploadList files;
};

TEST_P(OfficeEndToEnd, CalendarExportArrivesWithItsFilesGeometryAndAreas)
{
    writeField(3, QStringLiteral("ПОЛЕ 2"));
    writeTrack(3);
    exportAndUpload();
    // ASSERT stops the test if the export did not produce exactly three files.
    ASSERT_EQ(files.size(), 3u); // track, strips, measurement 1
    const double measured = kv::calendar::PolygonArea(1);
    // The measured rectangle is 40 x 25 m, so its area lies somewhat above 900 m².
    ASSERT_GT(measured, 900.0);

    const QJsonArray units = array("/api/units");
    ASSERT_EQ(units.size(), 1);
    EXPECT_EQ(units[0]["val"].toString(), QStringLiteral("KV"));
    EXPECT_EQ(units[0]["num"].toString(), QStringLiteral("0042"));
    EXPECT_EQ(units[0]["fields"].toInt(), 1);
    EXPECT_FALSE(units[0]["last_upload"].isNull());

    const QJsonArray fields = array("/api/units/" + QByteArray::number(units[0]["id"].toInt()) + "/fields");
    ASSERT_EQ(fields.size(), 1);
    const QJsonObject f = fields[0].toObject();
    // The space in the field name arrives as an underscore.
    EXPECT_EQ(f["name"].toString(), QStringLiteral("ПОЛЕ_2"));
    EXPECT_EQ(f["number"].toInt(), 3);
    EXPECT_EQ(f["date_begin"].toString(), QStringLiteral("11.12.2026 9:05:07"));
    EXPECT_EQ(f["date_end"].toString(), QStringLiteral("11.12.2026 10:15:00"));
    EXPECT_EQ(f["worked"]["area_m2"].toDouble(), 645.0); // Ploshad 0,0645 ha
    EXPECT_DOUBLE_EQ(f["worked"]["area_ha"].toDouble(), 0.0645);
    ASSERT_EQ(f["boundaries"].toArray().size(), 1);
    EXPECT_EQ(f["boundaries"][0]["k"].toInt(), 1);
    // The office keeps the calendar's area in whole square metres: a measured 999.7 m² would be
    // stored as 999, which is 0.0999 ha.
    EXPECT_EQ(f["boundaries"][0]["area_m2"].toDouble(), std::trunc(measured)); // the calendar's own area
    EXPECT_DOUBLE_EQ(f["boundaries"][0]["area_ha"].toDouble(), std::trunc(measured) / 10000);

    // Geometry: every strip and the boundary as the documents hold them,
    // the track point by point.
    const QJsonObject geo = object("/api/fields/" + QByteArray::number(f["id"].toInt()));
    EXPECT_EQ(geo["type"].toString(), QStringLiteral("FeatureCollection"));
    // The KML documents the export wrote are the reference for the stored geometry.
    const auto strips = kmlRings(install.read(QStringLiteral("_base/3/lines.kml")));
    const auto boundary = kmlRings(install.read(QStringLiteral("_base/3/poligon_1.kml")));
    ASSERT_EQ(strips.size(), 2u);
    ASSERT_EQ(boundary.size(), 1u);
    std::size_t strip = 0;
    int tracks = 0;
    int boundaries = 0;
    for (const QJsonValue& feature : geo["features"].toArray()) {
        const QString kind = feature["properties"]["kind"].toString();
        const QJsonArray coords = feature["geometry"]["coordinates"].toArray();
        // Strip features are matched to the KML rings in document order, so the k-th strip feature
        // must match the k-th ring in lines.kml.
        if (kind == u"strip") {
            ASSERT_LT(strip, strips.size());
            EXPECT_EQ(feature["geometry"]["type"].toString(), QStringLiteral("Polygon"));
            expectRing(coords[0].toArray(), strips[strip++], "strip");
        } else if (kind == u"boundary") {
            ++boundaries;
            expectRing(coords[0].toArray(), boundary[0], "boundary");
            EXPECT_EQ(feature["properties"]["area_m2"].toDouble(), std::trunc(measured));
        } else {
            ++tracks;
            EXPECT_EQ(kind, QStringLiteral("track"));
            ASSERT_EQ(coords.size(), 10);
            // GeoJSON puts longitude first. coords[5] is the sixth track record, whose longitude
            // 3700,0381 and latitude 5530,0135 are converted here the same way.
            EXPECT_DOUBLE_EQ(coords[5][0].toDouble(), kv::calendar::NmeaToDegrees(3700.0381));
            EXPECT_DOUBLE_EQ(coords[5][1].toDouble(), kv::calendar::NmeaToDegrees(5530.0135));
            EXPECT_EQ(feature["properties"]["speeds_kmh"][0].toDouble(), 12.3);
        }
    }
    EXPECT_EQ(strip, strips.size());
    EXPECT_EQ(boundaries, 1);
    EXPECT_EQ(tracks, 1);

    // The files themselves, byte for byte, named by their content.
    for (const kv::calendar::TFiles& e : files) {
        QFile sent(e.path);
        ASSERT_TRUE(sent.open(QIODevice::ReadOnly));
        const QByteArray bytes = sent.readAll();
        const QString sha = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        // Stored files are named by the SHA-256 hex digest of their content, in a folder named by
        // the digest's first two hex digits.
        QFile stored(data.filePath(QStringLiteral("files/%1/%2").arg(sha.left(2), sha)));
        ASSERT_TRUE(stored.open(QIODevice::ReadOnly)) << e.file.toStdString();
        EXPECT_EQ(stored.readAll(), bytes);
    }
}

TEST_P(OfficeEndToEnd, ASecondExportReplacesTheFieldInsteadOfAddingOne)
{
    writeField(3, QStringLiteral("ПОЛЕ 2"));
    writeTrack(3);
    exportAndUpload();
    const QJsonArray units = array("/api/units");
    ASSERT_EQ(units.size(), 1);
    const QByteArray fieldsPath = "/api/units/" + QByteArray::number(units[0]["id"].toInt()) + "/fields";
    // The id and feature count of the first export are kept, so the second export can be checked
    // as a replacement rather than an addition.
    const int fieldId = array(fieldsPath).at(0).toObject()["id"].toInt();
    const qsizetype features = object("/api/fields/" + QByteArray::number(fieldId))["features"].toArray().size();

    // The field worked on: more area, the same start.
    writeRegistry({QStringLiteral("[Fields]"), QStringLiteral("Count=4"), QStringLiteral("Current=3"), QStringLiteral("[3]"),
                   QStringLiteral("Name=ПОЛЕ 2"), QStringLiteral("Date=11.12.2026"), QStringLiteral("Time=9:05:07"),
                   QStringLiteral("EndDate=11.12.2026"), QStringLiteral("EndTime=11:00:00"), QStringLiteral("Ploshad=0,1")});
    // The second export carries the same field with a later end time and Ploshad 0,1 ha, which is
    // 1000 m².
    exportAndUpload();
    const QJsonArray fields = array(fieldsPath);
    ASSERT_EQ(fields.size(), 1);
    // The same id shows that the existing field was updated rather than a new one created.
    EXPECT_EQ(fields[0]["id"].toInt(), fieldId);
    EXPECT_EQ(fields[0]["boundaries"].toArray().size(), 1);
    EXPECT_EQ(fields[0]["date_end"].toString(), QStringLiteral("11.12.2026 11:00:00"));
    const QJsonObject geo = object("/api/fields/" + QByteArray::number(fieldId));
    // The same number of features shows that the old geometry was replaced, not added to.
    EXPECT_EQ(geo["features"].toArray().size(), features);
    EXPECT_EQ(geo["properties"]["worked"]["area_m2"].toDouble(), 1000.0);
}

TEST_P(OfficeEndToEnd, PositionReportBecomesTheUnitsLastPosition)
{
    kv::gps::SatelliteMonitor monitor;
    kv::gps::TerminalText terminal;
    kv::gps::PositionReport report;
    const auto feed = [&](const QByteArray& bytes) { monitor.feed(bytes, {false, kv::gps::ModeRtk}, terminal, report); };
    // The GPGSV sentence reports 2 satellites in view and the GLGSV sentence reports 1; these are
    // the counts checked further down.
    feed(nmea("GPGSV,1,1,02,12,45,123,40,25,30,210,38") + nmea("GLGSV,1,1,01,70,20,100,33")
         + nmea("GNRMC,090507.00,A,5502.1234,N,03712.5678,E,10.0,45.0,111226,,,R")
         + nmea("GNGGA,090507.00,5502.1234,N,03712.5678,E,4,08,0.9,150.0,M,14.0,M,,"));
    kv::HttpClient http;
    http.setAuthorization(kv::wire::unitAuthorization(key)); // as kvGPS does with [Server] Key
    const auto outcome = report.run(true, http, office->baseUrl() + "/trek_addRtk.php", "KV", "0042");
    EXPECT_EQ(outcome.colour, kv::gps::PanelColour::Green) << outcome.text.toStdString();

    // A second report a second later: the newer one is the last position.
    feed(nmea("GNRMC,090508.00,A,5502.2000,N,03712.6000,E,10.0,45.0,111226,,,R")
         + nmea("GNGGA,090508.00,5502.2000,N,03712.6000,E,4,08,0.9,150.0,M,14.0,M,,"));
    EXPECT_EQ(report.run(true, http, office->baseUrl() + "/trek_addRtk.php", "KV", "0042").colour, kv::gps::PanelColour::Green);

    // A since time far in the past returns every unit's entry. A single entry after two reports
    // shows one position kept per unit.
    const QJsonArray positions = array("/api/positions?since=2000-01-01T00:00:00Z");
    ASSERT_EQ(positions.size(), 1);
    const QJsonObject p = positions[0]["position"].toObject();
    EXPECT_EQ(positions[0]["unit"]["val"].toString(), QStringLiteral("KV"));
    // The latitude 5502.2000 is 55 degrees 2.2 minutes, which is 55 + 2.2/60 degrees.
    EXPECT_DOUBLE_EQ(p["lat"].toDouble(), 55 + 2.2 / 60);
    EXPECT_DOUBLE_EQ(p["lon"].toDouble(), 37 + 12.6 / 60);
    // The time 090508.00 and date 111226 of the second RMC sentence give 09:05:08 UTC on
    // 2026-12-11.
    EXPECT_EQ(p["fix_time"].toString(), QStringLiteral("2026-12-11T09:05:08.000Z"));
    EXPECT_EQ(p["status"].toString(), QStringLiteral("A"));
    EXPECT_EQ(p["mode"].toString(), QStringLiteral("R"));
    // The RMC speed of 10.0 knots times 1.852 gives 18.52 km/h.
    EXPECT_DOUBLE_EQ(p["speed_kmh"].toDouble(), 18.52);
    EXPECT_EQ(p["course_deg"].toDouble(), 45.0);
    EXPECT_EQ(p["gps_sats"].toInt(), 2);
    EXPECT_EQ(p["glonass_sats"].toInt(), 1);

    const QJsonArray units = array("/api/units");
    ASSERT_EQ(units.size(), 1);
    EXPECT_DOUBLE_EQ(units[0]["last_report"]["lat"].toDouble(), 55 + 2.2 / 60);
    // Nothing newer than a time after the reports.
    EXPECT_TRUE(array("/api/positions?since=2999-01-01T00:00:00Z").isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Office, OfficeEndToEnd, ::testing::Values(Backend::Sqlite, Backend::Postgres), kv::test::backendName);

} // namespace
