// Hostile input against the real kvOffice, each bounded by its limit: heads
// too large or of too many lines, requests that arrive too slowly, slow
// connections that would hold every worker, a port another server holds,
// ranges that multiply an answer; and, on both databases, reports with NUL
// bytes or empty texts, documents past their limits, a document of many
// placemarks written in a moment, the day's upload quota and the bound on
// new units. The peaks these limits hold are measured by
// scripts/office-attacks, not here.
#include "OfficeBackends.h"
#include "OfficeProcess.h"
#include "OfficeStoreProbe.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <thread>

using kv::test::Backend;
using kv::test::multipart;
using kv::test::Part;
using kv::test::postRequest;

namespace {

// A connection of the test's own, kept open as long as the test wants.
class Connection {
public:
    explicit Connection(int port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(quint16(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~Connection()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool connected() const { return fd_ >= 0; }
    // False once the server closed the connection.
    bool send(const QByteArray& bytes)
    {
        for (qsizetype sent = 0; sent < bytes.size();) {
            const ssize_t n = ::send(fd_, bytes.constData() + sent, std::size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += n;
        }
        return true;
    }
    // What the server sent until it closed the connection or ms passed.
    QByteArray receive(int ms)
    {
        QByteArray in;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            pollfd p{fd_, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, int(left)) <= 0)
                return in;
            char buf[65536];
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) {
                closed_ = true;
                return in;
            }
            in.append(buf, n);
        }
    }
    // The server has answered or closed (without waiting).
    bool heardFrom()
    {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }
    bool closed() const { return closed_; }

private:
    int fd_ = -1;
    bool closed_ = false;
};

int statusOf(const QByteArray& answer) { return answer.startsWith("HTTP/1.1 ") ? answer.mid(9, 3).toInt() : 0; }

// A connection that sends a request's bytes one at a time, every interval,
// on a thread of its own, until stopped or shut out.
class Dribbler {
public:
    Dribbler(int port, QByteArray bytes, std::chrono::milliseconds interval)
        : connection_(port)
        , thread_([this, bytes = std::move(bytes), interval] {
            for (qsizetype i = 0; !stop_ && i < bytes.size(); ++i) {
                if (!connection_.send(bytes.mid(i, 1)))
                    break;
                ++sent_;
                std::this_thread::sleep_for(interval);
            }
        })
    {
    }
    ~Dribbler()
    {
        stop_ = true;
        thread_.join();
    }
    int sent() const { return sent_; }
    Connection& connection() { return connection_; }

private:
    Connection connection_;
    std::atomic<bool> stop_{false};
    std::atomic<int> sent_{0};
    std::thread thread_;
};

const QByteArray kRmc = "$GNRMC,090507.00,A,5502.1234,N,03712.5678,E,0.5,45.0,111226,,,A*00\r\n";

QByteArray report(const QByteArray& val = "KV", const QByteArray& num = "1", const QByteArray& rmc = kRmc, const QByteArray& gsv = "$GPGSV,*00;")
{
    return postRequest("/trek_addRtk.php", multipart({{"val", val, {}}, {"num", num, {}}, {"wgs84_lat", "5502,1234 N", {}},
                                                      {"wgs84_long", "03712,5678 E", {}}, {"wgs84_date", "11.12.2026", {}},
                                                      {"wgs84_time", "09:05:07", {}}, {"nmea_rmc", rmc, {}}, {"nmea_gpgsv", gsv, {}},
                                                      {"nmea_glgsv", "$GLGSV,*00;", {}}}));
}

const QByteArray kTrackHeader = "VERSION;C_SPEED;C_PATH;C_AREA;C_LAT;C_LONG;C_HEIGHT;C_UTM_X;C_UTM_Y;C_AZIMUT;C_FREQ;C_DATE;"
                                "C_TIME;C_QUALITY;C_WIDTH;C_FILL;C_VCC;C_SQUARE;C_PDOP;\r\n";

// A track of n points, each record about 100 bytes.
QByteArray track(int n)
{
    QByteArray t = kTrackHeader;
    for (int i = 0; i < n; ++i)
        t += "$GBASE;V4;12,3;10,4;0,1;5530," + QByteArray::number(i % 10000).rightJustified(4, '0')
            + ";3700;150;500000;6152000;0;10;150612;123500,00;4;18;1;0;0;0,9;*00\r\n";
    return t;
}

// A KML document of the given placemarks, each a ring of points.
QByteArray kml(int placemarks, int points, const QByteArray& name = "POLE")
{
    QByteArray k = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://earth.google.com/kml/2.2\"><Document>\n";
    for (int p = 0; p < placemarks; ++p) {
        k += "<Placemark><name>" + name + "</name><Polygon><outerBoundaryIs><LinearRing><coordinates>";
        for (int i = 0; i < points; ++i)
            k += "37." + QByteArray::number(p) + QByteArray::number(i).rightJustified(4, '0') + ",55.5,0 ";
        k += "</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark>\n";
    }
    return k + "</Document></kml>\n";
}

QByteArray upload(const QByteArray& fileName, const QByteArray& content)
{
    return postRequest("/trek_addFile.php", multipart({{"myfile", content, fileName}}));
}

QByteArray work(const QByteArray& file, int type, const QByteArray& val = "KV", const QByteArray& num = "1", const QByteArray& name = "POLE")
{
    return "GET /trek_addWork.php?file=" + file + "&type=" + QByteArray::number(type) + "&fileType=" + (type < 0 ? "TXT" : "KML")
        + "&name=" + name + "&val=" + val + "&num=" + num
        + "&date_begin=11.12.2026%209:05:07&date_end=11.12.2026%2010:15:00&area=0 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
}

QByteArray get(const QByteArray& target, const QByteArray& extra = {})
{
    return "GET " + target + " HTTP/1.1\r\nHost: x\r\n" + extra + "Connection: close\r\n\r\n";
}

class OfficeLimits : public ::testing::Test {
protected:
    void start(const QStringList& extra = {})
    {
        // The units here have no keys: taken as before keys came.
        office = std::make_unique<kv::test::OfficeProcess>(data.path(), extra + QStringList{QStringLiteral("--open-units")});
        ASSERT_GT(office->port(), 0) << office->log().toStdString();
    }
    kv::test::RawResponse send(const QByteArray& request) { return kv::test::rawRequest(office->port(), request); }
    bool serverGoesOn() { return kv::test::httpGet(office->port(), "/api/units").status == 200; }

