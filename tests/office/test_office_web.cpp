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
#include "common/wire/UnitKey.h"
#include "core/PositionReport.h"
#include "core/SatelliteMonitor.h"
#include "core/SettingSteps.h"
#include "core/TerminalText.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <brotli/decode.h>
#include <zlib.h>

#include <cmath>

using kv::test::Backend;
using kv::test::httpGet;
using kv::test::logInAs;
using kv::test::rawRequest;

namespace {

// Finds the first header line whose name matches without regard to case and returns what follows
// its colon, trimmed; gives an empty array when no line matches, so tests compare with "" to mean
// the header is absent. For "Content-Encoding: br\r", name.size() + 1 is 17, mid(17) gives " br\r"
// and trimmed() leaves "br".
QByteArray header(const kv::test::RawResponse& r, const QByteArray& name)
{
    // The headers are split on '\n' alone, so each line may still end in '\r' until trimmed()
    // removes it.
    for (const QByteArray& line : r.headers.split('\n'))
        if (line.toLower().startsWith(name.toLower() + ":"))
            return line.mid(name.size() + 1).trimmed();
    return {};
}

// The Cookie header is always written, even for an empty cookie, so getWith(port, target, "") is a
// request that carries no session.
kv::test::RawResponse getWith(int port, const QByteArray& target, const QByteArray& cookie)
{
    return rawRequest(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + cookie + "\r\nConnection: close\r\n\r\n");
}

// Unlike getWith, the Cookie line is only added for a non-empty cookie. Content-Length is taken
// from the body's size, so the body must be passed exactly as it is to be sent.
kv::test::RawResponse postForm(int port, const QByteArray& target, const QByteArray& body, const QByteArray& cookie = {})
{
    return rawRequest(port, "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://127.0.0.1\r\nConnection: close\r\n"
                          + (cookie.isEmpty() ? QByteArray() : "Cookie: " + cookie + "\r\n")
                          + "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + QByteArray::number(body.size())
                          + "\r\n\r\n" + body);
}

// Runs each test once for each backend. Every test gets a fresh office process on its own
// temporary data folder, and is skipped when that backend cannot be set up.
class OfficeWeb : public ::testing::TestWithParam<Backend> {
protected:
    // The backend's options are checked before anything starts, so a missing backend skips the
    // test rather than failing it.
    void SetUp() override
    {
        QString failure;
        options = kv::test::backendOptions(GetParam(), failure);
        if (!failure.isEmpty())
            GTEST_SKIP() << failure.toStdString();
        office = std::make_unique<kv::test::OfficeProcess>(data.path(), options);
        ASSERT_GT(office->port(), 0) << office->log().toStdString();
        // The logged-in cookie is looked up by this server's port; an empty one fails the test and
        // prints the server's log.
        session = kv::test::sessionCookies()[office->port()];
        ASSERT_FALSE(session.isEmpty()) << office->log().toStdString();
    }
    int port() const { return office->port(); }

