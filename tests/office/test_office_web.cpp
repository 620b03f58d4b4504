// The office's web side: who may see what (a session for every page and
// API path, none for the units' paths), the login's cookie, logout, the
// limit on guessing, users stored as memory-hard hashes; and a farm manager
// in a real headless Chromium looking at a field that the real kvCalendar
// export sent and at the position that kvGPS reported.
#include "OfficeBackends.h"
#include "OfficeProcess.h"
#include "calendar-export/ExportFixture.h"
#include "work/NmeaText.h"

#include "calendar/core/PolygonArea.h"
#include "calendar/export/KmlExport.h"
#include "calendar/export/TrackUpload.h"
#include "common/HttpClient.h"
#include "core/PositionReport.h"
#include "core/SatelliteMonitor.h"
#include "core/SettingSteps.h"
#include "core/TerminalText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <cmath>

using kv::test::Backend;
using kv::test::httpGet;
using kv::test::logInAs;
using kv::test::rawRequest;

namespace {

QByteArray header(const kv::test::RawResponse& r, const QByteArray& name)
{
    for (const QByteArray& line : r.headers.split('\n'))
        if (line.toLower().startsWith(name.toLower() + ":"))
            return line.mid(name.size() + 1).trimmed();
    return {};
}

kv::test::RawResponse getWith(int port, const QByteArray& target, const QByteArray& cookie)
{
    return rawRequest(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + cookie + "\r\nConnection: close\r\n\r\n");
}

kv::test::RawResponse postForm(int port, const QByteArray& target, const QByteArray& body, const QByteArray& cookie = {})
{
    return rawRequest(port, "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                          + (cookie.isEmpty() ? QByteArray() : "Cookie: " + cookie + "\r\n")
                          + "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + QByteArray::number(body.size())
                          + "\r\n\r\n" + body);
}

class OfficeWeb : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        QString failure;
        options = kv::test::backendOptions(GetParam(), failure);
        if (!failure.isEmpty())
            GTEST_SKIP() << failure.toStdString();
        office = std::make_unique<kv::test::OfficeProcess>(data.path(), options);
        ASSERT_GT(office->port(), 0) << office->log().toStdString();
        session = kv::test::sessionCookies()[office->port()];
        ASSERT_FALSE(session.isEmpty()) << office->log().toStdString();
    }
    int port() const { return office->port(); }

    QTemporaryDir data;
    QStringList options;
    std::unique_ptr<kv::test::OfficeProcess> office;
    QByteArray session;
};

TEST_P(OfficeWeb, EveryPageAndApiPathNeedsASessionTheUnitsPathsAndTheLoginDoNot)
{
    struct Case {
        QByteArray target;
        int anonymous;         // status without a session
        QByteArray location;   // where a page sends the browser
        int withSession;
    };
    const Case cases[] = {
        {"/", 303, "/login?next=%2F", 200},
        {"/field?id=1", 303, "/login?next=%2Ffield%3Fid%3D1", 200},
        {"/unit?id=1", 303, "/login?next=%2Funit%3Fid%3D1", 200},
        {"/live", 303, "/login?next=%2Flive", 200},
        {"/report", 303, "/login?next=%2Freport", 200},
        {"/static/field.js", 303, "/login?next=%2Fstatic%2Ffield.js", 200},
        {"/static/leaflet/leaflet.js", 303, "/login?next=%2Fstatic%2Fleaflet%2Fleaflet.js", 200},
        {"/api/units", 401, "", 200},
        {"/api/positions", 401, "", 200},
        {"/api/fields/1", 401, "", 404},
        {"/api/config", 401, "", 200},
        {"/api/report?from=2026-06-15", 401, "", 200},
        {"/api/report.csv?from=2026-06-15", 401, "", 200},
        {"/api/export?from=2026-06-15&format=kml", 401, "", 200},
        {"/api/fields/1/export?format=shp", 401, "", 404},
        {"/login", 200, "", 200},
        {"/static/office.css", 200, "", 200},
    };
    for (const Case& c : cases) {
        const kv::test::RawResponse anonymous = getWith(port(), c.target, "kvoffice_session=" + QByteArray(64, 'a'));
        EXPECT_EQ(anonymous.status, c.anonymous) << c.target.constData();
        EXPECT_EQ(header(anonymous, "Location"), c.location) << c.target.constData();
        const kv::test::RawResponse in = httpGet(port(), c.target);
        EXPECT_EQ(in.status, c.withSession) << c.target.constData();
        // Every answer forbids inline scripts and other origins.
        for (const auto* r : {&anonymous, &in}) {
            const QByteArray csp = header(*r, "Content-Security-Policy");
            EXPECT_TRUE(csp.contains("script-src 'self'") && csp.contains("default-src 'none'")) << c.target.constData() << ": " << csp.constData();
            EXPECT_FALSE(csp.contains("unsafe-inline")) << c.target.constData();
        }
    }
    // The units send no credentials: their paths answer for themselves
    // (here: a report without its fields), never with the login.
    for (const QByteArray path : {"/trek_addRtk.php", "/trek_addWork.php"}) {
        const int status = getWith(port(), path, "").status;
        EXPECT_NE(status, 303) << path.constData();
        EXPECT_NE(status, 401) << path.constData();
    }
    // Leaflet's folder only, never a path out of it.
    EXPECT_EQ(httpGet(port(), "/static/leaflet/..%2F..%2F..%2F..%2Fetc%2Fpasswd").status, 404);
}

