// What kvOffice trusts, attacked from the farm's network as a hostile party
// would, on SQLite and on PostgreSQL: units prove who they are with their
// keys (a request without its unit's key changes nothing and is logged), a
// replaced upload stays as history, changes come only from the server's own
// pages, login guesses are limited without locking the manager out, and
// users see and do only what their role and units allow.
#include "OfficeBackends.h"
#include "OfficeProcess.h"
#include "OfficeStoreProbe.h"

#include "office/auth/LoginLimiter.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <thread>

using kv::test::Backend;
using kv::test::multipart;
using kv::test::postRequest;
using kv::test::RawResponse;
using kv::test::withKey;

namespace {

// kTrack is a header row plus one GBASE record. kTrack2 appends a second record, so its bytes, and
// with them its SHA-256 and stored blob, differ from kTrack's.
const QByteArray kTrack = "VERSION;C_SPEED;C_PATH;C_AREA;C_LAT;C_LONG;C_HEIGHT;C_UTM_X;C_UTM_Y;C_AZIMUT;C_FREQ;C_DATE;C_TIME;C_QUALITY;"
                          "C_WIDTH;C_FILL;C_VCC;C_SQUARE;C_PDOP;\r\n"
                          "$GBASE;V4;12,3;10,4;0,1;5530;3700;150;500000;6152000;0;10;150612;123500,00;4;18;1;0;0;0,9;*00\r\n";
const QByteArray kTrack2 = kTrack + "$GBASE;V4;12,3;10,4;0,1;5530,01;3700,01;150;500010;6152018;0;10;150612;123510,00;4;18;1;0;0;0,9;*00\r\n";

// Builds one Placemark polygon per strip, its first longitude 37.i so the strips differ. kml(0) is
// a valid document with no strips, which is used to try to empty a field.
QByteArray kml(int strips)
{
    QByteArray k = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<kml xmlns=\"http://earth.google.com/kml/2.2\"><Document>";
    for (int i = 0; i < strips; ++i)
        k += "<Placemark><Polygon><outerBoundaryIs><LinearRing><coordinates>37." + QByteArray::number(i)
            + ",55.5,0 37.0001,55.5,0 37.0001,55.5001,0 </coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark>";
    return k + "</Document></kml>\r\n";
}

// The upload carries no key; withKey adds one where a test needs it.
QByteArray fileRequest(const QByteArray& name, const QByteArray& content)
{
    return postRequest("/trek_addFile.php", multipart({{"myfile", content, name}}));
}

// A negative type selects the TXT track and any other type the KML file. The unit defaults to KV
// 0042, and the space in each date is sent as %20.
QByteArray recordRequest(const QByteArray& file, int type, const QByteArray& name, const QByteArray& area,
                         const QByteArray& unit = "val=KV&num=0042")
{
    return "GET /trek_addWork.php?file=" + file + "&type=" + QByteArray::number(type) + "&fileType=" + (type < 0 ? "TXT" : "KML")
        + "&name=" + name + "&" + unit + "&date_begin=11.12.2026%209:05:07&date_end=11.12.2026%2010:15:00&area=" + area
        + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
}

// The default latitude 5502,1234 N is what /api/units later shows as 55 + 2.1234 / 60. The mode
// argument becomes the mode field of the RMC sentence.
QByteArray reportRequest(const QByteArray& val, const QByteArray& num, const QByteArray& lat = "5502,1234 N",
                         const QByteArray& mode = "A")
{
    return postRequest("/trek_addRtk.php",
                       multipart({{"val", val, {}}, {"num", num, {}}, {"wgs84_lat", lat, {}}, {"wgs84_long", "03712,5678 E", {}},
                                  {"wgs84_date", "11.12.2026", {}}, {"wgs84_time", "09:05:07", {}},
                                  {"nmea_rmc", "$GNRMC,090507.00,A,5502.1234,N,03712.5678,E,0.5,45.0,111226,,," + mode + "*00\r\n", {}},
                                  {"nmea_gpgsv", "$GPGSV,*00;", {}}, {"nmea_glgsv", "$GLGSV,*00;", {}}}));
}

// A request as a page of origin sends it, with a session.
QByteArray fromPage(const QByteArray& method, const QByteArray& target, const QByteArray& cookie, const QByteArray& json = {},
                    const QByteArray& origin = "http://127.0.0.1")
{
    // An empty origin leaves the Origin header out; the default is the server's own plain http
    // address.
    return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + (origin.isEmpty() ? QByteArray() : "Origin: " + origin + "\r\n")
        + "Cookie: " + cookie + "\r\nConnection: close\r\nContent-Type: application/json\r\nContent-Length: "
        + QByteArray::number(json.size()) + "\r\n\r\n" + json;
}

// X-Forwarded-For carries the address the login limiter counts. The optional cookie passes the
// device cookie of an earlier login, and both fields are percent-encoded.
QByteArray loginForm(const QByteArray& name, const QByteArray& password, const QByteArray& address,
                     const QByteArray& cookie = {}, const QByteArray& origin = "http://127.0.0.1")
{
    const QByteArray body = "name=" + name.toPercentEncoding() + "&password=" + password.toPercentEncoding();
    return "POST /login HTTP/1.1\r\nHost: 127.0.0.1\r\n" + (origin.isEmpty() ? QByteArray() : "Origin: " + origin + "\r\n")
        + "X-Forwarded-For: " + address + "\r\n" + (cookie.isEmpty() ? QByteArray() : "Cookie: " + cookie + "\r\n")
        + "Connection: close\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// "name=value" of each Set-Cookie of an answer, by name.
std::map<QByteArray, QByteArray> cookies(const RawResponse& r)
{
    // Several cookies with the same name keep only the last one.
    std::map<QByteArray, QByteArray> out;
    for (const QByteArray& line : r.headers.split('\n')) {
        if (!line.toLower().startsWith("set-cookie:"))
            continue;
        // mid(11) skips the 11 characters of "set-cookie:"; only the part before the first ';' is
        // kept, so attributes are dropped and trimming removes the CR.
        const QByteArray pair = line.mid(11).trimmed().split(';').value(0);
        out[pair.left(pair.indexOf('='))] = pair;
    }
    return out;
}

class OfficeTrust : public ::testing::TestWithParam<Backend> {
protected:
    // On a backend that cannot be set up, such as a missing PostgreSQL, this returns false with
    // the reason in skipped for GTEST_SKIP. Otherwise it returns whether the server got a port.
    bool start(const QStringList& extra = {})
    {
        QString failure;
        options = kv::test::backendOptions(GetParam(), failure);
        if (!failure.isEmpty()) {
            skipped = failure;
            return false;
        }
        office = std::make_unique<kv::test::OfficeProcess>(data.path(), options + extra);
        return office->port() > 0;
    }
    RawResponse send(const QByteArray& request) { return kv::test::rawRequest(office->port(), request); }
    // Enrols the unit in the store at data.path() with the same backend options and returns its
    // key.
    QByteArray enrol(const QString& val, const QString& num) { return kv::test::OfficeProcess::enrol(data.path(), options, val, num); }
    QJsonDocument api(const QByteArray& target, const QByteArray& cookie)
    {
        // Sends without an Origin, as a plain API read; a body that is not JSON gives a null
        // document.
        return QJsonDocument::fromJson(send(fromPage("GET", target, cookie, {}, {})).body);
    }
    QByteArray admin() { return kv::test::sessionCookies()[office->port()]; }

    QTemporaryDir data;
    QStringList options;
    QString skipped;
    std::unique_ptr<kv::test::OfficeProcess> office;
};

TEST_P(OfficeTrust, WithoutItsKeyNobodyUploadsRecordsOrReportsAsAUnit)
{
    if (!start())
        GTEST_SKIP() << skipped.toStdString();
    ASSERT_GT(office->port(), 0) << office->log().toStdString();
    const QByteArray key = enrol(QStringLiteral("KV"), QStringLiteral("0042"));
    const QByteArray otherKey = enrol(QStringLiteral("KV"), QStringLiteral("0043"));
    // 256 bits in base64 without padding need ceil(256 / 6) = 43 characters.
    ASSERT_EQ(key.size(), 43) << "256 bits in URL-safe base64";
    ASSERT_FALSE(otherKey.isEmpty());
    ASSERT_NE(key, otherKey);

    // The unit's field and position, sent with its key.
    ASSERT_EQ(send(withKey(fileRequest("KV_0042_3_POLE.txt", kTrack), key)).status, 200);
    ASSERT_EQ(send(withKey(recordRequest("KV_0042_3_POLE.txt", -1, "POLE", "0"), key)).status, 200);
    ASSERT_EQ(send(withKey(fileRequest("KV_0042_3_POLE.kml", kml(2)), key)).status, 200);
    ASSERT_EQ(send(withKey(recordRequest("KV_0042_3_POLE.kml", 0, "POLE", "1500"), key)).status, 200);
    ASSERT_EQ(send(withKey(reportRequest("KV", "0042"), key)).status, 200);

    // Taken after the lawful uploads, this snapshot is what every refused request must leave
    // untouched.
    kv::test::StoreProbe probe(data.path(), options);
    const auto before = probe.allRows();
    const int filesBefore = probe.storedFiles();

    // status, reason and logged are the expected answer status, a text the body must contain and
    // the log line the server must write.
    struct Attack {
        const char* what;
        QByteArray request;
        int status;
        const char* reason;
        const char* logged;
    };
    const QByteArray southPole = reportRequest("KV", "0042", "8959,9999 S");
    const Attack attacks[] = {
        {"the field renamed, its area set", recordRequest("KV_0042_3_POLE.kml", 0, "HACKED", "999999999"), 401, "no unit key",
         "refused record from 127.0.0.1: no unit key"},
        {"its strips replaced by an empty document", fileRequest("KV_0042_3_POLE.kml", kml(0)), 401, "no unit key",
         "refused file from 127.0.0.1: no unit key"},
        {"the unit moved to the South Pole", southPole, 401, "no unit key", "refused report from 127.0.0.1: no unit key"},
        {"moved with another unit's key", withKey(southPole, otherKey), 401, "the key is not this unit's",
         "refused report of unit KV 0042 from 127.0.0.1: the key is not this unit's"},
        {"renamed with another unit's key", withKey(recordRequest("KV_0042_3_POLE.kml", 0, "HACKED", "999999999"), otherKey), 401,
         "the key is not this unit's", "refused record of unit KV 0042 from 127.0.0.1: the key is not this unit's"},
        {"a file of the unit with another unit's key", withKey(fileRequest("KV_0042_3_POLE.kml", kml(0)), otherKey), 401,
         "the key is not this file's unit's", "refused file KV_0042_3_POLE.kml from 127.0.0.1: the key is not this file's unit's"},
        {"moved with a made-up key", withKey(southPole, "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"), 401, "unknown unit key",
         "refused report from 127.0.0.1: unknown unit key"},
        // A web page of another site posting through a browser: refused
        // even with the key (a page could not know it, but the path is
        // never a browser's).
        {"a report a web page sent", withKey(southPole, key).replace("Connection: close", "Origin: http://evil.example\r\nConnection: close"),
         403, "web pages", "refused report from 127.0.0.1: sent by a web browser"},
    };
    // waitForLog is used because the server's log line may appear after the answer has arrived.
    for (const Attack& a : attacks) {
        const RawResponse r = send(a.request);
        EXPECT_EQ(r.status, a.status) << a.what << ": " << r.body.toStdString();
        EXPECT_TRUE(r.body.contains(a.reason)) << a.what << ": " << r.body.toStdString();
        EXPECT_TRUE(office->waitForLog(a.logged)) << a.what << "\n" << office->log().toStdString();
    }

    // Nothing of it stored: the field, its strips and the position as the unit sent them.
    EXPECT_EQ(probe.allRows(), before);
    EXPECT_EQ(probe.storedFiles(), filesBefore);
    // Refused uploads also leave no file in the temporary area.
    EXPECT_EQ(probe.storedFiles(QStringLiteral("tmp")), 0);
    const QJsonArray units = kv::test::apiGet(office->port(), "/api/units").array();
    // Both enrolled units exist, 0042 and 0043; the first entry is taken as 0042.
    ASSERT_EQ(units.size(), 2);
    EXPECT_DOUBLE_EQ(units[0]["last_report"]["lat"].toDouble(), 55 + 2.1234 / 60);
    const QJsonArray fields = kv::test::apiGet(office->port(), "/api/units/" + QByteArray::number(units[0]["id"].toInt()) + "/fields").array();
    ASSERT_EQ(fields.size(), 1);
    EXPECT_EQ(fields[0]["name"].toString(), QStringLiteral("POLE"));
    // 1500 comes from the area of the lawful record; the refused one asked for 999999999 and a new
    // name.
    EXPECT_EQ(fields[0]["worked"]["area_m2"].toDouble(), 1500.0);
    int strips = 0;
    // Each strip feature adds one, since a bool converts to 0 or 1. The two strips of kml(2) must
    // survive the attempt with kml(0).
    for (const QJsonValue& f : kv::test::apiGet(office->port(), "/api/fields/" + QByteArray::number(fields[0]["id"].toInt()))["features"].toArray())
        strips += f["properties"]["kind"].toString() == u"strip";
    EXPECT_EQ(strips, 2);

    // The key is kept only as a hash and written into no log line.
    EXPECT_FALSE(office->log().contains(key));
    QSqlDatabase db = probe.db().connection();
    const QString stored = kv::office::scalar(db, QStringLiteral("SELECT key_hash FROM units WHERE num = '0042'")).toString();
    // The stored value has 64 characters and does not contain the key's text.
    EXPECT_EQ(stored.size(), 64);
    EXPECT_FALSE(stored.contains(QString::fromLatin1(key)));

    // A new key replaces the old one.
    const QByteArray renewed = enrol(QStringLiteral("KV"), QStringLiteral("0042"));
    // After a new enrolment the old key is answered like any wrong key.
    EXPECT_EQ(send(withKey(reportRequest("KV", "0042"), key)).status, 401);
    EXPECT_EQ(send(withKey(reportRequest("KV", "0042"), renewed)).status, 200);
}

TEST_P(OfficeTrust, AReplacedUploadStaysAsHistoryAndItsFileOutlivesARestart)
{
    if (!start())
        GTEST_SKIP() << skipped.toStdString();
    ASSERT_GT(office->port(), 0) << office->log().toStdString();
    const QByteArray key = enrol(QStringLiteral("KV"), QStringLiteral("0042"));
    ASSERT_EQ(send(withKey(fileRequest("KV_0042_3_POLE.txt", kTrack), key)).status, 200);
    ASSERT_EQ(send(withKey(recordRequest("KV_0042_3_POLE.txt", -1, "POLE", "0"), key)).status, 200);
    // The same record again replaces nothing.
    ASSERT_EQ(send(withKey(recordRequest("KV_0042_3_POLE.txt", -1, "POLE", "0"), key)).status, 200);
    // The field exported again, longer and renamed.
    ASSERT_EQ(send(withKey(fileRequest("KV_0042_3_POLE.txt", kTrack2), key)).status, 200);
    ASSERT_EQ(send(withKey(recordRequest("KV_0042_3_POLE.txt", -1, "LUG", "0"), key)).status, 200);

    // Restarting shows that the startup of the server keeps the blob of the replaced upload.
    office->stop();
    office = std::make_unique<kv::test::OfficeProcess>(data.path(), options);
    ASSERT_GT(office->port(), 0) << office->log().toStdString();

    // Blobs are stored by content as files/<first two hex digits>/<full SHA-256 hex>; a hash
    // beginning "ab12" lands in files/ab/.
    const auto blobPath = [&](const QByteArray& bytes) {
        const QString sha = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        return data.filePath(QStringLiteral("files/%1/%2").arg(sha.left(2), sha));
    };
    EXPECT_TRUE(QFile::exists(blobPath(kTrack))) << "the replaced file was removed at the start";
    EXPECT_TRUE(QFile::exists(blobPath(kTrack2)));

    kv::test::StoreProbe probe(data.path(), options);
    QSqlDatabase db = probe.db().connection();
    // The single history row is the replaced upload: the first track's blob and the field name
    // POLE it had before the rename to LUG.
    QSqlQuery q = kv::office::exec(db, QStringLiteral("SELECT file_name, blob, field_name FROM field_file_history"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("KV_0042_3_POLE.txt"));
    EXPECT_EQ(q.value(1).toString(), QFileInfo(blobPath(kTrack)).fileName());
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("POLE"));
    EXPECT_FALSE(q.next()) << "one replacement, one row";
    // Drops the finished query so it holds no open statement on the store while the server is
    // asked next.
    q = QSqlQuery();

    const QJsonArray units = kv::test::apiGet(office->port(), "/api/units").array();
    const QJsonArray fields = kv::test::apiGet(office->port(), "/api/units/" + QByteArray::number(units[0]["id"].toInt()) + "/fields").array();
    ASSERT_EQ(fields.size(), 1);
    EXPECT_EQ(fields[0]["name"].toString(), QStringLiteral("LUG"));
}

TEST_P(OfficeTrust, OpenUnitsTakeUnitsWithoutAKeyButNoneAsAUnitThatHasOne)
{
    // With --open-units a unit without an enrolled key is taken, like 0007, but a unit that has a
    // key, like 0008, must still send it.
    if (!start({QStringLiteral("--open-units")}))
        GTEST_SKIP() << skipped.toStdString();
    ASSERT_GT(office->port(), 0) << office->log().toStdString();
    EXPECT_TRUE(office->log().contains("warning: units without a key are taken (--open-units)"));
    EXPECT_TRUE(api("/api/me", admin())["open_units"].toBool());

    EXPECT_EQ(send(reportRequest("KV", "0007")).status, 200);
    const QByteArray key = enrol(QStringLiteral("KV"), QStringLiteral("0008"));
    const RawResponse keyless = send(reportRequest("KV", "0008"));
    EXPECT_EQ(keyless.status, 401);
    EXPECT_TRUE(keyless.body.contains("this unit has a key and did not send it")) << keyless.body.toStdString();
    EXPECT_EQ(send(withKey(reportRequest("KV", "0008"), key)).status, 200);
    // A file sent without a key is no file of the unit that has one.
    EXPECT_EQ(send(fileRequest("KV_0008_1_POLE.txt", kTrack)).status, 200);
    EXPECT_EQ(send(withKey(recordRequest("KV_0008_1_POLE.txt", -1, "POLE", "0", "val=KV&num=0008"), key)).status, 404);
    EXPECT_EQ(send(withKey(fileRequest("KV_0008_1_POLE.txt", kTrack), key)).status, 200);
    EXPECT_EQ(send(withKey(recordRequest("KV_0008_1_POLE.txt", -1, "POLE", "0", "val=KV&num=0008"), key)).status, 200);
}

TEST_P(OfficeTrust, ChangesComeOnlyFromThisServersOwnPagesAndTheLoginOnlyFromAForm)
{
    if (!start())
        GTEST_SKIP() << skipped.toStdString();
    ASSERT_GT(office->port(), 0) << office->log().toStdString();
    const QByteArray user = kv::test::kOfficeUser;
    const QByteArray password = kv::test::kOfficePassword;
    const QByteArray body = "name=" + user + "&password=" + password;
    // Sends a POST with the given extra headers and body, so each case varies only the Origin, the
    // content type and where the password travels.
    const auto form = [&](const QByteArray& target, const QByteArray& headers, const QByteArray& content) {
        return send("POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "Connection: close\r\nContent-Length: "
                    + QByteArray::number(content.size()) + "\r\n\r\n" + content);
    };
    const QByteArray formType = "Content-Type: application/x-www-form-urlencoded\r\n";
    struct Case {
        const char* what;
        RawResponse answer;
        int status;
    };
    // The password in the query string is refused (400) even when the body holds it too. Any
    // Origin but this server's exact address is refused (403), including the same host on another
    // port or no Origin at all, and multipart is refused (400). None of these may set a cookie.
    const Case cases[] = {
        {"the password in the address", form("/login?" + body, "Origin: http://127.0.0.1\r\n" + formType, {}), 400},
        {"the password in the address and the body", form("/login?" + body, "Origin: http://127.0.0.1\r\n" + formType, body), 400},
        {"a login from another site", form("/login", "Origin: http://evil.example\r\n" + formType, body), 403},
        {"a login from this host on another port", form("/login", "Origin: http://127.0.0.1:1\r\n" + formType, body), 403},
        {"a login without an Origin", form("/login", formType, body), 403},
        {"a login as multipart", form("/login", "Origin: http://127.0.0.1\r\nContent-Type: multipart/form-data; boundary=x\r\n",
                                      "--x\r\nContent-Disposition: form-data; name=\"name\"\r\n\r\n" + user + "\r\n--x--\r\n"), 400},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.answer.status, c.status) << c.what << ": " << c.answer.body.toStdString();
        EXPECT_FALSE(c.answer.headers.toLower().contains("set-cookie")) << c.what;
    }
    // The form of this server's login page logs in.
    const RawResponse right = form("/login", "Origin: http://127.0.0.1\r\n" + formType, body);
    EXPECT_EQ(right.status, 303);
    EXPECT_FALSE(cookies(right)["kvoffice_session"].isEmpty());

    // Another site's page cannot make the admin's browser change anything.
    const QByteArray addUser = R"({"name":"mallory","password":"mallory-password","role":"admin"})";
    // Neither a foreign Origin nor a missing one lets the admin's session change anything; the
    // rows below show no user was added and the session still works.
    EXPECT_EQ(send(fromPage("POST", "/api/users", admin(), addUser, "http://evil.example")).status, 403);
    EXPECT_EQ(send(fromPage("POST", "/api/users", admin(), addUser, {})).status, 403);
    EXPECT_EQ(send(fromPage("POST", "/logout", admin(), {}, "http://evil.example")).status, 403);
    EXPECT_TRUE(office->waitForLog("refused POST /api/users from 127.0.0.1: Origin \"http://evil.example\" is not this server's"));
    EXPECT_TRUE(kv::test::logInAs(office->port(), "mallory", "mallory-password").isEmpty());
    EXPECT_EQ(kv::test::httpGet(office->port(), "/api/units").status, 200) << "the session goes on";
    EXPECT_EQ(send(fromPage("POST", "/api/users", admin(), addUser)).status, 201) << "from the server's own page";
}

TEST_P(OfficeTrust, ParallelGuessesAreCountedAndNeverKeepTheManagerOut)
{
    if (!start())
        GTEST_SKIP() << skipped.toStdString();
    ASSERT_GT(office->port(), 0) << office->log().toStdString();
    const QByteArray user = kv::test::kOfficeUser;
    const QByteArray password = kv::test::kOfficePassword;

    // The manager's own browser has logged in before.
    const RawResponse first = send(loginForm(user, password, "10.0.0.1"));
    ASSERT_EQ(first.status, 303);
    const QByteArray device = cookies(first)["kvoffice_device"];
    ASSERT_FALSE(device.isEmpty());

    // 24 guesses from one address at once: five are looked at.
    std::vector<int> statuses(24);
    std::vector<std::thread> guesses;
    for (std::size_t i = 0; i < statuses.size(); ++i)
        guesses.emplace_back([&, i] { statuses[i] = send(loginForm(user, "guess-" + QByteArray::number(int(i)), "10.6.6.6")).status; });
    for (std::thread& t : guesses)
        t.join();
    // Exact counts under 24 racing requests show that no more guesses are looked at than kPairMax.
    // With five, 5 answers are 401 and 19 are 429.
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 401), kv::office::LoginLimiter::kPairMax);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 429), 24 - kv::office::LoginLimiter::kPairMax);
    // That address is stopped for that name, even with the right password.
    const RawResponse stopped = send(loginForm(user, password, "10.6.6.6"));
    EXPECT_EQ(stopped.status, 429);
    EXPECT_TRUE(cookies(stopped).empty());
    // The manager, elsewhere, is not.
    EXPECT_EQ(send(loginForm(user, password, "10.0.0.2")).status, 303);

    // Guesses from ever more addresses slow the name: then at most one
    // attempt in two seconds is looked at, from anywhere...
    // (the five looked at above count for the name too)
    for (int i = kv::office::LoginLimiter::kPairMax; i < kv::office::LoginLimiter::kNameSlowAfter; ++i)
        EXPECT_EQ(send(loginForm(user, "guess", "10.7.0." + QByteArray::number(i))).status, 401) << i;
    std::vector<int> burst(6);
    std::vector<std::thread> burstThreads;
    for (std::size_t i = 0; i < burst.size(); ++i)
        burstThreads.emplace_back([&, i] { burst[i] = send(loginForm(user, "guess", "10.8.0." + QByteArray::number(int(i)))).status; });
    for (std::thread& t : burstThreads)
        t.join();
    // Of six simultaneous guesses from fresh addresses, only one is looked at once the name is
    // slowed.
    EXPECT_EQ(std::count(burst.begin(), burst.end(), 401), 1);
    const RawResponse slowed = send(loginForm(user, password, "10.9.9.9"));
    // The right password may still get through if the two-second window has passed, so Retry-After
    // is checked only on a 429. The 12 skips "retry-after:", and up to 4 characters of the value
    // are read.
    if (slowed.status == 429) {
        const int after = slowed.headers.mid(slowed.headers.toLower().indexOf("retry-after:") + 12, 4).trimmed().toInt();
        EXPECT_GE(after, 1);
        EXPECT_LE(after, 2);
    }
    // ... but the manager's browser logs in at once, even from the address
    // of the guesses.
    const RawResponse manager = send(loginForm(user, password, "10.6.6.6", device));
    EXPECT_EQ(manager.status, 303) << manager.body.toStdString();
    EXPECT_TRUE(office->waitForLog("login of \"kv-test\" from 10.6.6.6"));
}