    // Declared before office, so the process is destroyed first and the folder is removed only
    // after the server has stopped.
    QTemporaryDir data;
    QStringList options;
    std::unique_ptr<kv::test::OfficeProcess> office;
    QByteArray session;
};

TEST_P(OfficeWeb, EveryPageAndApiPathNeedsASessionTheUnitsPathsAndTheLoginDoNot)
{
    // One path with the status expected without a session and with one; where withSession is 404
    // the session got past the check and only the record with that id was missing.
    struct Case {
        QByteArray target;
        int anonymous;         // status without a session
        QByteArray location;   // where a page sends the browser
        // The target is fully percent-encoded into next, e.g. "/field?id=1" becomes
        // "/login?next=%2Ffield%3Fid%3D1"; an empty location means the answer carries no Location
        // header.
        int withSession;
    };
    const Case cases[] = {
        {"/", 303, "/login?next=%2F", 200},
        {"/field?id=1", 303, "/login?next=%2Ffield%3Fid%3D1", 200},
        {"/unit?id=1", 303, "/login?next=%2Funit%3Fid%3D1", 200},
        {"/live", 303, "/login?next=%2Flive", 200},
        {"/admin", 303, "/login?next=%2Fadmin", 200},
        {"/route?unit=1", 303, "/login?next=%2Froute%3Funit%3D1", 200},
        {"/report", 303, "/login?next=%2Freport", 200},
        {"/static/field.js", 303, "/login?next=%2Fstatic%2Ffield.js", 200},
        {"/static/leaflet/leaflet.js", 303, "/login?next=%2Fstatic%2Fleaflet%2Fleaflet.js", 200},
        {"/api/units", 401, "", 200},
        {"/api/positions", 401, "", 200},
        {"/api/live", 401, "", 200},
        {"/api/units/1/route?date=2026-12-11", 401, "", 404},
        {"/api/fields/1", 401, "", 404},
        {"/api/config", 401, "", 200},
        {"/api/me", 401, "", 200},
        {"/api/sessions", 401, "", 200},
        {"/api/users", 401, "", 200},
        {"/api/report?from=2026-06-15", 401, "", 200},
        {"/api/report.csv?from=2026-06-15", 401, "", 200},
        {"/api/export?from=2026-06-15&format=kml", 401, "", 200},
        {"/api/fields/1/export?format=shp", 401, "", 404},
        {"/login", 200, "", 200},
        {"/static/office.css", 200, "", 200},
    };
    for (const Case& c : cases) {
        // The cookie is well formed but belongs to no session (64 copies of 'a'), so it must be
        // treated exactly like no login.
        const kv::test::RawResponse anonymous = getWith(port(), c.target, "kvoffice_session=" + QByteArray(64, 'a'));
        EXPECT_EQ(anonymous.status, c.anonymous) << c.target.constData();
        EXPECT_EQ(header(anonymous, "Location"), c.location) << c.target.constData();
        // httpGet is used here as the logged-in request; its statuses are those in withSession.
        const kv::test::RawResponse in = httpGet(port(), c.target);
        EXPECT_EQ(in.status, c.withSession) << c.target.constData();
        // Every answer forbids inline scripts and other origins.
        for (const auto* r : {&anonymous, &in}) {
            // The policy is checked on both answers, the refused one and the served one, so a
            // redirect or a 401 must carry it too.
            const QByteArray csp = header(*r, "Content-Security-Policy");
            EXPECT_TRUE(csp.contains("script-src 'self'") && csp.contains("default-src 'none'")) << c.target.constData() << ": " << csp.constData();
            EXPECT_FALSE(csp.contains("unsafe-inline")) << c.target.constData();
        }
    }
    // The units' paths want the unit's key, never the login.
    for (const QByteArray path : {"/trek_addRtk.php", "/trek_addWork.php"}) {
        // trek_addWork.php is asked with a valid login cookie and trek_addRtk.php with an empty
        // POST; both must answer 401 with a Bearer challenge, which shows that a browser session
        // does not stand in for a unit's key.
        const kv::test::RawResponse r = path == "/trek_addWork.php" ? getWith(port(), path, session)
                                                                     : rawRequest(port(), "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                                                                                     "Content-Length: 0\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(r.status, 401) << path.constData();
        EXPECT_TRUE(header(r, "WWW-Authenticate").startsWith("Bearer")) << path.constData();
        EXPECT_TRUE(r.body.contains("no unit key")) << path.constData();
    }
    // Leaflet's folder only, never a path out of it.
    EXPECT_EQ(httpGet(port(), "/static/leaflet/..%2F..%2F..%2F..%2Fetc%2Fpasswd").status, 404);
}

TEST_P(OfficeWeb, LoginGivesAStrictHttpOnlyCookieLogoutEndsItAndGuessingIsStopped)
{
    const QByteArray user = kv::test::kOfficeUser;
    const QByteArray password = kv::test::kOfficePassword;

    // A wrong password must set no cookie and show the page's error text.
    const kv::test::RawResponse wrong = postForm(port(), "/login", "name=" + user + "&password=nope-nope");
    EXPECT_EQ(wrong.status, 401);
    EXPECT_TRUE(header(wrong, "Set-Cookie").isEmpty());
    EXPECT_TRUE(wrong.body.contains("Неверное имя или пароль."));

    // next decodes to "/unit?id=3", which becomes the redirect's Location.
    const kv::test::RawResponse right = postForm(port(), "/login", "name=" + user + "&password=" + password + "&next=%2Funit%3Fid%3D3");
    EXPECT_EQ(right.status, 303);
    EXPECT_EQ(header(right, "Location"), "/unit?id=3");
    const QByteArray setCookie = header(right, "Set-Cookie");
    EXPECT_TRUE(setCookie.contains("HttpOnly")) << setCookie.constData();
    EXPECT_TRUE(setCookie.contains("SameSite=Strict")) << setCookie.constData();
    // 43200 seconds is 12 hours.
    EXPECT_TRUE(setCookie.contains("Max-Age=43200")) << setCookie.constData();
    // Keeps only the "name=value" part before the first ';', which is what a browser sends back.
    const QByteArray cookie = setCookie.left(setCookie.indexOf(';'));
    EXPECT_EQ(getWith(port(), "/api/units", cookie).status, 200);

    // Back only to a page of this server.
    for (const QByteArray next : {"%2F%2Fevil.example%2F", "https%3A%2F%2Fevil.example%2F", "%2F%5Cevil.example"}) {
        // The three values are a protocol-relative "//evil.example/", an absolute https URL and
        // "/\evil.example" (%5C is a backslash); each must fall back to "/".
        const kv::test::RawResponse r = postForm(port(), "/login", "name=" + user + "&password=" + password + "&next=" + next);
        EXPECT_EQ(header(r, "Location"), "/") << next.constData();
    }

    // Logout ends the session on the server, not only in the browser.
    const kv::test::RawResponse out = postForm(port(), "/logout", "", cookie);
    // The old cookie is then refused by the server itself, so the session was removed there and
    // not only from the browser.
    EXPECT_EQ(out.status, 303);
    EXPECT_EQ(header(out, "Location"), "/login");
    EXPECT_EQ(getWith(port(), "/api/units", cookie).status, 401);

    // Five wrong passwords in a row from one address: the right one is
    // refused there too now (each right one before cleared the count).
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(postForm(port(), "/login", "name=" + user + "&password=guess" + QByteArray::number(i)).status, 401);
    // The failures counted are the five just made; the successful logins earlier in this test had
    // cleared the count, so the single wrong password at the start does not add to it.
    const kv::test::RawResponse locked = postForm(port(), "/login", "name=" + user + "&password=" + password);
    EXPECT_EQ(locked.status, 429);
    // Retry-After must give a positive number of seconds, and the right password still gets no
    // cookie while the lock lasts.
    EXPECT_GT(header(locked, "Retry-After").toInt(), 0);
    EXPECT_TRUE(header(locked, "Set-Cookie").isEmpty());
    // A session opened before goes on.
    EXPECT_EQ(httpGet(port(), "/api/units").status, 200);
}

// Decodes a gzip body with zlib; returns an empty array unless the stream ends properly, so
// truncated or damaged input is never taken for a short result.
QByteArray gunzip(const QByteArray& in)
{
    z_stream z{};
    // Adding 16 to the 15-bit window makes zlib expect the gzip wrapper and its trailer, not a raw
    // zlib stream.
    if (inflateInit2(&z, 15 + 16) != Z_OK)
        return {};
    QByteArray out;
    char buf[65536];
    // zlib's next_in is not const; inflate only reads through it.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    z.avail_in = uInt(in.size());
    int r = Z_OK;
    // Each round fills the 64 KiB buffer at most and appends what was produced; the loop ends at
    // Z_STREAM_END or at any error, including Z_BUF_ERROR when the input runs out before the end.
    while (r == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        r = inflate(&z, Z_NO_FLUSH);
        out.append(buf, qsizetype(sizeof buf - z.avail_out));
    }
    inflateEnd(&z);
    // Bytes appended by a failing round are thrown away with the rest.
    return r == Z_STREAM_END ? out : QByteArray();
}

// Decodes a Brotli body as a stream into 64 KiB pieces; returns an empty array unless the decoder
// reports success.
QByteArray unbrotli(const QByteArray& in)
{
    BrotliDecoderState* s = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    QByteArray out;
    std::size_t availIn = std::size_t(in.size());
    const auto* next = reinterpret_cast<const std::uint8_t*>(in.constData());
    // Starting from NEEDS_MORE_OUTPUT makes the loop run at least once; it then goes on only while
    // the decoder has more output, so NEEDS_MORE_INPUT on truncated data or ERROR ends it with an
    // empty result.
    BrotliDecoderResult r = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        std::uint8_t buf[65536];
        std::size_t availOut = sizeof buf;
        std::uint8_t* to = buf;
        // The decoder advances next and availIn itself across rounds; the last argument would
        // report the total output and is not needed.
        r = BrotliDecoderDecompressStream(s, &availIn, &next, &availOut, &to, nullptr);
        out.append(reinterpret_cast<const char*>(buf), qsizetype(sizeof buf - availOut));
    }
    BrotliDecoderDestroyInstance(s);
    return r == BROTLI_DECODER_RESULT_SUCCESS ? out : QByteArray();
}

// The body of an answer as it was before its Content-Encoding.
QByteArray decoded(const kv::test::RawResponse& r)
{
    // Only "br" and "gzip" are undone; any other or no Content-Encoding returns the body
    // unchanged.
    const QByteArray coding = header(r, "Content-Encoding");
    return coding == "br" ? unbrotli(r.body) : coding == "gzip" ? gunzip(r.body) : r.body;
}

// Sends the session stored for this port and passes the Accept-Encoding list exactly as given,
// q-values included.
kv::test::RawResponse getEncoded(int port, const QByteArray& target, const QByteArray& encodings)
{
    return rawRequest(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + kv::test::sessionCookies()[port]
                                + "\r\nAccept-Encoding: " + encodings + "\r\nConnection: close\r\n\r\n");
}

TEST_P(OfficeWeb, ScriptsAndStylesAreServedMinifiedPrecompressedAndUnderVersionedNames)
{
    // The field page refers to every script and style by a versioned name.
    const QByteArray page = httpGet(port(), "/field?id=1").body;
    // Collects every src or href pointing under /static/ in the field page; exactly five are
    // expected.
    QStringList referenced;
    for (auto it = QRegularExpression(QStringLiteral("(?:src|href)=\"(/static/[^\"]+)\"")).globalMatch(QString::fromUtf8(page)); it.hasNext();)
        referenced << it.next().captured(1);
    ASSERT_EQ(referenced.size(), 5) << page.constData();
    // Leaflet's script is compared with the minified copy from the system's leaflet package, which
    // must be installed.
    QFile minified(QStringLiteral("/usr/share/javascript/leaflet/leaflet.min.js"));
    ASSERT_TRUE(minified.open(QIODevice::ReadOnly));
    const QByteArray leafletMin = minified.readAll();
    for (const QString& path : referenced) {
        SCOPED_TRACE(path.toStdString());
        // A versioned name ends in a dot, ten lowercase hex digits and .js or .css, e.g.
        // "field.0123456789abcdef" would not match but "field.0123456789.js" does.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("\\.[0-9a-f]{10}\\.(js|css)$")).match(path).hasMatch());
        const kv::test::RawResponse plain = getEncoded(port(), path.toLatin1(), "identity");
        ASSERT_EQ(plain.status, 200);
        // 31536000 seconds is 365 days; immutable lets a browser skip revalidation, which holds
        // because a changed file gets a new name.
        EXPECT_EQ(header(plain, "Cache-Control"), "public, max-age=31536000, immutable");
        EXPECT_TRUE(header(plain, "Content-Encoding").isEmpty());
        // Minified: no line of a comment or an indented statement is left.
        EXPECT_FALSE(plain.body.contains("\n  ")) << plain.body.left(200).constData();
        if (path.contains(u"leaflet/leaflet.") && path.endsWith(u".js")) {
            EXPECT_EQ(plain.body, leafletMin); // the package's minified copy
        }
        // With gzip, deflate and br all offered, Brotli must be chosen, and its decoded body must
        // equal the plain one byte for byte.
        const kv::test::RawResponse br = getEncoded(port(), path.toLatin1(), "gzip, deflate, br");
        EXPECT_EQ(header(br, "Content-Encoding"), "br");
        EXPECT_EQ(header(br, "Vary"), "Accept-Encoding");
        EXPECT_EQ(unbrotli(br.body), plain.body);
        EXPECT_LT(br.body.size(), plain.body.size());
        const kv::test::RawResponse gz = getEncoded(port(), path.toLatin1(), "gzip");
        EXPECT_EQ(header(gz, "Content-Encoding"), "gzip");
        EXPECT_EQ(gunzip(gz.body), plain.body);
        // "br;q=0" refuses Brotli.
        EXPECT_EQ(header(getEncoded(port(), path.toLatin1(), "br;q=0, gzip"), "Content-Encoding"), "gzip");
    }
    // The plain names still answer, checked again on each use; the pages are not kept.
    const kv::test::RawResponse common = getEncoded(port(), "/static/common.js", "br");
    EXPECT_EQ(common.status, 200);
    EXPECT_EQ(header(common, "Cache-Control"), "no-cache");
    EXPECT_EQ(header(getEncoded(port(), "/field?id=1", "br"), "Cache-Control"), "no-store");
    // The login page's style is open to all, under its versioned name too.
    const QByteArray login = getWith(port(), "/login", "").body;
    const auto style = QRegularExpression(QStringLiteral("href=\"(/static/office\\.[0-9a-f]+\\.css)\"")).match(QString::fromUtf8(login));
    ASSERT_TRUE(style.hasMatch()) << login.constData();
    EXPECT_EQ(getWith(port(), style.captured(1).toLatin1(), "").status, 200);
    EXPECT_EQ(getWith(port(), "/static/common.js", "").status, 303);
    // A version that does not match the file's gives 404 even with a session.
    EXPECT_EQ(httpGet(port(), "/static/common.0000000000.js").status, 404);
}

// The backend's name suffixes each test's name; OfficeWeb's SetUp skips the Postgres runs when
// that database cannot be reached.
INSTANTIATE_TEST_SUITE_P(Office, OfficeWeb, ::testing::Values(Backend::Sqlite, Backend::Postgres), kv::test::backendName);

TEST(OfficeAnswers, AMapsAnswerIsCompressedForTheBrowserThatTakesIt)
{
    // Started with --open-units, so the keyless reports below are taken.
    QTemporaryDir data;
    kv::test::OfficeProcess office(data.path(), {QStringLiteral("--open-units")});
    ASSERT_GT(office.port(), 0) << office.log().toStdString();
    // A unit's route of sixty reports, a minute apart.
    for (int i = 0; i < 60; ++i) {
        // For i from 0 to 59 this gives 090007 up to 095907, one minute apart.
        const QByteArray time = QTime(9, i, 7).toString(QStringLiteral("HHmmss")).toLatin1();
        // The minutes' fraction grows by 37 each report: 5502,1000 N at i = 0 up to 5502,3183 N at
        // i = 59, so no two points coincide.
        const QByteArray lat = "5502," + QByteArray::number(1000 + i * 37) + " N";
        const QByteArray rmc = "$GNRMC," + time + ".00,A,5502." + QByteArray::number(1000 + i * 37) + ",N,03712.5678,E,5.5,45.0,111226,,,R*00\r\n";
        ASSERT_EQ(rawRequest(office.port(), kv::test::postRequest("/trek_addRtk.php",
                                                                  kv::test::multipart({{"val", "KV", {}}, {"num", "0001", {}}, {"wgs84_lat", lat, {}},
                                                                                       {"wgs84_long", "03712,5678 E", {}}, {"wgs84_date", "11.12.2026", {}},
                                                                                       {"wgs84_time", QTime(9, i, 7).toString(QStringLiteral("HH:mm:ss")).toLatin1(), {}},
                                                                                       {"nmea_rmc", rmc, {}}, {"nmea_gpgsv", "$GPGSV,*00;", {}},
                                                                                       {"nmea_glgsv", "$GLGSV,*00;", {}}})))
                      .status,
                  200);
    }
    // tolerance=0 is expected to keep every point, which the answer's points property confirms as
    // 60.
    const QByteArray target = "/api/units/1/route?date=2026-12-11&tolerance=0";
    const kv::test::RawResponse plain = getEncoded(office.port(), target, "identity");
    ASSERT_EQ(plain.status, 200);
    // The route must be over 1 KiB so the size comparison against the compressed forms below means
    // something.
    ASSERT_GT(plain.body.size(), 1024) << plain.body.constData();
    EXPECT_TRUE(header(plain, "Content-Encoding").isEmpty());
    EXPECT_EQ(QJsonDocument::fromJson(plain.body)["properties"]["points"].toInt(), 60);
    // "deflate" alone gets no coding: the server offers only br and gzip, and a client that
    // accepts neither gets the plain body.
    const struct {
        const char* accepted;
        const char* coding;
    } cases[] = {{"gzip, deflate, br", "br"}, {"gzip", "gzip"}, {"br;q=0, gzip", "gzip"}, {"deflate", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.accepted);
        const kv::test::RawResponse r = getEncoded(office.port(), target, c.accepted);
        ASSERT_EQ(r.status, 200);
        EXPECT_EQ(header(r, "Content-Encoding"), c.coding);
        EXPECT_EQ(header(r, "Vary"), "Accept-Encoding");
        // Exactly one Content-Type line: a compressed answer must not add a second one.
        EXPECT_EQ(r.headers.toLower().count("content-type:"), 1) << r.headers.constData();
        // Content-Length must describe the encoded body that was sent, not the plain one.
        EXPECT_EQ(header(r, "Content-Length").toLongLong(), r.body.size());
        EXPECT_EQ(decoded(r), plain.body);
        if (*c.coding) {
            // Compressed answers must be under a third of the plain size.
            EXPECT_LT(r.body.size(), plain.body.size() / 3);
        }
    }
}

TEST(OfficeUsers, OnlyAMemoryHardHashIsStoredAndANewPasswordEndsTheOldSessions)
{
    QTemporaryDir data;
    // The five-character password is refused and no user is added with it.
    EXPECT_FALSE(kv::test::OfficeProcess::addUser(data.path(), {}, QStringLiteral("anna"), "short"));
    ASSERT_TRUE(kv::test::OfficeProcess::addUser(data.path(), {}, QStringLiteral("anna"), "first-password"));
    {
        // A named connection keeps this check apart from Qt's default connection; the office's
        // SQLite file in the data folder is opened directly.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("users-check"));
        db.setDatabaseName(data.filePath(QStringLiteral("office.sqlite")));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT password_hash FROM users WHERE name = 'anna'")) && q.next());
        const QString hash = q.value(0).toString();
        // The stored value must be an argon2id hash string, with the password nowhere in it.
        EXPECT_TRUE(hash.startsWith(QStringLiteral("$argon2id$"))) << hash.toStdString();
        EXPECT_FALSE(hash.contains(QStringLiteral("first-password")));
        // Qt requires every query and database handle on a connection to be gone before
        // removeDatabase, hence the reset, the close and the closing brace before it.
        q = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("users-check"));

    // Started without options on the same data folder, so it uses the SQLite file the user was
    // added to.
    kv::test::OfficeProcess office(data.path());
    ASSERT_GT(office.port(), 0);
    const QByteArray cookie = logInAs(office.port(), "anna", "first-password");
    ASSERT_FALSE(cookie.isEmpty());
    EXPECT_EQ(getWith(office.port(), "/api/units", cookie).status, 200);
    // Setting a new password while the server runs must end the session opened with the old one.
    ASSERT_TRUE(kv::test::OfficeProcess::addUser(data.path(), {}, QStringLiteral("anna"), "second-password"));
    EXPECT_EQ(getWith(office.port(), "/api/units", cookie).status, 401);
    EXPECT_TRUE(logInAs(office.port(), "anna", "first-password").isEmpty());
    EXPECT_FALSE(logInAs(office.port(), "anna", "second-password").isEmpty());
}

// The browser test: a field with two strips and two measured boundaries,
// exported and uploaded by the calendar, and one RTK position report.
class OfficeBrowser : public kv::test::ExportTest {
protected:
    // Starts an office, enrols unit KV / 0007 to get its key, and writes the [Server] Url and Key
    // and the [Install] Val and Num that the calendar export and upload below read.
    void SetUp() override
    {
        office = std::make_unique<kv::test::OfficeProcess>(data.path());
        ASSERT_GT(office->port(), 0) << office->log().toStdString();
        key = kv::test::OfficeProcess::enrol(data.path(), {}, QStringLiteral("KV"), QStringLiteral("0007"));
        ASSERT_FALSE(key.isEmpty());
        writeSettings({QStringLiteral("[Server]"), QStringLiteral("Url=") + QString::fromLatin1(office->baseUrl()),
                       QStringLiteral("Key=") + QString::fromLatin1(key), QStringLiteral("[Install]"), QStringLiteral("Val=KV"),
                       QStringLiteral("Num=0007")});
    }