TEST_P(OfficeWeb, LoginGivesAStrictHttpOnlyCookieLogoutEndsItAndGuessingIsStopped)
{
    const QByteArray user = kv::test::kOfficeUser;
    const QByteArray password = kv::test::kOfficePassword;

    const kv::test::RawResponse wrong = postForm(port(), "/login", "name=" + user + "&password=nope-nope");
    EXPECT_EQ(wrong.status, 401);
    EXPECT_TRUE(header(wrong, "Set-Cookie").isEmpty());
    EXPECT_TRUE(wrong.body.contains("Неверное имя или пароль."));

    const kv::test::RawResponse right = postForm(port(), "/login", "name=" + user + "&password=" + password + "&next=%2Funit%3Fid%3D3");
    EXPECT_EQ(right.status, 303);
    EXPECT_EQ(header(right, "Location"), "/unit?id=3");
    const QByteArray setCookie = header(right, "Set-Cookie");
    EXPECT_TRUE(setCookie.contains("HttpOnly")) << setCookie.constData();
    EXPECT_TRUE(setCookie.contains("SameSite=Strict")) << setCookie.constData();
    EXPECT_TRUE(setCookie.contains("Max-Age=43200")) << setCookie.constData();
    const QByteArray cookie = setCookie.left(setCookie.indexOf(';'));
    EXPECT_EQ(getWith(port(), "/api/units", cookie).status, 200);

    // Back only to a page of this server.
    for (const QByteArray next : {"%2F%2Fevil.example%2F", "https%3A%2F%2Fevil.example%2F", "%2F%5Cevil.example"}) {
        const kv::test::RawResponse r = postForm(port(), "/login", "name=" + user + "&password=" + password + "&next=" + next);
        EXPECT_EQ(header(r, "Location"), "/") << next.constData();
    }

    // Logout ends the session on the server, not only in the browser.
    const kv::test::RawResponse out = postForm(port(), "/logout", "", cookie);
    EXPECT_EQ(out.status, 303);
    EXPECT_EQ(header(out, "Location"), "/login");
    EXPECT_EQ(getWith(port(), "/api/units", cookie).status, 401);

    // Four more wrong passwords make five: the right one is refused too now.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(postForm(port(), "/login", "name=" + user + "&password=guess" + QByteArray::number(i)).status, 401);
    const kv::test::RawResponse locked = postForm(port(), "/login", "name=" + user + "&password=" + password);
    EXPECT_EQ(locked.status, 429);
    EXPECT_GT(header(locked, "Retry-After").toInt(), 0);
    EXPECT_TRUE(header(locked, "Set-Cookie").isEmpty());
    // A session opened before goes on.
    EXPECT_EQ(httpGet(port(), "/api/units").status, 200);
}

INSTANTIATE_TEST_SUITE_P(Office, OfficeWeb, ::testing::Values(Backend::Sqlite, Backend::Postgres), kv::test::backendName);

