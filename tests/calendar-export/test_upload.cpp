// The upload against a real HTTP server on loopback that records every
// request: the two requests per entry in order, the file part, the exact
// record query, the headers; failures that stop it; files that are gone.
#include "ExportFixture.h"
#include "support/HttpRecorder.h"

#include "calendar/export/KmlExport.h"
#include "calendar/export/TrackUpload.h"

using kv::calendar::KmlExport;
using kv::calendar::TFiles;
using kv::calendar::TrackUpload;
using kv::test::HttpRecorder;
using kv::test::RecordedRequest;

namespace {

class UploadTest : public kv::test::ExportTest {
protected:
    UploadTest()
        : upload(gauge, [this] { ++reloads; })
    {
    }
    void configure(const HttpRecorder& server)
    {
        writeSettings({QStringLiteral("[Server]"), QStringLiteral("Url=") + QString::fromLatin1(server.baseUrl()) + QStringLiteral("/"),
                       QStringLiteral("[Install]"), QStringLiteral("Val=KV"), QStringLiteral("Num=0042")});
    }
    // Two files in _mail and their entries, as an export leaves them.
    kv::calendar::UploadList twoEntries(const QString& name = QStringLiteral("ПОЛЕ_1"))
    {
        kv::calendar::UploadList list;
        for (int i = 0; i < 2; ++i) {
            TFiles e;
            e.file = QStringLiteral("KV_0042_1_POLE_1.%1").arg(i ? "kml" : "txt");
            e.path = install.file("_mail/" + e.file);
            e.type = i - 1;
            e.fileType = i ? QStringLiteral("KML") : QStringLiteral("TXT");
            e.val = QStringLiteral("KV");
            e.num = QStringLiteral("0042");
            e.name = name;
            e.date_begin = QStringLiteral("11.12.2026%209:05:07");
            e.date_end = QStringLiteral("11.12.2026%2010:15:00");
            e.area = i ? QStringLiteral("12345,6") : QStringLiteral("0");
            install.write("_mail/" + e.file, "content of " + e.file.toLatin1());
            list.push_back(e);
        }
        return list;
    }
    static QByteArray query(const QByteArray& file, int type, const QByteArray& fileType, const QString& name, const QByteArray& area)
    {
        return "/trek_addWork.php?file=" + file + "&type=" + QByteArray::number(type) + "&fileType=" + fileType + "&name="
            + name.toUtf8() + "&val=KV&num=0042&date_begin=11.12.2026%209:05:07&date_end=11.12.2026%2010:15:00&area=" + area;
    }
    void expectFilePost(const RecordedRequest& r, const QString& path)
    {
        EXPECT_EQ(r.method, QByteArray("POST"));
        EXPECT_EQ(r.target, QByteArray("/trek_addFile.php"));
        EXPECT_TRUE(r.header("Content-Type").startsWith("multipart/form-data; boundary="));
        const QByteArray name = QFileInfo(path).fileName().toUtf8();
        EXPECT_TRUE(r.body.contains("Content-Disposition: form-data; name=\"myfile\"; filename=\"" + name + "\"")) << r.body.toStdString();
        EXPECT_TRUE(r.body.contains("\r\n\r\n" + install.read("_mail/" + QString::fromUtf8(name)) + "\r\n--"));
        expectClientHeaders(r);
    }
    static void expectClientHeaders(const RecordedRequest& r)
    {
        EXPECT_EQ(r.header("Accept"), QByteArray("text/html, */*"));
        EXPECT_EQ(r.header("User-Agent"), QByteArray("Mozilla/3.0 (compatible; Indy Library)"));
    }