    // Declared before office, so the folder outlives the process.
    QTemporaryDir data;
    std::unique_ptr<kv::test::OfficeProcess> office;
    QByteArray key;
};

TEST_F(OfficeBrowser, ManagerLogsInAndSeesTheFieldTheCalendarSentAndThePositionKvGpsReported)
{
    // Field number 4 with this name; the live view later shows it as "ДАЛЬНЕЕ (№ 4)".
    writeField(4, QStringLiteral("ДАЛЬНЕЕ"));
    // Inside the fixture this no-argument header() is the fixture's own, which hides the response
    // helper of the same name above.
    QByteArray t = header();
    // Two sprayed passes.
    t += record("5530", "3700", "500000", "6152000", "1");
    t += record("5530,0054", "3700", "500000", "6152010", "1");
    t += record("5530,0108", "3700", "500000", "6152020", "0");
    t += record("5530", "3700,0190", "500020", "6152000", "1");
    t += record("5530,0162", "3700,0190", "500020", "6152030", "0");
    // Measurement 1: a triangle; measurement 2: a rectangle; measurement 3
    // around both (the whole field, measured last).
    t += record("5530", "3700", "500000", "6152000", "0", "1");
    t += record("5530", "3700,0381", "500040", "6152000", "0", "1");
    t += record("5530,0135", "3700", "500000", "6152025", "0", "1");
    // The rectangle spans latitude 5530,0200 to 5530,0300 and longitude 3700 to 3700,0300.
    t += record("5530,0200", "3700", "500000", "6152037", "0", "2");
    t += record("5530,0200", "3700,0300", "500031", "6152037", "0", "2");
    t += record("5530,0300", "3700,0300", "500031", "6152055", "0", "2");
    t += record("5530,0300", "3700", "500000", "6152055", "0", "2");
    // Measurement 3 spans latitude 5529,9950 to 5530,0350 and longitude 3659,9900 to 3700,0450,
    // which contains both shapes above.
    t += record("5529,9950", "3659,9900", "499990", "6151991", "0", "3");
    t += record("5529,9950", "3700,0450", "500047", "6151991", "0", "3");
    t += record("5530,0350", "3700,0450", "500047", "6152065", "0", "3");
    t += record("5530,0350", "3659,9900", "499990", "6152065", "0", "3");
    install.write(QStringLiteral("_base/4/GBASE.txt"), t);

    // The exporter computes each measurement's area through PolygonArea(k) for measurement number
    // k.
    kv::calendar::KmlExport exporter(gauge, [](int k) { return kv::calendar::PolygonArea(k); });
    ASSERT_TRUE(exporter.ExportKml());
    kv::calendar::TrackUpload upload(gauge, {});
    // The exported files are uploaded to the office using the settings written in SetUp.
    ASSERT_TRUE(upload.bHTTPClick(exporter.files()));
    // Areas are cut to whole square metres because the page's numbers are compared with them
    // exactly.
    const double area1 = std::trunc(kv::calendar::PolygonArea(1));
    const double area2 = std::trunc(kv::calendar::PolygonArea(2));
    const double area3 = std::trunc(kv::calendar::PolygonArea(3));
    ASSERT_GT(area1, 100.0);
    ASSERT_GT(area2, 100.0);
    // Measurement 3 must exceed the other two together, as it encloses them with a margin.
    ASSERT_GT(area3, area1 + area2);
    // Each strip is one Placemark in lines.kml; two are expected.
    const int strips = int(install.read(QStringLiteral("_base/4/lines.kml")).count("<Placemark"));
    ASSERT_EQ(strips, 2);

    kv::gps::SatelliteMonitor monitor;
    kv::gps::TerminalText terminal;
    kv::gps::PositionReport report;
    // The GGA fix quality 5 is RTK float in NMEA 0183; it is at 5530.0100 N, 3700.0100 E, moving
    // at 12 knots.
    monitor.feed(kv::work::test::nmea("GNRMC,101500.00,A,5530.0100,N,03700.0100,E,12.0,90.0,111226,,,F")
                     + kv::work::test::nmea("GNGGA,101500.00,5530.0100,N,03700.0100,E,5,09,0.8,150.0,M,14.0,M,,"),
                 {false, kv::gps::ModeRtk}, terminal, report);
    kv::HttpClient http;
    http.setAuthorization(kv::wire::unitAuthorization(key)); // as kvGPS does with [Server] Key
    // The report must reach the office with the unit's key and come back green.
    ASSERT_EQ(report.run(true, http, office->baseUrl() + "/trek_addRtk.php", "KV", "0007").colour, kv::gps::PanelColour::Green);

    // Exactly one unit, the enrolled KV / 0007, with exactly one field.
    const QJsonArray units = kv::test::apiGet(office->port(), "/api/units").array();
    ASSERT_EQ(units.size(), 1);
    const int unit = units[0]["id"].toInt();
    const QJsonArray fields = kv::test::apiGet(office->port(), "/api/units/" + QByteArray::number(unit) + "/fields").array();
    ASSERT_EQ(fields.size(), 1);
    const int field = fields[0]["id"].toInt();

    QProcess browser;
    // The script drives a headless browser through the pages and prints what it saw as one JSON
    // object on standard output.
    QStringList args{QStringLiteral(KV_SOURCE_DIR "/tests/office/web_check.py"), QStringLiteral("--base"), QString::fromLatin1(office->baseUrl()),
                     QStringLiteral("--user"), QString::fromLatin1(kv::test::kOfficeUser),
                     QStringLiteral("--password"), QString::fromLatin1(kv::test::kOfficePassword), QStringLiteral("--field"),
                     QString::number(field), QStringLiteral("--unit"), QString::number(unit), QStringLiteral("--day"),
                     QStringLiteral("2026-12-11")};
    // KV_OFFICE_SHOTS passes a folder for screenshots on to the script.
    if (qEnvironmentVariableIsSet("KV_OFFICE_SHOTS"))
        args << QStringLiteral("--shots") << qEnvironmentVariable("KV_OFFICE_SHOTS");
    browser.start(QStringLiteral("python3"), args);
    // The browser run may take up to five minutes.
    ASSERT_TRUE(browser.waitForFinished(300000));
    const QByteArray out = browser.readAllStandardOutput();
    // On failure both of the script's outputs are printed.
    ASSERT_EQ(browser.exitCode(), 0) << out.constData() << browser.readAllStandardError().constData();
    const QJsonObject seen = QJsonDocument::fromJson(out).object();

    // After the login the browser must land on the field page it first asked for.
    EXPECT_EQ(seen["login_next"].toString(), QStringLiteral("/field?id=%1").arg(field));
    EXPECT_EQ(seen["wrong_password"].toString(), QStringLiteral("Неверное имя или пароль."));
    EXPECT_EQ(seen["after_wrong_password"].toString(), QStringLiteral("/login"));
    EXPECT_TRUE(seen["field_error"].isNull()) << seen["field_error"].toString().toStdString();

    const QJsonObject f = seen["field"].toObject();
    EXPECT_EQ(f["title"].toString(), QStringLiteral("ДАЛЬНЕЕ"));
    EXPECT_EQ(f["worked_m2"].toDouble(), 645.0); // the registry's Ploshad, 0,0645 ha
    // 645 m² is 0,0645 ha, which to two places is "0,06 га".
    EXPECT_EQ(f["worked_text"].toString(), QStringLiteral("0,06 га"));
    EXPECT_EQ(f["strips_drawn"].toInt(), strips);
    EXPECT_EQ(f["boundaries_drawn"].toInt(), 3);
    // One form of date and time on the page: the unit's own texts and the server's times alike.
    for (const QJsonValue time : f["times"].toArray())
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d$")).match(time.toString()).hasMatch())
            << time.toString().toStdString();
    // The first time is the report day written as dd.MM.yyyy HH:mm.
    EXPECT_EQ(f["times"][0].toString(), QStringLiteral("11.12.2026 09:05"));
    // The track as the server thinned it for the whole field: every point sent is drawn.
    int trackSent = 0;
    // Adds up the coordinates of every track feature the server sends for the field with automatic
    // thinning; the page must draw exactly that many.
    for (const QJsonValue& feature : kv::test::apiGet(office->port(), "/api/fields/" + QByteArray::number(field) + "?tolerance=auto")["features"].toArray())
        if (feature["properties"]["kind"].toString() == u"track")
            trackSent += int(feature["geometry"]["coordinates"].toArray().size());
    EXPECT_GE(trackSent, 2);
    EXPECT_EQ(f["track_points"].toInt(), trackSent);
    const QJsonArray boundaries = f["boundaries"].toArray();
    ASSERT_EQ(boundaries.size(), 3);
    const double areas[] = {area1, area2, area3};
    // Hectares to two places with a decimal comma; square metres with a
    // space (no-break) between thousands.
    const auto ha = [](double m2) { return QString::number(m2 / 10000, 'f', 2).replace(u'.', u','); };
    // Inserts a no-break space every three digits from the right: 12345 gives "12 345"; 1234567
    // gets one at 4 and then at 1, giving "1 234 567".
    const auto m2Text = [](double m2) {
        QString digits = QString::number(qint64(std::llround(m2)));
        for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
            digits.insert(i, QChar(0x00a0));
        return digits;
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("measurement " + std::to_string(i + 1));
        EXPECT_EQ(boundaries[i]["k"].toInt(), i + 1);
        // Exact equality holds because both sides were cut to whole square metres.
        EXPECT_EQ(boundaries[i]["area_m2"].toDouble(), areas[i]);
        EXPECT_EQ(boundaries[i]["text"].toString(), QStringLiteral("%1: %2 га").arg(i + 1).arg(ha(areas[i])));
        // A click in its middle opens this measurement, not the one around it.
        EXPECT_EQ(seen["popups"][QString::number(i + 1)].toString(),
                  QStringLiteral("Измерение %1: %2 га (%3 м²)").arg(i + 1).arg(ha(areas[i]), m2Text(areas[i])));
    }
    ASSERT_GT(area3, 1000.0); // so that its text shows a space between thousands

    // Speed colours: each drawn colour has its legend entry, and none is the strips' green.
    const QJsonObject speed = seen["speed"].toObject();
    EXPECT_TRUE(speed["legend_shown"].toBool());
    QStringList legendColours;
    for (const QJsonValue entry : speed["legend"].toArray())
        legendColours << entry["colour"].toString();
    ASSERT_FALSE(speed["line_colours"].toArray().isEmpty());
    for (const QJsonValue colour : speed["line_colours"].toArray()) {
        // #008000 is the strips' green; no speed colour may reuse it, neither on the line nor in
        // the legend.
        EXPECT_NE(colour.toString(), QStringLiteral("#008000"));
        EXPECT_TRUE(legendColours.contains(colour.toString())) << colour.toString().toStdString();
    }
    EXPECT_FALSE(legendColours.contains(QStringLiteral("#008000")));

    const QJsonArray live = seen["live"].toArray();
    ASSERT_EQ(live.size(), 1);
    EXPECT_EQ(live[0]["unit"].toInt(), unit);
    // 5530.0100 is 55° 30.01′, i.e. 55 + 30.01/60 = 55.5 + 0.01/60.
    EXPECT_DOUBLE_EQ(live[0]["lat"].toDouble(), 55.5 + 0.01 / 60);
    EXPECT_DOUBLE_EQ(live[0]["lon"].toDouble(), 37 + 0.01 / 60);
    EXPECT_EQ(live[0]["quality"].toString(), QStringLiteral("RTK float"));
    // 12 knots × 1.852 = 22.224 km/h, shown to one place with a decimal comma.
    EXPECT_EQ(live[0]["speed"].toString(), QStringLiteral("22,2 км/ч")); // 12 knots
    EXPECT_EQ(live[0]["field"].toString(), QStringLiteral("ДАЛЬНЕЕ (№ 4)")); // inside measurement 3
    EXPECT_EQ(seen["live_markers"].toInt(), 1);

    // Every page at both sizes: nothing wider than the screen but a table
    // scrolling in its own box; on the phone the map takes the width.
    const QJsonObject layout = seen["layout"].toObject();
    // Twelve entries: each page laid out at a phone size and at a desktop size.
    ASSERT_EQ(layout.size(), 12);
    for (auto it = layout.begin(); it != layout.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const QJsonObject l = it.value().toObject();
        const double width = l["width"].toDouble();
        EXPECT_TRUE(l["error"].isNull()) << l["error"].toString().toStdString();
        EXPECT_FALSE(l["page_overflows"].toBool());
        for (const QJsonValue table : l["tables"].toArray()) {
            EXPECT_LE(table["box_width"].toDouble(), width);
            // A table may be up to 1 pixel wider than its box before it must scroll.
            if (table["table_width"].toDouble() > table["box_width"].toDouble() + 1) {
                EXPECT_TRUE(table["box_scrolls"].toBool()) << table["id"].toString().toStdString();
            }
        }
        // Pages without a map have no map sizes to check.
        if (l["map_width"].isNull())
            continue;
        if (it.key().endsWith(u"-phone")) {
            EXPECT_EQ(width, 390);
            // On the 390-pixel phone the map takes at least 312 pixels of width.
            EXPECT_GE(l["map_width"].toDouble(), 0.8 * width);
            EXPECT_GE(l["map_height"].toDouble(), 300);
            EXPECT_TRUE(l["fold"].toBool());
        } else {
            EXPECT_EQ(width, 1366);
            EXPECT_FALSE(l["fold"].toBool());
        }
    }
    // After the browser logs out, its cookie must be refused by the API.
    EXPECT_EQ(seen["api_after_logout"].toInt(), 401);
}

} // namespace