TEST(OfficeUsers, OnlyAMemoryHardHashIsStoredAndANewPasswordEndsTheOldSessions)
{
    QTemporaryDir data;
    EXPECT_FALSE(kv::test::OfficeProcess::addUser(data.path(), {}, QStringLiteral("anna"), "short"));
    ASSERT_TRUE(kv::test::OfficeProcess::addUser(data.path(), {}, QStringLiteral("anna"), "first-password"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("users-check"));
        db.setDatabaseName(data.filePath(QStringLiteral("office.sqlite")));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT password_hash FROM users WHERE name = 'anna'")) && q.next());
        const QString hash = q.value(0).toString();
        EXPECT_TRUE(hash.startsWith(QStringLiteral("$argon2id$"))) << hash.toStdString();
        EXPECT_FALSE(hash.contains(QStringLiteral("first-password")));
        q = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("users-check"));

    kv::test::OfficeProcess office(data.path());
    ASSERT_GT(office.port(), 0);
    const QByteArray cookie = logInAs(office.port(), "anna", "first-password");
    ASSERT_FALSE(cookie.isEmpty());
    EXPECT_EQ(getWith(office.port(), "/api/units", cookie).status, 200);
    ASSERT_TRUE(kv::test::OfficeProcess::addUser(data.path(), {}, QStringLiteral("anna"), "second-password"));
    EXPECT_EQ(getWith(office.port(), "/api/units", cookie).status, 401);
    EXPECT_TRUE(logInAs(office.port(), "anna", "first-password").isEmpty());
    EXPECT_FALSE(logInAs(office.port(), "anna", "second-password").isEmpty());
}

// The browser test: a field with two strips and two measured boundaries,
// exported and uploaded by the calendar, and one RTK position report.
class OfficeBrowser : public kv::test::ExportTest {
protected:
    void SetUp() override
    {
        office = std::make_unique<kv::test::OfficeProcess>(data.path());
        ASSERT_GT(office->port(), 0) << office->log().toStdString();
        writeSettings({QStringLiteral("[Server]"), QStringLiteral("Url=") + QString::fromLatin1(office->baseUrl()),
                       QStringLiteral("[Install]"), QStringLiteral("Val=KV"), QStringLiteral("Num=0007")});
    }

    QTemporaryDir data;
    std::unique_ptr<kv::test::OfficeProcess> office;
};