    int reloads = 0;
    TrackUpload upload;
};

TEST_F(UploadTest, KeyEPathSendsEveryFileThenItsRecord)
{
    HttpRecorder server(install.file(QStringLiteral("http.jsonl")));
    ASSERT_GT(server.port(), 0);
    configure(server);
    writeField(3, QStringLiteral("ПОЛЕ 2"));
    install.write(QStringLiteral("_base/3/GBASE.txt"), data(QStringLiteral("GBASE.txt")));
    KmlExport exporter(gauge, [](int k) { return k * 1000.5; });
    ASSERT_TRUE(exporter.ExportKml());
    gauge.texts.clear();

    ASSERT_TRUE(upload.bHTTPClick(exporter.files()));
    EXPECT_TRUE(fake.errors.empty());

    const QString name = QStringLiteral("ПОЛЕ_2");
    const QByteArray B = "KV_0042_3_POLE_2";
    const QByteArray want[] = {
        query(B + ".txt", -1, "TXT", name, "0"),
        query(B + ".kml", 0, "KML", name, "645"),
        query(B + "_1.kml", 1, "KML", name, "1000"),
        query(B + "_2.kml", 1, "KML", name, "2001"),
    };
    const auto got = server.requests();
    ASSERT_EQ(got.size(), 2 * std::size(want));
    for (std::size_t i = 0; i < std::size(want); ++i) {
        expectFilePost(got[2 * i], exporter.files()[i].path);
        const RecordedRequest& record = got[2 * i + 1];
        EXPECT_EQ(record.method, QByteArray("GET"));
        EXPECT_EQ(record.target, want[i]); // the UTF-8 name as it is, the dates' %20 as written
        expectClientHeaders(record);
        EXPECT_EQ(record.header("Cookie"), QByteArray("session=abc")); // the server's cookie goes back
        EXPECT_EQ(record.header("Authorization"), QByteArray()) << "no key configured, none sent";
    }
    EXPECT_TRUE(got[1].target.contains("&name=\xD0\x9F\xD0\x9E\xD0\x9B\xD0\x95_2&"));

    EXPECT_EQ(reg(QStringLiteral("3"), QStringLiteral("Sync")), QStringLiteral("11.12.2026 9:05:07"));
    EXPECT_EQ(reloads, 1);
    EXPECT_FALSE(gauge.shown);
    EXPECT_EQ(gauge.texts, (std::vector<QString>{QStringLiteral("Отправляем трек..."), QStringLiteral("Передача файла 1 из 4..."),
                                                 QStringLiteral("Передача файла 2 из 4..."), QStringLiteral("Передача файла 3 из 4..."),
                                                 QStringLiteral("Передача файла 4 из 4...")}));
}

TEST_F(UploadTest, WhatAPowerCutLeftAtTheTrackEndNeverReachesTheServer)
{
    // The card kept the file's length but not its last bytes: zeros where
    // the records were, or a record cut in the middle. The copy in _mail and
    // the upload carry the whole records and nothing else.
    const QByteArray whole = data(QStringLiteral("GBASE.txt"));
    const QByteArray last = whole.mid(whole.lastIndexOf("$GBASE"));
    const QByteArray zeros(346, '\0');
    const struct {
        const char* what;
        QByteArray track;
    } cases[] = {
        {"zeros after the last record", whole + zeros},
        {"half a record, then zeros", whole + last.left(40) + zeros},
        {"half a record", whole + last.left(40)},
        {"the last record cut in its \"*00\", then zeros", whole + last.left(last.indexOf("*00") + 1) + zeros},
        {"blanks and zeros between line ends", whole + "\r\n" + zeros + "\r\n" + zeros},
    };
    for (const auto& c : cases) {
        HttpRecorder server(install.file(QStringLiteral("http-%1.jsonl").arg(&c - cases)));
        configure(server);
        writeField(3, QStringLiteral("ПОЛЕ 2"));
        install.write(QStringLiteral("_base/3/GBASE.txt"), c.track);
        KmlExport exporter(gauge, [](int) { return 0.0; });
        ASSERT_TRUE(exporter.ExportKml()) << c.what;
        ASSERT_TRUE(upload.bHTTPClick(exporter.files())) << c.what;

        const QByteArray expected = QByteArray(c.what).startsWith("the last record cut")
            ? whole + last.left(last.indexOf("*00") + 1) + "\r\n" // every value is there: a record
            : whole;
        EXPECT_EQ(install.read(QStringLiteral("_mail/KV_0042_3_POLE_2.txt")), expected) << c.what;
        const auto got = server.requests();
        ASSERT_FALSE(got.empty());
        EXPECT_TRUE(got[0].body.contains("\r\n\r\n" + expected + "\r\n--")) << c.what;
        for (const auto& r : got)
            EXPECT_FALSE(r.body.contains('\0')) << c.what << ": " << r.target.toStdString();
    }
}

TEST_F(UploadTest, AFailureStopsTheUploadAndStampsNothing)
{
    const struct {
        QStringList serverArgs;
        std::size_t received; // requests that reached the server
        const char* error;    // after the server's address
        int entry;            // the entry that failed
    } cases[] = {
        {{QStringLiteral("--fail-after"), QStringLiteral("2")}, 3, "/trek_addFile.php: HTTP/1.1 500", 2}, // second file refused
        {{QStringLiteral("--fail-after"), QStringLiteral("1")}, 2, "/trek_addWork.php: HTTP/1.1 500", 1}, // first record refused
        {{QStringLiteral("--drop-after"), QStringLiteral("0")}, 1, "/trek_addFile.php: ", 1},            // connection dropped
        // A server moved elsewhere stored nothing: reported with where it points, not followed.
        {{QStringLiteral("--status"), QStringLiteral("301"), QStringLiteral("--location"), QStringLiteral("https://127.0.0.2/trek_addFile.php")},
         1, "/trek_addFile.php: HTTP/1.1 301 -> https://127.0.0.2/trek_addFile.php", 1},
        {{QStringLiteral("--status"), QStringLiteral("302"), QStringLiteral("--location"), QStringLiteral("http://127.0.0.3/login")},
         1, "/trek_addFile.php: HTTP/1.1 302 -> http://127.0.0.3/login", 1},
    };
    for (const auto& c : cases) {
        HttpRecorder server(install.file(QStringLiteral("http-%1.jsonl").arg(c.serverArgs.mid(0, 2).join(QString()))), c.serverArgs);
        configure(server);
        writeField(1, QStringLiteral("ПОЛЕ 1"));
        fake.errors.clear();
        reloads = 0;

        const auto list = twoEntries();
        EXPECT_FALSE(upload.bHTTPClick(list));
        EXPECT_EQ(server.requests().size(), c.received) << c.error;
        ASSERT_EQ(fake.errors.size(), 1u) << c.error;
        // The box names the file that did not go, the address and why.
        const QString shown = QStringLiteral("Файл %1 не отправлен: ").arg(list[std::size_t(c.entry - 1)].file)
            + QString::fromLatin1(server.baseUrl()) + QLatin1String(c.error);
        EXPECT_TRUE(fake.errors[0].startsWith(shown)) << fake.errors[0].toStdString();
        EXPECT_EQ(reg(QStringLiteral("1"), QStringLiteral("Sync")), QStringLiteral("<absent>"));
        EXPECT_EQ(reloads, 0);
        // The panel stays, no longer saying a file is on its way.
        EXPECT_TRUE(gauge.shown);
        EXPECT_EQ(gauge.text, QStringLiteral("ОШИБКА ПЕРЕДАЧИ ФАЙЛА %1 ИЗ 2!").arg(c.entry));
        EXPECT_EQ(gauge.colour, kv::calendar::GaugePanel::Colour::Red);
        gauge.colour = kv::calendar::GaugePanel::Colour::Green;
    }

    // Nobody listening: the box names the server, never its password.
    const struct {
        const char* url;
        const char* shown;
    } nobody[] = {
        {"http://127.0.0.1:1", "http://127.0.0.1:1/trek_addFile.php: "},
        {"http://dealer:secret@127.0.0.1:1/app/", "http://127.0.0.1:1/app/trek_addFile.php: "},
    };
    for (const auto& n : nobody) {
        writeSettings({QStringLiteral("[Server]"), QStringLiteral("Url=") + QLatin1String(n.url)});
        fake.errors.clear();
        EXPECT_FALSE(upload.bHTTPClick(twoEntries()));
        ASSERT_EQ(fake.errors.size(), 1u);
        EXPECT_TRUE(fake.errors[0].startsWith(QStringLiteral("Файл KV_0042_1_POLE_1.txt не отправлен: ") + QLatin1String(n.shown)))
            << fake.errors[0].toStdString();
        EXPECT_FALSE(fake.errors[0].contains(QLatin1String("secret")));
        EXPECT_EQ(gauge.text, QStringLiteral("ОШИБКА ПЕРЕДАЧИ ФАЙЛА 1 ИЗ 2!"));
        EXPECT_EQ(reg(QStringLiteral("1"), QStringLiteral("Sync")), QStringLiteral("<absent>"));
    }
}

TEST_F(UploadTest, TheUnitsKeyGoesInEveryRequestsAuthorizationAndIntoNoMessage)
{
    const QByteArray key = "Zk3-unit_key.0042";
    for (const QStringList& serverArgs : {QStringList{}, QStringList{QStringLiteral("--status"), QStringLiteral("401")}}) {
        HttpRecorder server(install.file(QStringLiteral("http-key%1.jsonl").arg(serverArgs.size())), serverArgs);
        ASSERT_GT(server.port(), 0);
        writeSettings({QStringLiteral("[Server]"), QStringLiteral("Url=") + QString::fromLatin1(server.baseUrl()),
                       QStringLiteral("Key=") + QString::fromLatin1(key), QStringLiteral("[Install]"), QStringLiteral("Val=KV"),
                       QStringLiteral("Num=0042")});
        writeField(1, QStringLiteral("ПОЛЕ 1"));
        fake.errors.clear();
        const bool sent = upload.bHTTPClick(twoEntries());
        EXPECT_EQ(sent, serverArgs.isEmpty());
        const auto got = server.requests();
        ASSERT_EQ(got.size(), serverArgs.isEmpty() ? 4u : 1u);
        for (const RecordedRequest& r : got) {
            EXPECT_EQ(r.header("Authorization"), "Bearer " + key) << r.target.constData();
            EXPECT_FALSE(r.target.contains(key));
            EXPECT_FALSE(r.body.contains(key));
        }
        // Refused: the error report says so, without the key.
        for (const QString& e : fake.errors) {
            EXPECT_TRUE(e.contains(QLatin1String("401"))) << e.toStdString();
            EXPECT_FALSE(e.contains(QString::fromLatin1(key))) << e.toStdString();
        }
        EXPECT_EQ(fake.errors.size(), serverArgs.isEmpty() ? 0u : 1u);
    }
}

TEST_F(UploadTest, AFileGoneSinceTheExportFailsTheUploadAndStampsNothing)
{
    // Sent without one of its files, the field would be marked as sent and
    // the synchronisation would never send it again.
    HttpRecorder server(install.file(QStringLiteral("http.jsonl")));
    configure(server);
    writeField(1, QStringLiteral("ПОЛЕ 1"));
    for (const int gone : {0, 1}) {
        auto list = twoEntries();
        QFile::remove(list[std::size_t(gone)].path);
        fake.errors.clear();

        EXPECT_FALSE(upload.bHTTPClick(list));
        ASSERT_EQ(fake.errors.size(), 1u);
        EXPECT_TRUE(fake.errors[0].startsWith(QStringLiteral("Файл %1 не отправлен: файла ").arg(list[std::size_t(gone)].file)))
            << fake.errors[0].toStdString();
        EXPECT_EQ(gauge.text, QStringLiteral("ОШИБКА ПЕРЕДАЧИ ФАЙЛА %1 ИЗ 2!").arg(gone + 1));
        EXPECT_EQ(reg(QStringLiteral("1"), QStringLiteral("Sync")), QStringLiteral("<absent>"));
    }
    EXPECT_EQ(server.requests().size(), 2u); // the first file and its record, before the second was missed
    // One log line per failure, with the whole reason.
    const QStringList log = logMessages();
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[1].startsWith(QStringLiteral("Трек не отправлен: Файл KV_0042_1_POLE_1.kml не отправлен: файла "))) << log[1].toStdString();
}