    QTemporaryDir data;
    std::unique_ptr<kv::test::OfficeProcess> office;
};

TEST_F(OfficeLimits, AHeadPastItsLimitsIsRefusedAndTheServerGoesOn)
{
    start();
    QByteArray lines;
    for (int i = 0; i < 65; ++i)
        lines += "X-Line-" + QByteArray::number(i) + ": x\r\n";
    const struct {
        const char* what;
        QByteArray request;
        int status;
    } cases[] = {
        {"a header line of 40 KB", get("/api/units", "X-Big: " + QByteArray(40 * 1024, 'a') + "\r\n"), 431},
        {"65 header lines", get("/api/units", lines), 431},
        {"a request line of 9 KB", get("/api/units?" + QByteArray(9 * 1024, 'a')), 414},
        {"a NUL byte in the head", get("/api/units", QByteArray("X-Nul: a\0b\r\n", 12)), 400},
        {"a length and chunks at once", "POST /trek_addRtk.php HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400},
        {"a length that is not a number", "POST /trek_addRtk.php HTTP/1.1\r\nHost: x\r\nContent-Length: 5x\r\n\r\nhello", 400},
    };
    for (const auto& c : cases) {
        const kv::test::RawResponse r = send(c.request);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body.toStdString();
        EXPECT_TRUE(serverGoesOn()) << "after " << c.what;
    }

    // Header bytes that never end are cut off at the limit, not held to the end.
    Connection endless(office->port());
    ASSERT_TRUE(endless.connected());
    endless.send("GET /api/units HTTP/1.1\r\nHost: x\r\nX-Endless: ");
    bool cut = false;
    for (int i = 0; i < 256 && !cut; ++i) // 4 MB at the most
        cut = !endless.send(QByteArray(16 * 1024, 'a')) || endless.heardFrom();
    EXPECT_TRUE(cut);
    EXPECT_EQ(statusOf(endless.receive(10000)), 431);
    EXPECT_TRUE(office->waitForLog("431")) << office->log().toStdString();
    EXPECT_TRUE(serverGoesOn());
}

TEST_F(OfficeLimits, ARequestMustArriveWholeWithinItsTime)
{
    start({QStringLiteral("--request-timeout"), QStringLiteral("1")});
    // A head sent a byte every 100 ms keeps a per-byte time-out waiting for
    // ever; the whole request's time ends it.
    Dribbler head(office->port(), "GET /api/units HTTP/1.1\r\nHost: x\r\n" + QByteArray(1000, 'X'), std::chrono::milliseconds(100));
    // So does a body that trickles after a whole head.
    const QByteArray body = multipart({{"val", QByteArray(2000, 'v'), {}}});
    Dribbler trickle(office->port(), postRequest("/trek_addRtk.php", body).left(200) + QByteArray(1000, 'x'), std::chrono::milliseconds(10));
    for (Dribbler* d : {&head, &trickle}) {
        const QByteArray answer = d->connection().receive(10000);
        EXPECT_EQ(statusOf(answer), 408) << answer.toStdString();
        EXPECT_LT(d->sent(), 900) << "the server waited for every byte";
    }
    EXPECT_TRUE(serverGoesOn());
}

TEST_F(OfficeLimits, SlowConnectionsNeverHoldTheWorkersFromAShortRequest)
{
    start({QStringLiteral("--threads"), QStringLiteral("2")});
    // Four times as many connections as workers, each sending its head a
    // byte every 200 ms.
    std::vector<std::unique_ptr<Dribbler>> slow;
    for (int i = 0; i < 8; ++i)
        slow.push_back(std::make_unique<Dribbler>(office->port(), report("SLOW", QByteArray::number(i)), std::chrono::milliseconds(200)));
    while (std::any_of(slow.begin(), slow.end(), [](const auto& d) { return d->sent() < 3; }))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));

