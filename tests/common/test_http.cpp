/*
 * Runs HttpClient against HttpRecorder, a local server that logs each request it gets to a jsonl
 * file, which requests() reads back. The tests check that a GET target is sent byte for byte, that
 * multipart parts keep their order and cookies are returned, and that error statuses, dropped and
 * refused connections fail. They also check that a redirect is reported and not followed, and that
 * the idle callback drives both the wait limit (on FakePlatform's clock) and cancellation.
 */
#include "common/HttpClient.h"
#include "support/FakePlatform.h"
#include "support/HttpRecorder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using kv::test::HttpRecorder;

TEST(Http, GetSendsTheQueryBytesAsComposed)
{
    kv::test::TempInstall dir;
    HttpRecorder server(dir.file("log.jsonl"));
    ASSERT_GT(server.port(), 0);
    kv::HttpClient client;
    // The query mixes raw UTF-8 bytes, an already escaped %20 and a comma; the recorder must see
    // it unchanged, so the client may not re-encode it.
    const QByteArray query = "/trek_addWork.php?file=POLE_1.txt&name=" + QStringLiteral("ПОЛЕ_1").toUtf8()
        + "&date_begin=11.12.2026%209:05:07&area=12,5";
    const kv::HttpResult r = client.get(server.baseUrl() + query);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    const auto got = server.requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].method, QByteArray("GET"));
    EXPECT_EQ(got[0].target, query);
    EXPECT_EQ(got[0].header("Accept"), QByteArray("text/html, */*"));
    EXPECT_EQ(got[0].header("User-Agent"), QByteArray("Mozilla/3.0 (compatible; Indy Library)"));
}

TEST(Http, MultipartPartsInOrderAndCookiesSentBack)
{
    kv::test::TempInstall dir;
    HttpRecorder server(dir.file("log.jsonl"));
    kv::HttpClient client;
    dir.write("POLE_1.kml", "<kml/>");
    EXPECT_TRUE(client.postFile(server.baseUrl() + "/trek_addFile.php", "myfile", dir.file("POLE_1.kml")).ok);
    EXPECT_TRUE(client.postFields(server.baseUrl() + "/trek_addRtk.php",
                                  {{"val", "0"}, {"num", "7"}, {"nmea_rmc", "$GPRMC,1\r\n"}})
                    .ok);
    const auto got = server.requests();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(got[0].body.contains("Content-Disposition: form-data; name=\"myfile\"; filename=\"POLE_1.kml\""));
    EXPECT_TRUE(got[0].body.contains("<kml/>"));
    const QByteArray b = got[1].body;
    // Each field is found as its name, a blank line, its value and CRLF; the indices must rise, so
    // the parts are sent in the order given.
    const qsizetype v = b.indexOf("name=\"val\"\r\n\r\n0\r\n");
    const qsizetype n = b.indexOf("name=\"num\"\r\n\r\n7\r\n");
    // A value that ends in CRLF keeps it, followed by the CRLF that closes the part.
    const qsizetype r = b.indexOf("name=\"nmea_rmc\"\r\n\r\n$GPRMC,1\r\n\r\n");
    EXPECT_TRUE(v >= 0 && n > v && r > n) << b.toStdString();
    EXPECT_FALSE(b.contains("Content-Type: text")); // text parts carry only their disposition
    // The test sets no cookie itself, so session=abc on the second request can only come from what
    // the client kept from the server.
    EXPECT_EQ(got[1].header("Cookie"), QByteArray("session=abc"));
}

TEST(Http, ErrorStatusAndRefusedConnectionFail)
{
    kv::test::TempInstall dir;
    {
        // A 500 answer still fills status, but ok stays false.
        HttpRecorder server(dir.file("log500.jsonl"), {"--status", "500"});
        kv::HttpClient client;
        const kv::HttpResult r = client.get(server.baseUrl() + "/x");
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.status, 500);
    }
    {
        // With --drop-after 0 the server closes the connection without answering.
        HttpRecorder server(dir.file("drop.jsonl"), {"--drop-after", "0"});
        kv::HttpClient client;
        EXPECT_FALSE(client.get(server.baseUrl() + "/x").ok);
    }
    kv::HttpClient client;
    int idles = 0;
    client.setIdle([&] { ++idles; });
    // Nothing listens on port 1 of the loopback address, so the connection is refused; the result
    // carries an error text.
    const kv::HttpResult r = client.get("http://127.0.0.1:1/nothing");
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
    // A file that does not exist makes postFile fail.
    EXPECT_FALSE(client.postFile("http://127.0.0.1:1/x", "myfile", dir.file("missing.txt")).ok);
}