TEST_F(UploadTest, NothingToSendOrNoCurrentField)
{
    HttpRecorder server(install.file(QStringLiteral("http.jsonl")));
    configure(server);
    writeField(1, QStringLiteral("ПОЛЕ 1"));

    // No export in this run: the panel goes away, nothing is stamped.
    EXPECT_FALSE(upload.bHTTPClick({}));
    EXPECT_FALSE(gauge.shown);
    EXPECT_EQ(reg(QStringLiteral("1"), QStringLiteral("Sync")), QStringLiteral("<absent>"));

    // No current field: the panel stays with its first text.
    writeRegistry({QStringLiteral("[Fields]"), QStringLiteral("Count=2")});
    EXPECT_FALSE(upload.bHTTPClick(twoEntries()));
    EXPECT_TRUE(gauge.shown);
    EXPECT_EQ(gauge.text, QStringLiteral("Отправляем трек..."));
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(reloads, 0);
}

TEST_F(UploadTest, RecordQueryKeepsTheNameBytesAndEscapesOnlyWhatWouldBreakIt)
{
    TFiles e;
    e.file = QStringLiteral("0_0_1_POLE.kml");
    e.type = 1;
    e.fileType = QStringLiteral("KML");
    e.name = QStringLiteral("ЁЖ_№5,A&B#C+D%E");
    e.val = QStringLiteral("0");
    e.num = QStringLiteral("0");
    e.date_begin = QStringLiteral("01.02.2026%201:02:03");
    e.date_end = QStringLiteral("01.02.2026%201:02:04");
    e.area = QStringLiteral("99");
    EXPECT_EQ(kv::calendar::workQuery(e),
              "/trek_addWork.php?file=0_0_1_POLE.kml&type=1&fileType=KML&name=" + QStringLiteral("ЁЖ_№5,A").toUtf8()
                  + "%26B%23C%2BD%25E&val=0&num=0&date_begin=01.02.2026%201:02:03&date_end=01.02.2026%201:02:04&area=99");
}