    // A report comes and is answered while all of them still wait.
    Connection genuine(office->port());
    ASSERT_TRUE(genuine.send(report()));
    const QByteArray answer = genuine.receive(5000);
    EXPECT_EQ(statusOf(answer), 200) << answer.toStdString();
    for (const auto& d : slow)
        EXPECT_FALSE(d->connection().heardFrom()) << "a slow connection was answered or closed before the report";
}

TEST_F(OfficeLimits, ASecondServerOnAPortInUseRefusesToStart)
{
    const int port = kv::test::freePort();
    const QStringList listen{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port)};
    start(listen);
    ASSERT_EQ(office->port(), port);
    QTemporaryDir otherData;
    kv::test::OfficeProcess second(otherData.path(), listen);
    EXPECT_EQ(second.port(), 0) << "two servers would split the units' requests";
    EXPECT_FALSE(second.running());
    EXPECT_TRUE(second.log().contains("cannot listen on 127.0.0.1:" + QByteArray::number(port))) << second.log().toStdString();
    EXPECT_TRUE(serverGoesOn());
}

TEST_F(OfficeLimits, ARangeOfManyRangesGetsTheWholeAnswerOnce)
{
    start();
    const kv::test::RawResponse whole = send(get("/static/office.css"));
    ASSERT_EQ(whole.status, 200);
    ASSERT_GT(whole.body.size(), 10);
    QByteArray ranges = "bytes=0-0";
    for (int i = 1; i < 1300; ++i)
        ranges += "," + QByteArray::number(i % 3000) + "-" + QByteArray::number(i % 3000);
    const kv::test::RawResponse many = send(get("/static/office.css", "Range: " + ranges + "\r\n"));
    EXPECT_EQ(many.status, 200);
    EXPECT_EQ(many.body, whole.body);
    // One range is still one range.
    const kv::test::RawResponse one = send(get("/static/office.css", "Range: bytes=0-9\r\n"));
    EXPECT_EQ(one.status, 206);
    EXPECT_EQ(one.body, whole.body.left(10));
}

