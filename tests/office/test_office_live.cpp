// The live map tells the truth: a unit that stops reporting turns late, then
// silent, on a clock the test moves (the server runs in this process, its
// clock shifted by the test); the field the unit is in and the fields worked
// today; in headless Chromium the same, and while the server is gone the
// ages count on under one notice that goes when it answers again.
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
#include "office/auth/Accounts.h"
#include "office/http/OfficeRoutes.h"
#include "office/store/Schema.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <atomic>
#include <thread>

using kv::test::Backend;

namespace {

// kvOffice's rooms put together as the program does, on a clock that the
// test moves; stopped and started again on the same port.
class InProcessOffice {
public:
    // The fields are built in the order they are declared, so db_ and files_ exist before store_,
    // drawings_ and office_ are given them; moving a field above one it is given would hand it a
    // member not yet built.
    InProcessOffice(const QString& dataDir, const kv::office::DbConfig& config)
        : db_(config)
        , files_(dataDir)
        , store_(db_, files_)
        , drawings_(db_)
        , office_{store_, drawings_, kv::office::UnitList(), kv::office::OfficeOptions{}}
    {
        // The schema is migrated before Accounts writes the test user, and every later start()
        // logs in as that user.
        db_.migrate();
        kv::office::Accounts(db_).setUser(QString::fromLatin1(kv::test::kOfficeUser), QString::fromLatin1(kv::test::kOfficePassword));
        // The server's clock is the real clock plus shiftMs, read anew on each call, so with
        // shiftMs at 11000 a report received just now is taken to be 11 s old. shiftMs is atomic
        // because the test thread writes it while the server thread reads it.
        office_.now = [this] { return kv::office::nowMs() + shiftMs.load(); };
    }
    ~InProcessOffice() { stop(); }

    // Each start builds a new server over the same office_, so what was stored before a stop() is
    // still there. Port 0 lets the system pick, and the browser test passes the old port back so
    // the page's base URL keeps working. Returns false when binding fails or the login gives no
    // cookie.
    bool start(int port = 0)
    {
        server_ = std::make_unique<kv::office::OfficeServer>(office_);
        kv::office::addOfficeRoutes(*server_);
        if (!server_->bind("127.0.0.1", port)) {
            ADD_FAILURE() << "cannot listen on port " << port;
            return false;
        }
        // Read after bind, since with port 0 only the bound server knows the number.
        port_ = server_->port();
        thread_ = std::thread([this] { server_->run(); });
        // The session cookie is kept under the port, replacing one left by an earlier start on
        // that port.
        kv::test::sessionCookies()[port_] = kv::test::logInAs(port_, kv::test::kOfficeUser, kv::test::kOfficePassword);
        return !kv::test::sessionCookies()[port_].isEmpty();
    }
    void stop()
    {
        // Nothing to do when no server runs, so a test that stopped the office itself can still be
        // followed by the destructor's call.
        if (!server_)
            return;
        // The server is told to stop before the join so run() can return, and it is destroyed only
        // after its thread has ended.
        server_->stop();
        thread_.join();
        server_.reset();
    }
    int port() const { return port_; }
    QByteArray baseUrl() const { return "http://127.0.0.1:" + QByteArray::number(port_); }

    std::atomic<qint64> shiftMs{0};

private:
    kv::office::Database db_;
    kv::office::FileStore files_;
    kv::office::OfficeStore store_;
    kv::office::FieldDrawings drawings_;
    kv::office::Office office_;
    std::unique_ptr<kv::office::OfficeServer> server_;
    std::thread thread_;
    int port_ = 0;
};

class OfficeLive : public kv::test::ExportTest, public ::testing::WithParamInterface<Backend> {
protected:
    void SetUp() override
    {
        QString failure;
        const QStringList options = kv::test::backendOptions(GetParam(), failure);
        if (!failure.isEmpty())
            GTEST_SKIP() << failure.toStdString();
        kv::office::DbConfig config;
        // No options means SQLite in the test's temporary directory; otherwise the second option
        // is read as a PostgreSQL URL.
        if (options.isEmpty())
            config.sqlitePath = data.filePath(QStringLiteral("office.sqlite"));
        else
            config = kv::office::parsePostgresUrl(options[1]);
        office = std::make_unique<InProcessOffice>(data.path(), config);
        ASSERT_TRUE(office->start());
        // The client settings point at this server and name the installation KV, 0009, the val and
        // num that report() sends and the tests expect back.
        writeSettings({QStringLiteral("[Server]"), QStringLiteral("Url=") + QString::fromLatin1(office->baseUrl()),
                       QStringLiteral("[Install]"), QStringLiteral("Val=KV"), QStringLiteral("Num=0009")});
    }

