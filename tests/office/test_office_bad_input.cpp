// Bad input to the units' paths and the API: each case gets a 4xx with a
// reason, nothing of it is stored, and the server goes on answering. Then
// the list of accepted units: others are refused and logged. And a file is
// read once, when it comes: what is stored is what was read then.
#include "OfficeBackends.h"
#include "OfficeProcess.h"
#include "OfficeStoreProbe.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using kv::test::Backend;
using kv::test::multipart;
using kv::test::Part;
using kv::test::postRequest;

namespace {

// The header line of a unit's track, ending in CRLF; the "track without its header" case strips
// exactly kTrackHeader.size() bytes from kTrack to leave only the record.
const QByteArray kTrackHeader = "VERSION;C_SPEED;C_PATH;C_AREA;C_LAT;C_LONG;C_HEIGHT;C_UTM_X;C_UTM_Y;C_AZIMUT;C_FREQ;C_DATE;"
                                "C_TIME;C_QUALITY;C_WIDTH;C_FILL;C_VCC;C_SQUARE;C_PDOP;\r\n";
// One complete record after the header, ending in "*00" and CRLF; the read-once test expects its
// single point at latitude 55.5, and the torn-record test builds on it.
const QByteArray kTrack = kTrackHeader
    + "$GBASE;V4;12,3;10,4;0,1;5530;3700;150;500000;6152000;0;10;150612;123500,00;4;18;1;0;0;0,9;*00\r\n";
// A minimal KML document with an empty Document; the "cut short" case sends only its first 90
// bytes.
const QByteArray kKml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<kml xmlns=\"http://earth.google.com/kml/2.2\">\r\n"
                        "  <Document>\r\n  </Document>\r\n</kml>\r\n";

// Sends a file upload whose single multipart part is named myfile and carries content under
// fileName; the unit list test below relies on the name alone to pick which unit the file belongs
// to.
QByteArray upload(const QByteArray& fileName, const QByteArray& content)
{
    return postRequest("/trek_addFile.php", multipart({{"myfile", content, fileName}}));
}

// The query is appended verbatim, so callers must escape it themselves, as the dates do with %20.
QByteArray work(const QByteArray& query) { return "GET /trek_addWork.php?" + query + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"; }

// A record query with one key changed or left out (value "-" drops it).
QByteArray record(const QByteArray& key = {}, const QByteArray& value = {})
{
    // The record of a good file; its file value is the name upload() uses, so record() unchanged
    // matches a prior upload and gets 404 when none came first.
    const std::pair<QByteArray, QByteArray> keys[] = {
        {"file", "KV_1_3_POLE.txt"}, {"type", "-1"}, {"fileType", "TXT"}, {"name", "POLE"}, {"val", "KV"},
        {"num", "1"}, {"date_begin", "11.12.2026%209:05:07"}, {"date_end", "11.12.2026%2010:15:00"}, {"area", "0"}};
    QByteArray q;
    for (const auto& [k, v] : keys) {
        const QByteArray text = k == key ? value : v;
        // A "-" leaves the key out altogether, so the server sees the field missing rather than
        // empty.
        if (k == key && value == "-")
            continue;
        // Values are joined without escaping: raw non-UTF-8 bytes and percent-escaped ones reach
        // the server as two distinct cases.
        q += (q.isEmpty() ? "" : "&") + k + "=" + text;
    }
    return work(q);
}

// A position report as plain form parts with no file names; skip drops one field by name and lat
// replaces the latitude text.
QByteArray report(const QByteArray& skip = {}, const QByteArray& lat = "5502,1234 N")
{
    std::vector<Part> parts;
    const std::pair<QByteArray, QByteArray> fields[] = {
        {"val", "KV"}, {"num", "1"}, {"wgs84_lat", lat}, {"wgs84_long", "03712,5678 E"}, {"wgs84_date", "11.12.2026"},
        {"wgs84_time", "09:05:07"}, {"nmea_rmc", "$GNRMC,090507.00,A,5502.1234,N,03712.5678,E,0.5,45.0,111226,,,A*00\r\n"},
        {"nmea_gpgsv", "$GPGSV,*00;"}, {"nmea_glgsv", "$GLGSV,*00;"}};
    for (const auto& [k, v] : fields)
        if (k != skip)
            parts.push_back({k, v, {}});
    return postRequest("/trek_addRtk.php", multipart(parts));
}

// One refused request: what names it in failure messages, status is the expected answer code.
struct BadCase {
    const char* what;
    QByteArray request;
    int status;
    // Checked with contains on the body, not compared whole.
    const char* reason; // a part of the answer's text
};

// Each test starts its own office process on a fresh data folder, once per backend.
class OfficeBadInput : public ::testing::TestWithParam<Backend> {
protected:
    // GTEST_SKIP here only leaves this helper, so office stays null and every test checks it
    // before going on.
    void start(const QStringList& extra = {})
    {
        QString failure;
        // Kept so a StoreProbe can later open the same database the server uses.
        options = kv::test::backendOptions(GetParam(), failure);
        if (!failure.isEmpty())
            GTEST_SKIP() << failure.toStdString();
        // Extra options follow the backend ones.
        office = std::make_unique<kv::test::OfficeProcess>(data.path(), options + extra);
        ASSERT_GT(office->port(), 0) << office->log().toStdString();
    }
    // Opens a new connection to the office for each request and returns its status and body.
    kv::test::RawResponse send(const QByteArray& request) { return kv::test::rawRequest(office->port(), request); }

    QTemporaryDir data;
    QStringList options;
    std::unique_ptr<kv::test::OfficeProcess> office;
};

TEST_P(OfficeBadInput, EachIsRefusedWithAReasonAndNothingIsStored)
{
    // The small upload limit lets a track of a few kilobytes be over it.
    start({QStringLiteral("--max-upload"), QStringLiteral("4K")});
    if (!office)
        return;
    // kTrack plus these 5000 bytes is over 4K whether K is read as 1000 or 1024.
    const QByteArray big(5000, 'x');
    // The API wants the test user's session.
    const auto api = [&](const QByteArray& target) {
        return "GET " + target + " HTTP/1.1\r\nHost: x\r\nCookie: " + kv::test::sessionCookies()[office->port()]
            + "\r\nConnection: close\r\n\r\n";
    };
    // Content-Length is taken from the form's size, so the body is sent whole.
    const auto apiPost = [&](const QByteArray& target, const QByteArray& form) {
        return "POST " + target + " HTTP/1.1\r\nHost: x\r\nCookie: " + kv::test::sessionCookies()[office->port()]
            + "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " + QByteArray::number(form.size())
            + "\r\nConnection: close\r\n\r\n" + form;
    };
    // All cases go to one server in turn. chopped(30) cuts the closing boundary off; the huge
    // Content-Length comes with no body, so it must be refused from the headers alone; the chunked
    // case sends no Content-Length at all.
    const BadCase cases[] = {
        // The file upload.
        {"not multipart", postRequest("/trek_addFile.php", kTrack, "text/plain"), 400, "multipart"},
        {"multipart without its closing boundary", postRequest("/trek_addFile.php", multipart({{"myfile", kTrack, "KV_1_3_POLE.txt"}}).chopped(30)), 400, "malformed"},
        {"multipart with a boundary the body does not use", postRequest("/trek_addFile.php", multipart({{"myfile", kTrack, "KV_1_3_POLE.txt"}}), "multipart/form-data; boundary=other"), 400, ""},
        {"no part named myfile", postRequest("/trek_addFile.php", multipart({{"file", kTrack, "KV_1_3_POLE.txt"}})), 400, "myfile"},
        {"two files in one request", postRequest("/trek_addFile.php", multipart({{"myfile", kTrack, "KV_1_3_POLE.txt"}, {"myfile", kTrack, "KV_1_3_POLE.txt"}})), 400, "more than one"},
        {"a file over the limit", upload("KV_1_3_POLE.txt", kTrack + big), 413, "larger"},
        {"a body whose length is over the limit", "POST /trek_addFile.php HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary=b\r\nContent-Length: 99999999999\r\n\r\n", 413, "larger"},
        {"a KML document that is not XML", upload("KV_1_3_POLE.kml", "just text"), 422, "not a KML"},
        {"a KML document of another root", upload("KV_1_3_POLE.kml", "<?xml version=\"1.0\"?><html></html>"), 422, "root"},
        {"a KML document cut short", upload("KV_1_3_POLE.kml", kKml.left(90)), 422, "not a KML"},
        {"a KML coordinate that is not a number", upload("KV_1_3_POLE.kml", "<kml><Placemark><coordinates>a,b,0 </coordinates></Placemark></kml>"), 422, "coordinate"},
        {"a track without its header", upload("KV_1_3_POLE.txt", kTrack.mid(kTrackHeader.size())), 422, "not a track"},
        {"an empty track", upload("KV_1_3_POLE.txt", ""), 422, "not a track"},
        {"a file name with a folder", upload("../KV_1_3_POLE.txt", kTrack), 400, "file name"},
        {"a file name that is not UTF-8", upload("KV_1_3_\xCF\xCE.txt", kTrack), 400, "file name"},
        {"a file that is neither track nor KML", upload("KV_1_3_POLE.exe", kTrack), 400, "neither"},
        // The record of a file.
        {"record without file", record("file", "-"), 400, "missing field: file"},
        {"record without area", record("area", "-"), 400, "missing field: area"},
        {"record without val", record("val", "-"), 400, "missing field: val"},
        {"record with a name that is not UTF-8", record("name", "\xCF\xCE\xCB\xC5"), 400, "name is not UTF-8"},
        {"record with a percent-escaped name that is not UTF-8", record("name", "%CF%CE"), 400, "name is not UTF-8"},
        {"record of a file never uploaded", record(), 404, "no file of that name"},
        {"record with an unknown type", record("type", "7"), 400, "type"},
        {"record whose fileType disagrees", record("fileType", "KML"), 400, "do not agree"},
        {"record with an area that is not a number", record("area", "many"), 400, "area"},
        {"record with a negative area", record("area", "-5"), 400, "area"},
        {"record of another unit's file", record("val", "XX"), 400, "val_num_"},
        {"record whose start is not a date", record("date_begin", "yesterday"), 400, "date_begin"},
        {"record whose end is not a date", record("date_end", "11.13.2026%2010:15:00"), 400, "date_end"},
        {"record whose start has no day", record("date_begin", "%209:05:07"), 400, "date_begin"},
        // The position report.
        {"report not multipart", postRequest("/trek_addRtk.php", "val=KV", "application/x-www-form-urlencoded"), 400, "multipart"},
        {"report without wgs84_lat", report("wgs84_lat"), 400, "missing field: wgs84_lat"},
        {"report without nmea_rmc", report("nmea_rmc"), 400, "missing field: nmea_rmc"},
        {"report with a latitude that is not one", report({}, "north"), 400, "wgs84_lat"},
        {"report with a latitude beyond the pole", report({}, "9502,1234 N"), 400, "wgs84_lat"},
        {"report over the body limit", postRequest("/trek_addRtk.php", multipart({{"val", QByteArray(70000, 'v'), {}}})), 413, "larger"},
        // The API.
        {"a field that does not exist", api("/api/fields/999"), 404, "no such field"},
        {"a unit that does not exist", api("/api/units/999/fields"), 404, "no such unit"},
        {"positions since a time that is not one", api("/api/positions?since=yesterday"), 400, "since"},
        {"a report of a day that is not one", api("/api/report?from=2026-02-30"), 400, "from"},
        {"a report that ends before it starts", api("/api/report?from=2026-06-16&to=2026-06-15"), 400, "before"},
        {"a report of more than 400 days", api("/api/report.csv?from=2025-01-01&to=2026-12-31"), 400, "400 days"},
        {"a report of a unit that is not one", api("/api/report?from=2026-06-16&unit=all"), 400, "unit"},
        {"an export in a format there is none of", api("/api/export?from=2026-06-16&format=pdf"), 400, "format"},
        {"an export of a field that does not exist", api("/api/fields/999/export?format=shp"), 404, "no such field"},
        {"a name of more than 80 characters", apiPost("/api/units/1/name", "name=" + QByteArray(81, 'a')), 400, "at most 80"},
        {"a name of two lines", apiPost("/api/fields/1/name", "name=a%0Ab"), 400, "one line"},
        {"a chunked body where none is streamed", "POST /api/units HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", 411, "Content-Length"},
    };
    // A case that crashed or hung the server would also fail the GET after it, naming the case.
    for (const BadCase& c : cases) {
        const kv::test::RawResponse r = send(c.request);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body.toStdString();
        EXPECT_TRUE(r.body.contains(c.reason)) << c.what << ": " << r.body.toStdString();
        // The server goes on.
        EXPECT_EQ(kv::test::httpGet(office->port(), "/api/units").status, 200) << "after " << c.what;
    }

    // Opened with the server's own options, so it counts rows in the database the server wrote to.
    kv::test::StoreProbe probe(data.path(), options);
    for (const auto& [table, rows] : probe.allRows())
        EXPECT_EQ(rows, 0) << table.toStdString();
    // Neither files/ nor tmp/ keep anything, so a refused upload leaves no partial file behind.
    EXPECT_EQ(probe.storedFiles(), 0);
    EXPECT_EQ(probe.storedFiles(QStringLiteral("tmp")), 0);

    // And good input still goes through.
    EXPECT_EQ(send(upload("KV_1_3_POLE.txt", kTrack)).status, 200);
    // Now the record finds the file uploaded just before it.
    EXPECT_EQ(send(record()).status, 200);
    EXPECT_EQ(send(report()).status, 200);
    // The one good upload and report give one field and one position.
    EXPECT_EQ(probe.rows(QStringLiteral("fields")), 1);
    EXPECT_EQ(probe.rows(QStringLiteral("positions")), 1);
}

TEST_P(OfficeBadInput, OnlyListedUnitsAreAcceptedAndOthersLogged)
{
    // The list mixes a comment, a blank line and a tab between name and number; KV 1 must be read
    // from it for the later uploads to pass.
    QFile list(data.filePath(QStringLiteral("units.txt")));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("# the farm's sprayers\nKV 1\n\nKV\t2\n");
    list.close();
    // Passed after the backend options, as start() appends extra.
    start({QStringLiteral("--units"), list.fileName()});
    if (!office)
        return;

    // Unit 9 of KV is not listed.
    EXPECT_EQ(send(upload("KV_9_3_POLE.txt", kTrack)).status, 403);
    // Changes only val, so the refused unit is OTHER 1, as the log line below expects.
    EXPECT_EQ(send(record("val", "OTHER")).status, 403);
    // The date, time and NMEA fields are empty, yet the answer is 403, not 400.
    EXPECT_EQ(send(postRequest("/trek_addRtk.php", multipart({{"val", "KV", {}}, {"num", "9", {}}, {"wgs84_lat", "5502,1234 N", {}},
                                                               {"wgs84_long", "03712,5678 E", {}}, {"wgs84_date", "", {}},
                                                               {"wgs84_time", "", {}}, {"nmea_rmc", "", {}},
                                                               {"nmea_gpgsv", "", {}}, {"nmea_glgsv", "", {}}})))
                  .status,
              403);
    // Waits for each line, since the log may lag behind the answer.
    for (const char* line : {"refused file KV_9_3_POLE.txt", "refused record of unit OTHER 1", "refused report of unit KV 9"})
        EXPECT_TRUE(office->waitForLog(line)) << line << "\n" << office->log().toStdString();

    kv::test::StoreProbe probe(data.path(), options);
    // A refused unit is not even added to the units table.
    EXPECT_EQ(probe.rows(QStringLiteral("units")), 0);
    EXPECT_EQ(probe.storedFiles(), 0);

    // Listed units go through.
    EXPECT_EQ(send(upload("KV_1_3_POLE.txt", kTrack)).status, 200);
    EXPECT_EQ(send(record()).status, 200);
    EXPECT_EQ(send(report()).status, 200);
    // Only the listed unit KV 1 is stored, once.
    EXPECT_EQ(probe.rows(QStringLiteral("units")), 1);
}

TEST_P(OfficeBadInput, ATornLastRecordIsLeftOutAsTheUnitLeavesItOut)
{
    start();
    if (!office)
        return;
    // Power failed while the unit appended its last record: no line end, no "*00".
    const QByteArray record2 = "$GBASE;V4;12,3;10,4;0,1;5530,01;3700,01;150;500010;6152018;0;10;150612;123510,00;4;18;1;0;0;0,9;*00\r\n";
    // Two whole records, then a third cut off with no "*00" and no line end.
    const QByteArray torn = kTrack + record2 + "$GBASE;V4;12,3;10,4;0,1;5530,02;37";
    // The torn file is still accepted rather than refused as not a track.
    EXPECT_EQ(send(upload("KV_1_3_POLE.txt", torn)).status, 200);
    EXPECT_EQ(send(record()).status, 200);
    const QJsonArray units = kv::test::apiGet(office->port(), "/api/units").array();
    ASSERT_EQ(units.size(), 1);
    const QJsonArray fields = kv::test::apiGet(office->port(), "/api/units/" + QByteArray::number(units[0]["id"].toInt()) + "/fields").array();
    ASSERT_EQ(fields.size(), 1);
    const QJsonObject geo = kv::test::apiGet(office->port(), "/api/fields/" + QByteArray::number(fields[0]["id"].toInt())).object();
    ASSERT_EQ(geo["features"].toArray().size(), 1);
    const QJsonArray line = geo["features"][0]["geometry"]["coordinates"].toArray();
    // Two points: the torn third record is dropped, not reported as an error.
    ASSERT_EQ(line.size(), 2);
    // From record2's latitude text 5530,01: 55 + 30.01/60, about 55.50017.
    EXPECT_DOUBLE_EQ(line[1][1].toDouble(), 55 + 30.01 / 60);
}

TEST_P(OfficeBadInput, AFileIsReadOnceWhenItComesAndItsRecordStoresWhatWasRead)
{
    start();
    if (!office)
        return;
    EXPECT_EQ(send(upload("KV_1_3_POLE.txt", kTrack)).status, 200);
    // The stored bytes spoil after they came: the record does not read
    // them again, it stores the track read at the upload.
    kv::test::StoreProbe probe(data.path(), options);
    // Exactly one blob, so the iterator below finds the uploaded file.
    ASSERT_EQ(probe.storedFiles(), 1);
    QDirIterator stored(data.filePath(QStringLiteral("files")), QDir::Files, QDirIterator::Subdirectories);
    const QString blob = stored.next();
    // Truncates first, so the new bytes replace the blob's old content entirely.
    const auto overwrite = [&](const QByteArray& bytes) {
        QFile f(blob);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    overwrite("not a track");
    // Still 200: the record uses the track parsed at upload, not the spoiled blob.
    EXPECT_EQ(send(record()).status, 200);
    // Walks units, then fields, then the field's GeoJSON, taking the first of each; there is one
    // unit and one field here.
    const auto trackPoints = [&] {
        const QJsonArray units = kv::test::apiGet(office->port(), "/api/units").array();
        const QJsonArray fields =
            kv::test::apiGet(office->port(), "/api/units/" + QByteArray::number(units[0]["id"].toInt()) + "/fields").array();
        const QJsonObject geo = kv::test::apiGet(office->port(), "/api/fields/" + QByteArray::number(fields[0]["id"].toInt())).object();
        return geo["features"][0]["geometry"]["coordinates"].toArray();
    };
    ASSERT_EQ(trackPoints().size(), 1);
    // 55.5 comes from kTrack's single record, not from "not a track".
    EXPECT_DOUBLE_EQ(trackPoints()[0][1].toDouble(), 55.5);

    // The record sent again finds no track waiting and reads the file: as it
    // is now, it is refused and the field keeps its track; as it came, it is
    // stored again.
    const kv::test::RawResponse again = send(record());
    // With nothing left from the upload, the record reads the blob from disk and now fails to
    // parse it.
    EXPECT_EQ(again.status, 422);
    EXPECT_TRUE(again.body.contains("not a track")) << again.body.toStdString();
    // The refused record leaves the field's earlier track in place.
    EXPECT_EQ(trackPoints().size(), 1);
    overwrite(kTrack);
    EXPECT_EQ(send(record()).status, 200);
    EXPECT_EQ(trackPoints().size(), 1);
    // Storing the same record again replaces its shape instead of adding a second one.
    EXPECT_EQ(probe.rows(QStringLiteral("shapes")), 1);
}

// Each test runs on SQLite and on PostgreSQL; start() skips it when the backend cannot be had.
INSTANTIATE_TEST_SUITE_P(Office, OfficeBadInput, ::testing::Values(Backend::Sqlite, Backend::Postgres), kv::test::backendName);

} // namespace