TEST_F(OfficeLimits, KeptAliveSentAheadAndChunkedRequestsAreAnsweredInOrder)
{
    start();
    // Two requests in one write on a kept-alive connection, then a report
    // in chunks.
    Connection c(office->port());
    const QByteArray body = multipart({{"val", "KV", {}}, {"num", "7", {}}, {"wgs84_lat", "5502,1234 N", {}}, {"wgs84_long", "03712,5678 E", {}},
                                        {"wgs84_date", "11.12.2026", {}}, {"wgs84_time", "09:05:07", {}}, {"nmea_rmc", kRmc, {}},
                                        {"nmea_gpgsv", "$GPGSV,*00;", {}}, {"nmea_glgsv", "$GLGSV,*00;", {}}});
    QByteArray chunked;
    for (qsizetype at = 0; at < body.size(); at += 100)
        chunked += QByteArray::number(std::min<qsizetype>(100, body.size() - at), 16) + "\r\n" + body.mid(at, 100) + "\r\n";
    chunked += "0\r\n\r\n";
    ASSERT_TRUE(c.send("GET /static/office.css HTTP/1.1\r\nHost: x\r\n\r\nGET /login HTTP/1.1\r\nHost: x\r\n\r\n"
                       "POST /trek_addRtk.php HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n"
                       "Content-Type: multipart/form-data; boundary=----kvtestboundary\r\nConnection: close\r\n\r\n"
                       + chunked));
    const QByteArray answers = c.receive(10000);
    EXPECT_EQ(answers.count("HTTP/1.1 200 OK"), 3) << answers.toStdString();
    EXPECT_LT(answers.indexOf("text/css"), answers.indexOf("text/html"));
    EXPECT_TRUE(answers.endsWith("OK")) << answers.right(200).toStdString();
    kv::test::StoreProbe probe(data.path(), {});
    EXPECT_EQ(probe.rows(QStringLiteral("positions")), 1);
}

// What touches the store, on both databases.
class OfficeStoreLimits : public ::testing::TestWithParam<Backend> {
protected:
    void start(const QStringList& extra = {})
    {
        QString failure;
        options = kv::test::backendOptions(GetParam(), failure);
        if (!failure.isEmpty())
            GTEST_SKIP() << failure.toStdString();
        // The units here have no keys: taken as before keys came.
        office = std::make_unique<kv::test::OfficeProcess>(data.path(), options + extra + QStringList{QStringLiteral("--open-units")});
        if (office->port() == 0) {
            ADD_FAILURE() << "kvOffice did not start: " << office->log().toStdString();
            office.reset();
        }
    }
    kv::test::RawResponse send(const QByteArray& request) { return kv::test::rawRequest(office->port(), request); }
    void expectRefused(const QByteArray& request, const char* what, const char* reason)
    {
        const kv::test::RawResponse r = send(request);
        EXPECT_EQ(r.status, 422) << what << ": " << r.body.toStdString();
        EXPECT_TRUE(r.body.contains(reason)) << what << ": " << r.body.toStdString();
    }
    void expectNothingStored()
    {
        kv::test::StoreProbe probe(data.path(), options);
        EXPECT_EQ(probe.rows(QStringLiteral("received_files")), 0);
        EXPECT_EQ(probe.storedFiles(), 0);
    }

    QTemporaryDir data;
    QStringList options;
    std::unique_ptr<kv::test::OfficeProcess> office;
};

