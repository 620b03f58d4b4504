// Two kvOffice servers on one PostgreSQL database behind nginx serve as
// one: a report sent through nginx is stored once, whichever server took it,
// and both show it; a login made through one holds on the other; with one
// server killed under load, nginx goes on with the other and every report
// that was answered 200 is stored.
#include "OfficeBackends.h"
#include "OfficeProcess.h"
#include "OfficeStoreProbe.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>

using kv::test::multipart;
using kv::test::postRequest;

namespace {

constexpr const char* kNginx = "/usr/sbin/nginx";

// nginx on a loopback port in front of the given servers, all its files in
// a temporary folder.
class Nginx {
public:
    explicit Nginx(const std::vector<int>& upstreams)
    {
        port_ = kv::test::freePort();
        const QString dir = dir_.path();
        QByteArray servers;
        for (const int p : upstreams)
            servers += "    server 127.0.0.1:" + QByteArray::number(p) + " max_fails=1 fail_timeout=30s;\n";
        const QByteArray d = dir.toUtf8();
        QFile conf(dir + QStringLiteral("/nginx.conf"));
        if (!conf.open(QIODevice::WriteOnly))
            return;
        conf.write("worker_processes 1;\npid " + d + "/nginx.pid;\nerror_log stderr;\n"
                   "events { worker_connections 512; }\n"
                   "http {\n  access_log off;\n"
                   "  client_body_temp_path " + d + "/body;\n  proxy_temp_path " + d + "/proxy;\n"
                   "  fastcgi_temp_path " + d + "/fastcgi;\n  uwsgi_temp_path " + d + "/uwsgi;\n  scgi_temp_path " + d + "/scgi;\n"
                   "  upstream office {\n" + servers + "  }\n"
                   "  server {\n    listen 127.0.0.1:" + QByteArray::number(port_) + ";\n    client_max_body_size 300m;\n"
                   "    location / {\n      proxy_pass http://office;\n      proxy_set_header Host $http_host;\n"
                   "      proxy_set_header X-Forwarded-For $proxy_add_x_forwarded_for;\n    }\n  }\n}\n");
        conf.close();
        proc_.setProcessChannelMode(QProcess::MergedChannels);
        proc_.start(QString::fromLatin1(kNginx), {QStringLiteral("-e"), QStringLiteral("stderr"), QStringLiteral("-p"), dir,
                                                  QStringLiteral("-c"), dir + QStringLiteral("/nginx.conf"), QStringLiteral("-g"),
                                                  QStringLiteral("daemon off;")});
        // Listening once it answers (a 502 from nowhere is an answer too).
        for (int i = 0; i < 200 && proc_.state() != QProcess::NotRunning; ++i) {
            if (kv::test::rawRequest(port_, "GET /login HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n").status)
                return;
            proc_.waitForFinished(50);
        }
        port_ = 0;
    }
    ~Nginx()
    {
        proc_.terminate();
        if (!proc_.waitForFinished(10000))
            proc_.kill();
    }
    int port() const { return port_; }
    QByteArray log() { return proc_.readAll(); }

private:
    QTemporaryDir dir_;
    QProcess proc_;
    int port_ = 0;
};

QByteArray reportOf(const QByteArray& num, int seq)
{
    // The latitude's minutes tell the reports of one unit apart.
    return postRequest("/trek_addRtk.php",
                       multipart({{"val", "KV", {}}, {"num", num, {}},
                                  {"wgs84_lat", "5502," + QByteArray::number(1000 + seq) + " N", {}}, {"wgs84_long", "03712,5678 E", {}},
                                  {"wgs84_date", num + "-" + QByteArray::number(seq), {}}, {"wgs84_time", "09:05:07", {}},
                                  {"nmea_rmc", "$GNRMC,090507.00,A,5502.1234,N,03712.5678,E,0.5,45.0,111226,,,A*00\r\n", {}},
                                  {"nmea_gpgsv", "$GPGSV,*00;", {}}, {"nmea_glgsv", "$GLGSV,*00;", {}}}));
}

// A unit's latest latitude as a server shows it, by unit number.
std::map<QString, double> latestShown(int port)
{
    std::map<QString, double> out;
    for (const QJsonValue& v : kv::test::apiGet(port, "/api/positions").array()) {
        const QJsonObject o = v.toObject();
        out[o[QStringLiteral("unit")].toObject()[QStringLiteral("num")].toString()] =
            o[QStringLiteral("position")].toObject()[QStringLiteral("lat")].toDouble();
    }
    return out;
}

TEST(OfficeTwoServers, ServeAsOneBehindNginxAndLoseNoAnsweredReportWhenOneIsKilled)
{
    if (!QFile::exists(QString::fromLatin1(kNginx)))
        GTEST_SKIP() << "nginx is not installed";
    QString failure;
    QStringList options = kv::test::backendOptions(kv::test::Backend::Postgres, failure);
    options << QStringLiteral("--open-units"); // the units here have no keys
    if (!failure.isEmpty())
        GTEST_SKIP() << failure.toStdString();
    // Each its own data folder: the database is what they share.
    QTemporaryDir dataA, dataB;
    auto a = std::make_unique<kv::test::OfficeProcess>(dataA.path(), options);
    kv::test::OfficeProcess b(dataB.path(), options);
    ASSERT_GT(a->port(), 0) << a->log().toStdString();
    ASSERT_GT(b.port(), 0) << b.log().toStdString();
    // B's start set the test user's password again, which ends A's session.
    for (const int port : {a->port(), b.port()})
        kv::test::sessionCookies()[port] = kv::test::logInAs(port, kv::test::kOfficeUser, kv::test::kOfficePassword);
    Nginx nginx({a->port(), b.port()});
    ASSERT_GT(nginx.port(), 0) << nginx.log().toStdString();

    // Reports through nginx: each stored once, and both servers show every
    // unit's latest.
    constexpr int kUnits = 10, kEach = 4;
    for (int i = 0; i < kEach; ++i)
        for (int u = 0; u < kUnits; ++u)
            ASSERT_EQ(kv::test::rawRequest(nginx.port(), reportOf(QByteArray::number(u), i)).status, 200);
    kv::test::StoreProbe probe(dataA.path(), options);
    EXPECT_EQ(probe.rows(QStringLiteral("positions")), kUnits * kEach);
    EXPECT_EQ(probe.rows(QStringLiteral("units")), kUnits);
    const std::map<QString, double> shownA = latestShown(a->port()), shownB = latestShown(b.port());
    ASSERT_EQ(shownA.size(), std::size_t(kUnits));
    EXPECT_EQ(shownA, shownB);
    for (const auto& [num, lat] : shownA)
        EXPECT_NEAR(lat, 55 + (2 + (1000 + kEach - 1) / 10000.0) / 60, 1e-9) << num.toStdString();

    // A login made through nginx opens both servers (the session is in the
    // database), asked alternately.
    const QByteArray cookie = kv::test::logInAs(nginx.port(), kv::test::kOfficeUser, kv::test::kOfficePassword);
    ASSERT_FALSE(cookie.isEmpty());
    for (const int port : {a->port(), b.port(), nginx.port(), nginx.port()})
        EXPECT_EQ(kv::test::rawRequest(port, "GET /api/units HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + cookie
                                                 + "\r\nConnection: close\r\n\r\n")
                      .status,
                  200)
            << port;

    // One server killed while four units report through nginx: nginx sends
    // the rest to the other, and every report answered 200 is stored.
    std::mutex lock;
    std::set<QByteArray> answered;
    std::atomic<int> sent{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t)
        senders.emplace_back([&, t] {
            const QByteArray num = "L" + QByteArray::number(t);
            for (int n = 0; !stop; ++n) {
                ++sent;
                if (kv::test::rawRequest(nginx.port(), reportOf(num, n)).status == 200) {
                    std::lock_guard g(lock);
                    answered.insert(num + "-" + QByteArray::number(n));
                }
            }
        });
    const auto answeredCount = [&] {
        std::lock_guard g(lock);
        return answered.size();
    };
    for (int i = 0; i < 2000 && answeredCount() < 100; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    a->kill();
    const std::size_t atKill = answeredCount();
    for (int i = 0; i < 2000 && answeredCount() < atKill + 100; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stop = true;
    for (std::thread& t : senders)
        t.join();
    EXPECT_GE(answered.size(), atKill + 100) << "nginx did not go on with the other server";

    std::set<QByteArray> stored;
    QSqlDatabase db = probe.db().connection();
    for (QSqlQuery q = kv::office::exec(db, QStringLiteral("SELECT wgs84_date FROM positions WHERE wgs84_date LIKE 'L%'")); q.next();)
        stored.insert(q.value(0).toString().toLatin1());
    for (const QByteArray& r : answered)
        EXPECT_TRUE(stored.count(r)) << "answered report " << r.constData() << " is lost";
    // None twice (nginx sends a POST to one server only), and at most those
    // under way at the kill stored without their answer.
    EXPECT_EQ(kv::office::scalar(db, QStringLiteral("SELECT COUNT(*) FROM positions WHERE wgs84_date LIKE 'L%'")).toLongLong(),
              qint64(stored.size()));
    EXPECT_LE(stored.size(), answered.size() + 4);
    std::printf("%d reports sent through nginx under load, %zu answered 200 (%zu before the kill), %zu stored\n", sent.load(),
                answered.size(), atKill, stored.size());
}

} // namespace