    // Field 2, worked today: measurement 1 around the whole field, measurement 2 a part inside it.
    void uploadFieldOfToday()
    {
        // Today's date in the registry's format, so the field counts among the fields worked
        // today.
        const QString today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
        // Field 2 is made current and named ЛУГ, the name the tests read back as the unit's field.
        writeRegistry({QStringLiteral("[Fields]"), QStringLiteral("Count=3"), QStringLiteral("Current=2"), QStringLiteral("[2]"),
                       QStringLiteral("Name=ЛУГ"), QStringLiteral("Date=") + today, QStringLiteral("Time=8:00:00"),
                       QStringLiteral("EndDate=") + today, QStringLiteral("EndTime=8:30:00"), QStringLiteral("Ploshad=0,0200"),
                       QStringLiteral("Visible=true")});
        // The four records whose sixth value is 1 span 5530 to 5530,04 and 3700 to 3700,04; the
        // four with 2 span 5530,01 to 5530,03 and 3700,01 to 3700,03, inside the first.
        QByteArray t = header();
        t += record("5530", "3700", "500000", "6152000", "1");
        t += record("5530,0100", "3700", "500000", "6152018", "1");
        t += record("5530,0100", "3700,0100", "500010", "6152018", "0");
        t += record("5530", "3700", "500000", "6152000", "0", "1");
        t += record("5530", "3700,0400", "500042", "6152000", "0", "1");
        t += record("5530,0400", "3700,0400", "500042", "6152074", "0", "1");
        t += record("5530,0400", "3700", "500000", "6152074", "0", "1");
        t += record("5530,0100", "3700,0100", "500010", "6152018", "0", "2");
        t += record("5530,0100", "3700,0300", "500031", "6152018", "0", "2");
        t += record("5530,0300", "3700,0300", "500031", "6152055", "0", "2");
        t += record("5530,0300", "3700,0100", "500010", "6152055", "0", "2");
        install.write(QStringLiteral("_base/2/GBASE.txt"), t);
        // The field is exported to KML, and the exported files are uploaded to the in-process
        // server.
        kv::calendar::KmlExport exporter(gauge, [](int k) { return kv::calendar::PolygonArea(k); });
        ASSERT_TRUE(exporter.ExportKml());
        kv::calendar::TrackUpload upload(gauge, {});
        ASSERT_TRUE(upload.bHTTPClick(exporter.files()));
    }

    // kvGPS reports a position inside measurement 2.
    void report()
    {
        kv::gps::SatelliteMonitor monitor;
        kv::gps::TerminalText terminal;
        kv::gps::PositionReport report;
        // One RMC and one GGA sentence at 5530.0200 N, 03700.0200 E, which lies inside measurement
        // 2, moving at 5.4 knots in mode R.
        monitor.feed(kv::work::test::nmea("GNRMC,101500.00,A,5530.0200,N,03700.0200,E,5.4,90.0,111226,,,R")
                         + kv::work::test::nmea("GNGGA,101500.00,5530.0200,N,03700.0200,E,4,12,0.8,150.0,M,14.0,M,,"),
                     {false, kv::gps::ModeRtk}, terminal, report);
        kv::HttpClient http;
        // Sent as installation KV, unit 0009; the panel must turn green before the live map is
        // looked at.
        ASSERT_EQ(report.run(true, http, office->baseUrl() + "/trek_addRtk.php", "KV", "0009").colour, kv::gps::PanelColour::Green);
    }

    QJsonObject live() { return kv::test::apiGet(office->port(), "/api/live").object(); }