TEST_P(OfficeStoreLimits, ReportsWithNulBytesAreRefusedAndEmptyTextsStoredNeverAnInternalError)
{
    start();
    if (!office)
        return;
    ASSERT_EQ(send(upload("KV_1_3_POLE.txt", track(2))).status, 200);
    const QByteArray nul("a\0b", 3);
    const struct {
        const char* what;
        QByteArray request;
        int status;
    } cases[] = {
        {"a NUL in val", report("K" + nul), 400},
        {"a NUL in the RMC sentence", report("KV", "1", kRmc.left(20) + nul + kRmc.mid(20)), 400},
        {"a NUL in a record's name", work("KV_1_3_POLE.txt", -1, "KV", "1", "PO%00LE"), 400},
        // A receiver may leave the mode empty; a unit without satellites in view sends no GSV summary.
        {"an RMC sentence with an empty mode", report("KV", "2", "$GNRMC,090507.00,A,5502.1234,N,03712.5678,E,0.5,45.0,111226,,,*00\r\n"), 200},
        {"an empty GSV summary", report("KV", "3", kRmc, ""), 200},
    };
    for (const auto& c : cases) {
        const kv::test::RawResponse r = send(c.request);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body.toStdString();
        EXPECT_FALSE(r.body.contains("SQL")) << c.what << ": " << r.body.toStdString();
    }
    const QJsonArray units = kv::test::apiGet(office->port(), "/api/units").array();
    ASSERT_EQ(units.size(), 2);
    EXPECT_EQ(units[0]["last_report"]["mode"].toString(), QString());
    EXPECT_EQ(units[0]["last_report"]["status"].toString(), QStringLiteral("A"));
    EXPECT_EQ(units[1]["last_report"]["gps_sats"].toInt(), 0);
}

TEST_P(OfficeStoreLimits, DocumentsNestedDeepOrWithADtdOrLongLinesAreRefusedWhole)
{
    start();
    if (!office)
        return;
    QByteArray deep = "<?xml version=\"1.0\"?><kml>";
    for (int i = 0; i < 100; ++i)
        deep += "<Folder>";
    for (int i = 0; i < 100; ++i)
        deep += "</Folder>";
    deep += "</kml>";
    expectRefused(upload("KV_1_3_POLE.kml", deep), "elements nested 100 deep", "deeper than 32");
    expectRefused(upload("KV_1_3_POLE.kml", "<?xml version=\"1.0\"?><!DOCTYPE kml [<!ENTITY a \"aaaa\">]><kml>&a;</kml>"), "a DTD", "DTD");
    expectRefused(upload("KV_1_3_POLE.txt", kTrackHeader + QByteArray(70 * 1024, '$') + "\r\n"), "a track line of 70 KB", "longer than");
    expectNothingStored();
}

TEST_P(OfficeStoreLimits, DocumentsPastTheirPointsAreRefusedWhole)
{
    // The text of one element is bounded by what the points allowed need.
    start({QStringLiteral("--max-points"), QStringLiteral("1000")});
    if (!office)
        return;
    expectRefused(upload("KV_1_3_POLE.kml", kml(7, 143)), "a KML of 1001 points", "more than 1000 points");
    expectRefused(upload("KV_1_3_POLE.txt", track(1001)), "a track of 1001 points", "more than 1000 points");
    expectRefused(upload("KV_1_3_POLE.kml", kml(1, 3, QByteArray(100 * 1024, 'N'))), "a name of 100 KB", "longer than 65536 bytes");
    expectNothingStored();
    // Within the limits they are taken.
    EXPECT_EQ(send(upload("KV_1_3_POLE.kml", kml(10, 100))).status, 200);
    EXPECT_EQ(send(upload("KV_1_3_POLE.txt", track(1000))).status, 200);
}

