#include "common/HttpClient.h"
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
    const qsizetype v = b.indexOf("name=\"val\"\r\n\r\n0\r\n");
    const qsizetype n = b.indexOf("name=\"num\"\r\n\r\n7\r\n");
    const qsizetype r = b.indexOf("name=\"nmea_rmc\"\r\n\r\n$GPRMC,1\r\n\r\n");
    EXPECT_TRUE(v >= 0 && n > v && r > n) << b.toStdString();
    EXPECT_FALSE(b.contains("Content-Type: text")); // text parts carry only their disposition
    EXPECT_EQ(got[1].header("Cookie"), QByteArray("session=abc"));
}

TEST(Http, ErrorStatusAndRefusedConnectionFail)
{
    kv::test::TempInstall dir;
    {
        HttpRecorder server(dir.file("log500.jsonl"), {"--status", "500"});
        kv::HttpClient client;
        const kv::HttpResult r = client.get(server.baseUrl() + "/x");
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.status, 500);
    }
    {
        HttpRecorder server(dir.file("drop.jsonl"), {"--drop-after", "0"});
        kv::HttpClient client;
        EXPECT_FALSE(client.get(server.baseUrl() + "/x").ok);
    }
    kv::HttpClient client;
    int idles = 0;
    client.setIdle([&] { ++idles; });
    const kv::HttpResult r = client.get("http://127.0.0.1:1/nothing");
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_FALSE(client.postFile("http://127.0.0.1:1/x", "myfile", dir.file("missing.txt")).ok);
}