TEST_F(UploadTest, ThePanelIsRepaintedWhileARequestWaits)
{
    HttpRecorder server(install.file(QStringLiteral("http.jsonl")));
    configure(server);
    writeField(1, QStringLiteral("ПОЛЕ 1"));
    EXPECT_TRUE(upload.bHTTPClick(twoEntries()));
    EXPECT_GT(gauge.events, 1); // once as the upload starts, then while requests wait
}

} // namespace

TEST_F(UploadTest, TheExitKeyEndsARequestThatNeverGetsAnAnswer)
{
    HttpRecorder server(install.file(QStringLiteral("silent.jsonl")), {QStringLiteral("--silent")});
    ASSERT_GT(server.port(), 0);
    configure(server);
    writeField(1, QStringLiteral("ПОЛЕ 1"));
    int events = 0;
    gauge.onEvents = [&] {
        if (++events == 20)
            upload.cancel(); // what the screen does on Esc
    };
    EXPECT_FALSE(upload.bHTTPClick(twoEntries()));
    EXPECT_EQ(server.requests().size(), 1u); // the first file only: nothing after the cancel
    EXPECT_TRUE(fake.errors.empty());         // the program is closing: no error box in its way
    EXPECT_EQ(reg(QStringLiteral("1"), QStringLiteral("Sync")), QStringLiteral("<absent>"));
}