TEST_P(OfficeStoreLimits, ADocumentOfManyPlacemarksIsWrittenAsOneRowAndDrawnWhole)
{
    start();
    if (!office)
        return;
    // The record writes the document's geometry in one row, however many
    // placemarks it has, so the write lock is held for a moment; sent again,
    // the record reads the file outside the transaction and writes one row.
    constexpr int kPlacemarks = 3000;
    ASSERT_EQ(send(upload("KV_1_3_POLE.kml", kml(kPlacemarks, 4))).status, 200);
    kv::test::StoreProbe probe(data.path(), options);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round ? "the record sent again" : "the first record");
        ASSERT_EQ(send(work("KV_1_3_POLE.kml", 0)).status, 200);
        EXPECT_EQ(probe.rows(QStringLiteral("shapes")), 1);
        const QJsonArray features = kv::test::apiGet(office->port(), "/api/fields/1").object()["features"].toArray();
        ASSERT_EQ(features.size(), kPlacemarks);
        EXPECT_EQ(features[kPlacemarks - 1]["properties"]["kind"].toString(), QStringLiteral("strip"));
        // 4 points and the first again, each placemark its own.
        const QJsonArray last = features[kPlacemarks - 1]["geometry"]["coordinates"][0].toArray();
        ASSERT_EQ(last.size(), 5);
        EXPECT_DOUBLE_EQ(last[3][0].toDouble(), QByteArray("37." + QByteArray::number(kPlacemarks - 1) + "0003").toDouble());
    }
}

TEST_P(OfficeStoreLimits, UploadsPastTheDaysQuotaAreRefused)
{
    start({QStringLiteral("--upload-quota"), QStringLiteral("8K")});
    if (!office)
        return;
    const QByteArray t = track(30); // about 3 KB: two fit the quota, three do not
    ASSERT_GT(t.size(), 8192 / 3);
    ASSERT_LT(t.size(), 8192 / 2);
    // The first file of a unit the office does not know yet counts with
    // every such unit's; once its record is stored, the unit has its own.
    EXPECT_EQ(send(upload("KV_1_3_POLE.txt", t)).status, 200);
    EXPECT_EQ(send(work("KV_1_3_POLE.txt", -1)).status, 200);
    EXPECT_EQ(send(upload("KV_1_4_POLE.txt", t)).status, 200);
    EXPECT_EQ(send(upload("KV_1_5_POLE.txt", t)).status, 200);
    const kv::test::RawResponse over = send(upload("KV_1_6_POLE.txt", t));
    EXPECT_EQ(over.status, 429) << over.body.toStdString();
    EXPECT_TRUE(over.headers.contains("Retry-After"));
    // Made-up units share that one quota.
    EXPECT_EQ(send(upload("ZZ_1_3_POLE.txt", t)).status, 200);
    EXPECT_EQ(send(upload("YY_2_3_POLE.txt", t)).status, 429);
    EXPECT_TRUE(office->waitForLog("over the day's upload quota"));

    kv::test::StoreProbe probe(data.path(), options);
    EXPECT_EQ(probe.rows(QStringLiteral("received_files")), 4);
    EXPECT_EQ(probe.storedFiles(QStringLiteral("tmp")), 0);
}

TEST_P(OfficeStoreLimits, NewUnitsADayAreBounded)
{
    start();
    if (!office)
        return;
    // The default: 100 units seen for the first time in 24 hours.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(send(report("NEW", QByteArray::number(i))).status, 200) << i;
    const kv::test::RawResponse refused = send(report("NEW", "100"));
    EXPECT_EQ(refused.status, 403) << refused.body.toStdString();
    EXPECT_EQ(send(upload("NEW_101_3_POLE.txt", track(2))).status, 200);
    EXPECT_EQ(send(work("NEW_101_3_POLE.txt", -1, "NEW", "101")).status, 403);
    EXPECT_TRUE(office->waitForLog("refused unit NEW 100")) << office->log().toStdString();
    // Units already there go on reporting.
    EXPECT_EQ(send(report("NEW", "7")).status, 200);
    kv::test::StoreProbe probe(data.path(), options);
    EXPECT_EQ(probe.rows(QStringLiteral("units")), 100);
    EXPECT_EQ(probe.rows(QStringLiteral("positions")), 101);
}

INSTANTIATE_TEST_SUITE_P(Office, OfficeStoreLimits, ::testing::Values(Backend::Sqlite, Backend::Postgres), kv::test::backendName);

} // namespace