TEST(Http, OnlyA2xxIsASuccessAndARedirectIsReportedNotFollowed)
{
    kv::test::TempInstall dir;
    dir.write("POLE_1.txt", "track");
    struct Case {
        const char* status;
        bool ok;
    };
    // Only 2xx statuses count as success; every redirect status is a failure.
    const Case cases[] = {{"200", true}, {"204", true}, {"301", false}, {"302", false}, {"303", false}, {"307", false}, {"308", false}};
    // The address a moved server points to: on another host and scheme, and
    // it must never see the unit's data.
    const QByteArray elsewhere = "https://127.0.0.2:9/trek_addFile.php";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        const QString log = dir.file(QStringLiteral("log%1.jsonl").arg(c.status));
        // Each answer carries a Location on another host and scheme.
        HttpRecorder server(log, {"--status", c.status, "--location", QString::fromLatin1(elsewhere)});
        ASSERT_GT(server.port(), 0);
        kv::HttpClient client;
        const kv::HttpResult posted = client.postFile(server.baseUrl() + "/trek_addFile.php", "myfile", dir.file("POLE_1.txt"));
        const kv::HttpResult got = client.get(server.baseUrl() + "/trek_addWork.php?file=POLE_1.txt");
        const kv::HttpResult fields = client.postFields(server.baseUrl() + "/trek_addRtk.php", {{"val", "0"}});
        for (const kv::HttpResult* r : {&posted, &got, &fields}) {
            EXPECT_EQ(r->ok, c.ok);
            EXPECT_EQ(r->status, QByteArray(c.status).toLong());
            if (!c.ok) {
                // A failed result names both the status and the Location it pointed to.
                EXPECT_TRUE(r->error.contains(QLatin1String(c.status))) << r->error.toStdString();
                EXPECT_TRUE(r->error.contains(QLatin1String(elsewhere))) << r->error.toStdString();
            }
        }
        // Three requests reached the recorder, one per call, so no request was retried or
        // followed.
        EXPECT_EQ(server.requests().size(), 3u); // each request once, none repeated or redirected
    }
}

TEST(Http, AServerThatNeverAnswersFailsAfterTheLimitOrWhenCancelled)
{
    kv::test::TempInstall dir;
    // The silent server accepts connections but never answers, so only the limit or a cancel ends
    // the wait.
    HttpRecorder server(dir.file("silent.jsonl"), {"--silent"});
    ASSERT_GT(server.port(), 0);
    kv::test::FakePlatform fake;
    {
        // Each wait of the loop lets a minute pass on the test's clock.
        kv::HttpClient client;
        int idles = 0;
        // Each idle call moves the fake clock on by 60000 ms, so the limit is reached after a few
        // idle calls rather than in real time.
        client.setIdle([&] {
            ++idles;
            fake.advance(60 * 1000);
        });
        const kv::HttpResult r = client.get(server.baseUrl() + "/trek_addWork.php");
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, QStringLiteral("Сервер не ответил за 5 мин."));
        EXPECT_GE(fake.ticks, kv::HttpClient::kWaitLimitMs);
        // The failure may come up to two idle steps after the limit, but no later.
        EXPECT_LE(fake.ticks, kv::HttpClient::kWaitLimitMs + 2 * 60 * 1000);
        EXPECT_GE(idles, 5);
    }
    {
        // The exit key pressed while the request waits: the screen cancels it.
        fake.ticks = 0;
        kv::HttpClient client;
        int idles = 0;
        // The third idle call cancels the request in flight.
        client.setIdle([&] {
            if (++idles == 3)
                client.cancel();
        });
        const kv::HttpResult r = client.postFields(server.baseUrl() + "/trek_addRtk.php", {{"val", "0"}});
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, QStringLiteral("Передача прервана."));
        EXPECT_EQ(idles, 3);
        // A later request is not cancelled by the earlier press.
        HttpRecorder answering(dir.file("ok.jsonl"));
        // The same client succeeds afterwards, so a cancel applies only to the request it
        // interrupted.
        EXPECT_TRUE(client.get(answering.baseUrl() + "/x").ok);
    }
    // The silent server saw both requests: the timed-out get and the cancelled postFields.
    EXPECT_EQ(server.requests().size(), 2u);
}