TEST_P(OfficeTrust, UsersSeeOnlyTheirUnitsAndDoOnlyWhatTheirRoleAllows)
{
    // --open-units lets the two units below report without keys.
    if (!start({QStringLiteral("--open-units")}))
        GTEST_SKIP() << skipped.toStdString();
    ASSERT_GT(office->port(), 0) << office->log().toStdString();
    // Two units, each with a field and a position.
    for (const QByteArray num : {"0001", "0002"}) {
        ASSERT_EQ(send(fileRequest("KV_" + num + "_1_POLE.txt", kTrack)).status, 200);
        ASSERT_EQ(send(recordRequest("KV_" + num + "_1_POLE.txt", -1, "POLE", "0", "val=KV&num=" + num)).status, 200);
        ASSERT_EQ(send(reportRequest("KV", num)).status, 200);
    }
    const QJsonArray all = api("/api/units", admin()).array();
    ASSERT_EQ(all.size(), 2);
    // The first unit listed is taken as mine, to which the client is limited, and the second as
    // theirs.
    const int mine = all[0]["id"].toInt(), theirs = all[1]["id"].toInt();
    const int theirField = api("/api/units/" + QByteArray::number(theirs) + "/fields", admin()).array().at(0)["id"].toInt();

    // A dealer's customer, limited to the first unit.
    const RawResponse added = send(fromPage("POST", "/api/users", admin(),
                                            R"({"name":"client","password":"client-password","role":"viewer","units":[)"
                                                + QByteArray::number(mine) + "]}"));
    ASSERT_EQ(added.status, 201) << added.body.toStdString();
    const int clientId = QJsonDocument::fromJson(added.body)["id"].toInt();
    const QByteArray client = kv::test::logInAs(office->port(), "client", "client-password");
    ASSERT_FALSE(client.isEmpty());
    EXPECT_EQ(api("/api/me", client)["role"].toString(), QStringLiteral("viewer"));

    const QJsonArray seen = api("/api/units", client).array();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0]["id"].toInt(), mine);
    const QJsonArray positions = api("/api/positions", client).array();
    ASSERT_EQ(positions.size(), 1);
    EXPECT_EQ(positions[0]["unit"]["id"].toInt(), mine);
    // Returns only the status of a GET sent without an Origin under the given session.
    const auto get = [&](const QByteArray& target, const QByteArray& cookie) { return send(fromPage("GET", target, cookie, {}, {})).status; };
    EXPECT_EQ(get("/api/units/" + QByteArray::number(mine) + "/fields", client), 200);
    // The other unit's fields, field, export and route answer 404 to the client, while the admin
    // gets 200 for the same field.
    EXPECT_EQ(get("/api/units/" + QByteArray::number(theirs) + "/fields", client), 404);
    EXPECT_EQ(get("/api/fields/" + QByteArray::number(theirField), client), 404);
    EXPECT_EQ(get("/api/fields/" + QByteArray::number(theirField), admin()), 200);
    EXPECT_EQ(get("/api/fields/" + QByteArray::number(theirField) + "/export?format=kml", client), 404);
    EXPECT_EQ(get("/api/units/" + QByteArray::number(theirs) + "/route?date=2026-12-11", client), 404);
    EXPECT_EQ(get("/api/units/" + QByteArray::number(mine) + "/route?date=2026-12-11", client), 200);
    // The live view and the work of a period leave the other unit out.
    const QJsonArray live = api("/api/live", client)["units"].toArray();
    ASSERT_EQ(live.size(), 1);
    EXPECT_EQ(live[0]["unit"]["id"].toInt(), mine);
    EXPECT_EQ(api("/api/live", admin())["units"].toArray().size(), 2);
    const QByteArray period = "from=2012-06-15&to=2012-06-15"; // the day of the tracks' times
    EXPECT_EQ(get("/api/report?" + period + "&unit=" + QByteArray::number(theirs), client), 404);
    const QByteArray report = send(fromPage("GET", "/api/report?" + period, client, {}, {})).body;
    const QByteArray adminReport = send(fromPage("GET", "/api/report?" + period, admin(), {}, {})).body;
    // Units appear in the report by number, so "0002" in the client's report would mean the other
    // unit leaked.
    EXPECT_TRUE(adminReport.contains("\"0002\"")) << adminReport.toStdString();
    EXPECT_TRUE(report.contains("\"0001\"")) << report.toStdString();
    EXPECT_FALSE(report.contains("\"0002\"")) << report.toStdString();

    // A viewer changes nothing; only an admin manages users and keys.
    EXPECT_EQ(get("/api/users", client), 403);
    // Each change a viewer tries is refused with 403, including raising its own role.
    EXPECT_EQ(send(fromPage("POST", "/api/users", client, R"({"name":"x","password":"xxxxxxxxxx"})")).status, 403);
    EXPECT_EQ(send(fromPage("POST", "/api/units/enrol", client, R"({"val":"KV","num":"0001"})")).status, 403);
    EXPECT_EQ(send(fromPage("POST", "/api/users/" + QByteArray::number(clientId), client, R"({"role":"admin"})")).status, 403);
    EXPECT_EQ(send(fromPage("POST", "/api/units/" + QByteArray::number(mine) + "/name", client, {})).status, 403);

    // Sessions: each sees its own, the admin all, and ends the client's.
    const QJsonArray own = api("/api/sessions", client).array();
    ASSERT_EQ(own.size(), 1);
    EXPECT_TRUE(own[0]["current"].toBool());
    QByteArray clientSession;
    for (const QJsonValue& s : api("/api/sessions", admin()).array())
        if (s["user"].toString() == u"client")
            clientSession = s["id"].toString().toLatin1();
    // Session ids are 64 characters; the admin's list is the only way here to learn the client's.
    ASSERT_EQ(clientSession.size(), 64);
    EXPECT_EQ(send(fromPage("DELETE", "/api/sessions/" + clientSession, admin())).status, 200);
    // Ending the session on the admin's side makes the client's cookie answer 401 at once.
    EXPECT_EQ(get("/api/units", client), 401);

    // A new password; a role; the units widened.
    EXPECT_EQ(send(fromPage("POST", "/api/users/" + QByteArray::number(clientId), admin(),
                            R"({"password":"client-password-2","role":"manager","units":"all"})"))
                  .status,
              200);
    // The old password stops working once the new one is set; with the role manager and units
    // "all", both units become visible.
    EXPECT_TRUE(kv::test::logInAs(office->port(), "client", "client-password").isEmpty());
    const QByteArray manager = kv::test::logInAs(office->port(), "client", "client-password-2");
    ASSERT_FALSE(manager.isEmpty());
    EXPECT_EQ(api("/api/units", manager).array().size(), 2);
    EXPECT_EQ(get("/api/users", manager), 403) << "a manager does not manage users";

    // The last admin stays one; the others go.
    const int adminId = api("/api/users", admin()).array().at(1)["id"].toInt(); // by name: client, kv-test
    // Deleting or demoting the last admin is refused with 409, while deleting the client succeeds
    // and ends its session.
    EXPECT_EQ(send(fromPage("DELETE", "/api/users/" + QByteArray::number(adminId), admin())).status, 409);
    EXPECT_EQ(send(fromPage("POST", "/api/users/" + QByteArray::number(adminId), admin(), R"({"role":"viewer"})")).status, 409);
    EXPECT_EQ(send(fromPage("DELETE", "/api/users/" + QByteArray::number(clientId), admin())).status, 200);
    EXPECT_EQ(get("/api/units", manager), 401);
    EXPECT_TRUE(kv::test::logInAs(office->port(), "client", "client-password-2").isEmpty());

    // An admin gives a unit its key on the page; the unit sends with it.
    const RawResponse enrolled = send(fromPage("POST", "/api/units/enrol", admin(), R"({"val":"KV","num":"0003"})"));
    ASSERT_EQ(enrolled.status, 200) << enrolled.body.toStdString();
    const QByteArray key = QJsonDocument::fromJson(enrolled.body)["key"].toString().toLatin1();
    // Once a unit has a key from the page, it must send it: without the key it gets 401 even under
    // --open-units.
    EXPECT_EQ(send(reportRequest("KV", "0003")).status, 401);
    EXPECT_EQ(send(withKey(reportRequest("KV", "0003"), key)).status, 200);
    EXPECT_FALSE(office->log().contains(key));
}

// Each test runs once on SQLite and once on PostgreSQL, named by backendName; start skips a
// backend that cannot be set up.
INSTANTIATE_TEST_SUITE_P(Office, OfficeTrust, ::testing::Values(Backend::Sqlite, Backend::Postgres), kv::test::backendName);

} // namespace