    QTemporaryDir data;
    std::unique_ptr<InProcessOffice> office;
};

TEST_P(OfficeLive, AUnitThatStopsReportingTurnsLateThenSilentAndIsShownInItsField)
{
    uploadFieldOfToday();
    report();
    // With one field uploaded and one report made, unit 1 has exactly one field, whose id the live
    // map must show.
    const QJsonArray fields = kv::test::apiGet(office->port(), "/api/units/1/fields").array();
    ASSERT_EQ(fields.size(), 1);
    const int field = fields[0]["id"].toInt();

    QJsonObject now = live();
    ASSERT_EQ(now["units"].toArray().size(), 1);
    QJsonObject unit = now["units"].toArray()[0].toObject();
    EXPECT_EQ(unit["state"].toString(), QStringLiteral("reporting"));
    EXPECT_LT(unit["age_ms"].toInt(), 10000);
    EXPECT_EQ(unit["unit"].toObject()["num"].toString(), QStringLiteral("0009"));
    EXPECT_EQ(unit["field"].toObject()["id"].toInt(), field);
    EXPECT_EQ(unit["field"].toObject()["name"].toString(), QStringLiteral("ЛУГ"));
    // 5.4 knots at 1.852 km/h per knot is 10.0008 km/h, which the page later shows as 10,0 км/ч.
    EXPECT_NEAR(unit["position"].toObject()["speed_kmh"].toDouble(), 5.4 * 1.852, 1e-9);
    EXPECT_EQ(unit["position"].toObject()["mode"].toString(), QStringLiteral("R"));
    ASSERT_EQ(now["fields_today"].toArray().size(), 1);
    EXPECT_EQ(now["fields_today"].toArray()[0].toObject()["id"].toInt(), field);
    // Late after 10 s and silent after 5 min; the steps below sit one second either side of each.
    EXPECT_EQ(now["late_after_ms"].toInt(), 10000);
    EXPECT_EQ(now["silent_after_ms"].toInt(), 300000);

    struct Step {
        qint64 shiftMs; // the report's age
        const char* state;
    };
    // The server's clock moved so that the report is as old as each step says (give or take the request's time).
    const qint64 received = QDateTime::fromString(unit["position"].toObject()["received"].toString(), Qt::ISODateWithMs).toMSecsSinceEpoch();
    for (const Step& step : {Step{9000, "reporting"}, Step{11000, "late"}, Step{299000, "late"}, Step{301000, "silent"}}) {
        // The shift is the wanted age less the time that has really passed since the report: if 2
        // s have passed and the step is 9000, shiftMs becomes 7000 and the server sees the report
        // as 9 s old.
        office->shiftMs = step.shiftMs - (kv::office::nowMs() - received);
        unit = live()["units"].toArray()[0].toObject();
        EXPECT_EQ(unit["state"].toString(), QString::fromLatin1(step.state)) << step.shiftMs;
        // The age may exceed the step only by the time the request itself takes, here under a
        // second.
        EXPECT_GE(unit["age_ms"].toInt(), step.shiftMs);
        EXPECT_LT(unit["age_ms"].toInt(), step.shiftMs + 1000);
    }
}

TEST_P(OfficeLive, TheLivePageCountsOnWhileTheServerIsGoneUnderOneNotice)
{
    if (GetParam() == Backend::Postgres)
        GTEST_SKIP() << "the page reads the same API on both databases; the browser runs once";
    uploadFieldOfToday();
    report();

    QProcess browser;
    // The Python script drives headless Chromium against this server and logs in with the test
    // account.
    QStringList args{QStringLiteral(KV_SOURCE_DIR "/tests/office/live_check.py"), QStringLiteral("--base"), QString::fromLatin1(office->baseUrl()),
                     QStringLiteral("--user"), QString::fromLatin1(kv::test::kOfficeUser), QStringLiteral("--password"),
                     QString::fromLatin1(kv::test::kOfficePassword)};
    if (qEnvironmentVariableIsSet("KV_OFFICE_SHOTS"))
        args << QStringLiteral("--shots") << qEnvironmentVariable("KV_OFFICE_SHOTS");
    browser.start(QStringLiteral("python3"), args);
    ASSERT_TRUE(browser.waitForStarted());
    QJsonObject result;
    QByteArray printed;
    const int port = office->port();
    // The loop goes on after the process ends while lines are still buffered, so the script's last
    // lines are not lost.
    while (browser.state() != QProcess::NotRunning || browser.canReadLine()) {
        if (!browser.canReadLine()) {
            // Waits at most a second, then checks again whether the script is still running.
            browser.waitForReadyRead(1000);
            continue;
        }
        const QByteArray line = browser.readLine();
        printed += line;
        // A line that is not a JSON object gives an empty object, so it is only kept in printed
        // for the failure message.
        const QJsonObject message = QJsonDocument::fromJson(line).object();
        const QString asked = message["ask"].toString();
        // The last line that carries a result is the one checked below.
        if (message.contains("result"))
            result = message["result"].toObject();
        if (asked.isEmpty())
            continue;
        // Each ask gets one answer line, done or failed, which the script waits for; an ask the
        // test does not know is answered failed.
        bool done = true;
        if (asked == u"late") {
            // 11 s is past late_after_ms, 10000, and far from silent_after_ms.
            office->shiftMs = 11000;
        } else if (asked == u"silent") {
            // Six minutes, past the 300000 ms after which a unit is silent.
            office->shiftMs = 6 * 60000;
        } else if (asked == u"report") {
            // The clock goes back to real time before the new report, so the unit is reporting
            // again.
            office->shiftMs = 0;
            report();
        } else if (asked == u"stop") {
            // stop() keeps office_ and its data, and start on the same port brings the server back
            // at the URL the page uses.
            office->stop();
        } else if (asked == u"start") {
            done = office->start(port);
        } else {
            done = false;
        }
        browser.write(done ? "done\n" : "failed\n");
    }
    ASSERT_EQ(browser.exitCode(), 0) << printed.constData() << browser.readAllStandardError().constData();
    ASSERT_FALSE(result.isEmpty()) << printed.constData();

    const QJsonObject reporting = result["reporting"].toObject();
    EXPECT_EQ(reporting["state"].toString(), QStringLiteral("reporting"));
    EXPECT_EQ(reporting["state_text"].toString(), QStringLiteral("на связи"));
    EXPECT_EQ(reporting["marker_state"].toString(), QStringLiteral("reporting"));
    EXPECT_EQ(reporting["speed"].toString(), QStringLiteral("10,0 км/ч"));
    EXPECT_EQ(reporting["quality"].toString(), QStringLiteral("RTK fixed"));
    EXPECT_EQ(reporting["field"].toString(), QStringLiteral("ЛУГ (№ 2)"));
    EXPECT_EQ(result["fields_today"].toString(), QStringLiteral("1"));
    EXPECT_EQ(result["late"].toObject()["state_text"].toString(), QStringLiteral("запаздывает"));
    EXPECT_EQ(result["late"].toObject()["marker_state"].toString(), QStringLiteral("late"));
    EXPECT_EQ(result["silent"].toObject()["state_text"].toString(), QStringLiteral("молчит"));
    EXPECT_EQ(result["silent"].toObject()["marker_state"].toString(), QStringLiteral("silent"));
    // Six minutes old, so the age is given in minutes.
    EXPECT_TRUE(result["silent"].toObject()["age"].toString().endsWith(QStringLiteral("мин")));

    // The server gone: one notice, no error lines, the age counting on.
    for (const char* when : {"offline_first", "offline_later"}) {
        SCOPED_TRACE(when);
        const QJsonObject o = result[when].toObject();
        ASSERT_EQ(o["notices"].toArray().size(), 1);
        EXPECT_TRUE(o["notices"][0].toString().startsWith(QStringLiteral("Сервер не отвечает"))) << o["notices"][0].toString().toStdString();
        EXPECT_EQ(o["errors"].toInt(), 0);
        EXPECT_FALSE(o["failed_to_fetch"].toBool());
    }
    // The number before the first space of an age text; offline_later must be at least 3 greater,
    // so the page kept counting while the server was away.
    const auto seconds = [](const QJsonValue& age) { return age.toString().section(u' ', 0, 0).toInt(); };
    EXPECT_GE(seconds(result["offline_later"].toObject()["age"]), seconds(result["offline_first"].toObject()["age"]) + 3);
    // Back: the notice is gone and nothing else is left over.
    const QJsonObject back = result["back"].toObject();
    EXPECT_TRUE(back["notices"].toArray().isEmpty());
    EXPECT_EQ(back["errors"].toInt(), 0);
    EXPECT_FALSE(back["failed_to_fetch"].toBool());
}

// Every test runs once per backend, named by backendName.
INSTANTIATE_TEST_SUITE_P(Office, OfficeLive, ::testing::Values(Backend::Sqlite, Backend::Postgres), kv::test::backendName);

} // namespace