TEST_F(OfficeBrowser, ManagerLogsInAndSeesTheFieldTheCalendarSentAndThePositionKvGpsReported)
{
    writeField(4, QStringLiteral("ДАЛЬНЕЕ"));
    QByteArray t = header();
    // Two sprayed passes.
    t += record("5530", "3700", "500000", "6152000", "1");
    t += record("5530,0054", "3700", "500000", "6152010", "1");
    t += record("5530,0108", "3700", "500000", "6152020", "0");
    t += record("5530", "3700,0190", "500020", "6152000", "1");
    t += record("5530,0162", "3700,0190", "500020", "6152030", "0");
    // Measurement 1: a triangle; measurement 2: a rectangle.
    t += record("5530", "3700", "500000", "6152000", "0", "1");
    t += record("5530", "3700,0381", "500040", "6152000", "0", "1");
    t += record("5530,0135", "3700", "500000", "6152025", "0", "1");
    t += record("5530,0200", "3700", "500000", "6152037", "0", "2");
    t += record("5530,0200", "3700,0300", "500031", "6152037", "0", "2");
    t += record("5530,0300", "3700,0300", "500031", "6152055", "0", "2");
    t += record("5530,0300", "3700", "500000", "6152055", "0", "2");
    install.write(QStringLiteral("_base/4/GBASE.txt"), t);

    kv::calendar::KmlExport exporter(gauge, [](int k) { return kv::calendar::PolygonArea(k); });
    ASSERT_TRUE(exporter.ExportKml());
    kv::calendar::TrackUpload upload(gauge, {});
    ASSERT_TRUE(upload.bHTTPClick(exporter.files()));
    const double area1 = std::trunc(kv::calendar::PolygonArea(1));
    const double area2 = std::trunc(kv::calendar::PolygonArea(2));
    ASSERT_GT(area1, 100.0);
    ASSERT_GT(area2, 100.0);
    const int strips = int(install.read(QStringLiteral("_base/4/lines.kml")).count("<Placemark"));
    ASSERT_EQ(strips, 2);

    kv::gps::SatelliteMonitor monitor;
    kv::gps::TerminalText terminal;
    kv::gps::PositionReport report;
    monitor.feed(kv::work::test::nmea("GNRMC,101500.00,A,5530.0100,N,03700.0100,E,12.0,90.0,111226,,,F")
                     + kv::work::test::nmea("GNGGA,101500.00,5530.0100,N,03700.0100,E,5,09,0.8,150.0,M,14.0,M,,"),
                 {false, kv::gps::ModeRtk}, terminal, report);
    kv::HttpClient http;
    ASSERT_EQ(report.run(true, http, office->baseUrl() + "/trek_addRtk.php", "KV", "0007").colour, kv::gps::PanelColour::Green);

    const QJsonArray units = kv::test::apiGet(office->port(), "/api/units").array();
    ASSERT_EQ(units.size(), 1);
    const int unit = units[0]["id"].toInt();
    const QJsonArray fields = kv::test::apiGet(office->port(), "/api/units/" + QByteArray::number(unit) + "/fields").array();
    ASSERT_EQ(fields.size(), 1);
    const int field = fields[0]["id"].toInt();

    QProcess browser;
    QStringList args{QStringLiteral(KV_SOURCE_DIR "/tests/office/web_check.py"), QStringLiteral("--base"),
                     QString::fromLatin1(office->baseUrl()), QStringLiteral("--user"), QString::fromLatin1(kv::test::kOfficeUser),
                     QStringLiteral("--password"), QString::fromLatin1(kv::test::kOfficePassword), QStringLiteral("--field"),
                     QString::number(field)};
    if (qEnvironmentVariableIsSet("KV_OFFICE_SHOTS"))
        args << QStringLiteral("--shots") << qEnvironmentVariable("KV_OFFICE_SHOTS");
    browser.start(QStringLiteral("python3"), args);
    ASSERT_TRUE(browser.waitForFinished(240000));
    const QByteArray out = browser.readAllStandardOutput();
    ASSERT_EQ(browser.exitCode(), 0) << out.constData() << browser.readAllStandardError().constData();
    const QJsonObject seen = QJsonDocument::fromJson(out).object();

    EXPECT_EQ(seen["login_next"].toString(), QStringLiteral("/field?id=%1").arg(field));
    EXPECT_EQ(seen["wrong_password"].toString(), QStringLiteral("Неверное имя или пароль."));
    EXPECT_EQ(seen["after_wrong_password"].toString(), QStringLiteral("/login"));
    EXPECT_TRUE(seen["field_error"].isNull()) << seen["field_error"].toString().toStdString();

    const QJsonObject f = seen["field"].toObject();
    EXPECT_EQ(f["title"].toString(), QStringLiteral("ДАЛЬНЕЕ"));
    EXPECT_EQ(f["worked_m2"].toDouble(), 645.0); // the registry's Ploshad, 0,0645 ha
    EXPECT_EQ(f["strips_drawn"].toInt(), strips);
    EXPECT_EQ(f["boundaries_drawn"].toInt(), 2);
    // The track as the server thinned it for the whole field: every point sent is drawn.
    int trackSent = 0;
    for (const QJsonValue& feature : kv::test::apiGet(office->port(), "/api/fields/" + QByteArray::number(field) + "?tolerance=auto")["features"].toArray())
        if (feature["properties"]["kind"].toString() == u"track")
            trackSent += int(feature["geometry"]["coordinates"].toArray().size());
    EXPECT_GE(trackSent, 2);
    EXPECT_EQ(f["track_points"].toInt(), trackSent);
    const QJsonArray boundaries = f["boundaries"].toArray();
    ASSERT_EQ(boundaries.size(), 2);
    EXPECT_EQ(boundaries[0]["k"].toInt(), 1);
    EXPECT_EQ(boundaries[0]["area_m2"].toDouble(), area1);
    EXPECT_EQ(boundaries[1]["k"].toInt(), 2);
    EXPECT_EQ(boundaries[1]["area_m2"].toDouble(), area2);
    EXPECT_TRUE(boundaries[1]["text"].toString().contains(QString::number(area2 / 10000, 'f', 4)))
        << boundaries[1]["text"].toString().toStdString();
    // The click on boundary 1 shows its area.
    EXPECT_TRUE(seen["popup"].toString().contains(QStringLiteral("Измерение 1")) && seen["popup"].toString().contains(QString::number(area1, 'f', 0)))
        << seen["popup"].toString().toStdString();

    const QJsonArray live = seen["live"].toArray();
    ASSERT_EQ(live.size(), 1);
    EXPECT_EQ(live[0]["unit"].toInt(), unit);
    EXPECT_DOUBLE_EQ(live[0]["lat"].toDouble(), 55.5 + 0.01 / 60);
    EXPECT_DOUBLE_EQ(live[0]["lon"].toDouble(), 37 + 0.01 / 60);
    EXPECT_EQ(live[0]["quality"].toString(), QStringLiteral("RTK float"));
    EXPECT_EQ(seen["live_markers"].toInt(), 1);
    EXPECT_EQ(seen["api_after_logout"].toInt(), 401);
}

} // namespace