namespace {

// A unit whose val, num and mode are markup, reporting while units without
// a key are still taken; then an admin manages access on the page.
TEST(OfficeBrowserAccess, AUnitsTextStaysTextAndAnAdminManagesAccessOnThePage)
{
    QTemporaryDir data;
    // Started with --open-units so the keyless reports are taken, and so the page shows its
    // warning about that option.
    kv::test::OfficeProcess office(data.path(), {QStringLiteral("--open-units")});
    ASSERT_GT(office.port(), 0) << office.log().toStdString();
    // val, num and the RMC mode field each hold markup that would refresh the page or make a link
    // if it were inserted as HTML.
    const QByteArray val = "<meta http-equiv=\"refresh\" content=\"1;url=http://127.0.0.1:1/login\">";
    const QByteArray num = "<a id=\"kvinjected\" href=\"http://127.0.0.1:1/\">0666</a>";
    const QByteArray mode = "<a id=kvmode href=/x>M</a>";
    const QByteArray report = kv::test::multipart(
        {{"val", val, {}}, {"num", num, {}}, {"wgs84_lat", "5502,1234 N", {}}, {"wgs84_long", "03712,5678 E", {}},
         {"wgs84_date", "11.12.2026", {}}, {"wgs84_time", "09:05:07", {}},
         {"nmea_rmc", "$GNRMC,090507.00,A,5502.1234,N,03712.5678,E,0.5,45.0,111226,,," + mode + "*00\r\n", {}},
         {"nmea_gpgsv", "$GPGSV,*00;", {}}, {"nmea_glgsv", "$GLGSV,*00;", {}}});
    // The markup unit is stored like any other report.
    ASSERT_EQ(rawRequest(office.port(), kv::test::postRequest("/trek_addRtk.php", report)).status, 200);
    ASSERT_EQ(rawRequest(office.port(), kv::test::postRequest("/trek_addRtk.php",
                                                              kv::test::multipart({{"val", "KV", {}}, {"num", "0001", {}},
                                                                                   {"wgs84_lat", "5502,0000 N", {}}, {"wgs84_long", "03712,0000 E", {}},
                                                                                   {"wgs84_date", "11.12.2026", {}}, {"wgs84_time", "09:05:07", {}},
                                                                                   {"nmea_rmc", "$GNRMC,090507.00,A,5502.0000,N,03712.0000,E,0.5,45.0,111226,,,R*00\r\n", {}},
                                                                                   {"nmea_gpgsv", "$GPGSV,*00;", {}}, {"nmea_glgsv", "$GLGSV,*00;", {}}})))
                  .status,
              200);
    const QJsonArray units = kv::test::apiGet(office.port(), "/api/units").array();
    ASSERT_EQ(units.size(), 2);
    // The test takes the first listed unit as the markup one, which reported first, and the second
    // as KV / 0001.
    const int hostile = units[0]["id"].toInt(), plain = units[1]["id"].toInt();
    // The admin's other session, for the page to end.
    const QByteArray other = logInAs(office.port(), kv::test::kOfficeUser, kv::test::kOfficePassword);
    ASSERT_FALSE(other.isEmpty());

    QProcess browser;
    // The script enrols KV / 0077, adds the user "client" limited to the plain unit, and ends one
    // other session.
    browser.start(QStringLiteral("python3"),
                  {QStringLiteral(KV_SOURCE_DIR "/tests/office/web_access_check.py"), QStringLiteral("--base"),
                   QString::fromLatin1(office.baseUrl()), QStringLiteral("--user"), QString::fromLatin1(kv::test::kOfficeUser),
                   QStringLiteral("--password"), QString::fromLatin1(kv::test::kOfficePassword), QStringLiteral("--unit"),
                   QString::number(hostile), QStringLiteral("--enrol-val"), QStringLiteral("KV"), QStringLiteral("--enrol-num"),
                   QStringLiteral("0077"), QStringLiteral("--client"), QStringLiteral("client"), QStringLiteral("--client-password"),
                   QStringLiteral("client-password"), QStringLiteral("--client-unit"), QString::number(plain)});
    // The run may take up to four minutes.
    ASSERT_TRUE(browser.waitForFinished(240000));
    const QByteArray out = browser.readAllStandardOutput();
    ASSERT_EQ(browser.exitCode(), 0) << out.constData() << browser.readAllStandardError().constData();
    const QJsonObject seen = QJsonDocument::fromJson(out).object();

    // On every page the unit's texts are text: shown as sent, no element made of them.
    const QString name = QString::fromLatin1(val + " / " + num);
    for (const char* page : {"units_page", "unit_page", "live", "admin_page"}) {
        // On each page neither the meta refresh nor a link may exist as an element.
        EXPECT_EQ(seen[page]["injected"]["meta"].toInt(), 0) << page;
        EXPECT_EQ(seen[page]["injected"]["links"].toInt(), 0) << page;
    }
    EXPECT_EQ(seen["units_page"]["row"].toString(), name);
    EXPECT_TRUE(seen["unit_page"]["title"].toString().endsWith(name)) << seen["unit_page"]["title"].toString().toStdString();
    // The live tooltip starts with the name followed by " · " and shows the mode as text.
    EXPECT_TRUE(seen["live"]["tooltip"].toString().startsWith(name + QStringLiteral(" · ")) && seen["live"]["tooltip"].toString().contains(QString::fromLatin1(mode)))
        << seen["live"]["tooltip"].toString().toStdString();
    EXPECT_TRUE(seen["live"]["row"].toString().contains(QString::fromLatin1(mode))) << seen["live"]["row"].toString().toStdString();
    EXPECT_EQ(seen["admin_page"]["key_row"].toString(), name);
    EXPECT_TRUE(seen["open_units_warning"].toString().contains(QStringLiteral("--open-units")))
        << seen["open_units_warning"].toString().toStdString();

    // The key given on the page lets that unit send, and only with it.
    const QByteArray key = seen["new_key"].toString().toLatin1();
    // The key shown on the page must be 43 characters long.
    EXPECT_EQ(key.size(), 43);
    EXPECT_EQ(seen["new_key_unit"].toString(), QStringLiteral("KV / 0077"));
    const QByteArray unitReport = kv::test::postRequest(
        "/trek_addRtk.php", kv::test::multipart({{"val", "KV", {}}, {"num", "0077", {}}, {"wgs84_lat", "5502,0000 N", {}},
                                                 {"wgs84_long", "03712,0000 E", {}}, {"wgs84_date", "11.12.2026", {}},
                                                 {"wgs84_time", "09:05:07", {}},
                                                 {"nmea_rmc", "$GNRMC,090507.00,A,5502.0000,N,03712.0000,E,0.5,45.0,111226,,,R*00\r\n", {}},
                                                 {"nmea_gpgsv", "$GPGSV,*00;", {}}, {"nmea_glgsv", "$GLGSV,*00;", {}}}));
    // Once KV / 0077 is enrolled, its report is refused without the key, even though the server
    // takes units that have none.
    EXPECT_EQ(rawRequest(office.port(), unitReport).status, 401);
    EXPECT_EQ(rawRequest(office.port(), kv::test::withKey(unitReport, key)).status, 200);

    // The user added on the page sees the one unit chosen for them.
    EXPECT_TRUE(seen["client_row"].toString().contains(QStringLiteral("KV / 0001"))) << seen["client_row"].toString().toStdString();
    const QByteArray client = logInAs(office.port(), "client", "client-password");
    ASSERT_FALSE(client.isEmpty());
    // The client's API answer lists only the unit chosen for them.
    const QJsonArray clientUnits = QJsonDocument::fromJson(getWith(office.port(), "/api/units", client).body).array();
    ASSERT_EQ(clientUnits.size(), 1);
    EXPECT_EQ(clientUnits[0]["id"].toInt(), plain);

    // The session ended on the page is over; the page's own goes on.
    EXPECT_EQ(getWith(office.port(), "/api/units", other).status, 401);
    // Exactly one session was ended, and the page's own session is the only one left as current.
    EXPECT_EQ(seen["sessions_after"].toInt(), seen["sessions_before"].toInt() - 1);
    EXPECT_EQ(seen["current_left"].toInt(), 1);
}

} // namespace
