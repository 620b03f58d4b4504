// A unit's route of a day: a simulated day of position reports, one a
// minute with a pause and changes of fix, sent as kvGPS sends them to a
// real kvOffice in another time zone than UTC; the day's reports as GeoJSON
// lines (all of them, and thinned with every change of fix kept), the days
// around it, bad requests; and the route page's slider moving its marker by
// time in headless Chromium.
#include "OfficeBackends.h"
#include "OfficeProcess.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

using kv::test::Backend;

namespace {

const QDateTime kStart(QDate(2026, 12, 10), QTime(20, 50), Qt::UTC); // 23:50 in Moscow
constexpr int kMinutes = 24 * 60 + 20;                                // to 21:09 UTC the next day
const QDateTime kPauseFrom(QDate(2026, 12, 11), QTime(12, 0), Qt::UTC);
const QDateTime kPauseTo(QDate(2026, 12, 11), QTime(12, 20), Qt::UTC);

// The fix of the simulated receiver at a time: RTK fixed but for an hour of
// float and ten minutes of differential.
char fixAt(const QDateTime& t)
{
    if (t.date() == QDate(2026, 12, 11) && t.time().hour() == 8)
        return 'F';
    if (t.date() == QDate(2026, 12, 11) && t.time().hour() == 9 && t.time().minute() < 10)
        return 'D';
    return 'R';
}

double lonAt(int minute) { return 37.0 + minute * 0.0001; }

QByteArray reportAt(const QByteArray& num, const QDateTime& t, int minute)
{
    const double lon = lonAt(minute);
    const int degrees = int(lon);
    QByteArray minutes = QByteArray::number((lon - degrees) * 60, 'f', 6).rightJustified(9, '0');
    const QByteArray lonText = "0" + QByteArray::number(degrees) + QByteArray(minutes).replace('.', ',') + " E";
    const QByteArray lonNmea = "0" + QByteArray::number(degrees) + QByteArray(minutes).replace(',', '.');
    const QByteArray hhmmss = t.toString(QStringLiteral("HHmmss")).toLatin1();
    const QByteArray ddmmyy = t.toString(QStringLiteral("ddMMyy")).toLatin1();
    const QByteArray rmc = "$GNRMC," + hhmmss + ".00,A,5530.0000,N," + lonNmea + ",E,0.2,90.0," + ddmmyy + ",,," + QByteArray(1, fixAt(t)) + "*00\r\n";
    return kv::test::postRequest(
        "/trek_addRtk.php",
        kv::test::multipart({{"val", "KV", {}}, {"num", num, {}}, {"wgs84_lat", "5530,0000 N", {}}, {"wgs84_long", lonText, {}},
                             {"wgs84_date", t.toString(QStringLiteral("dd.MM.yyyy")).toLatin1(), {}},
                             {"wgs84_time", t.toString(QStringLiteral("HH:mm:ss")).toLatin1(), {}}, {"nmea_rmc", rmc, {}},
                             {"nmea_gpgsv", "$GPGSV,*00;", {}}, {"nmea_glgsv", "$GLGSV,*00;", {}}}));
}

class OfficeRoute : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        QString failure;
        const QStringList options = kv::test::backendOptions(GetParam(), failure);
        if (!failure.isEmpty())
            GTEST_SKIP() << failure.toStdString();
        // The farm's days are Moscow's (UTC+3), set by --time-zone on a
        // computer whose own clock keeps another zone: a day of the farm's
        // calendar is neither a day of UTC nor of the computer's zone.
        const QByteArray tz = qgetenv("TZ");
        qputenv("TZ", "Asia/Almaty");
        office = std::make_unique<kv::test::OfficeProcess>(data.path(),
                                                           options + QStringList{QStringLiteral("--time-zone"), QStringLiteral("Europe/Moscow")});
        tz.isNull() ? qunsetenv("TZ") : qputenv("TZ", tz);
        ASSERT_GT(office->port(), 0) << office->log().toStdString();
    }
    QJsonObject route(const QByteArray& query)
    {
        return kv::test::apiGet(office->port(), "/api/units/1/route?" + query).object();
    }

    QTemporaryDir data;
    std::unique_ptr<kv::test::OfficeProcess> office;
};

// Every point of a route answer in order: time, fix, longitude, and the piece it is in.
struct Point {
    QString time;
    QString fix;
    double lon;
    int piece;
};
std::vector<Point> points(const QJsonObject& answer)
{
    std::vector<Point> out;
    int piece = 0;
    for (const QJsonValue f : answer["features"].toArray()) {
        const QJsonObject p = f["properties"].toObject();
        const QJsonArray coords = f["geometry"]["coordinates"].toArray();
        for (qsizetype i = 0; i < coords.size(); ++i)
            out.push_back({p["times"][i].toString(), p["fix"][i].toString(), coords[i][0].toDouble(), piece});
        ++piece;
    }
    return out;
}

TEST_P(OfficeRoute, TheDayOfASimulatedUnitIsItsReportsOfThatDayAsLinesColouredByFix)
{
    int sent = 0;
    for (int minute = 0; minute < kMinutes; ++minute) {
        const QDateTime t = kStart.addSecs(60 * minute);
        if (t >= kPauseFrom && t < kPauseTo)
            continue;
        ASSERT_EQ(kv::test::rawRequest(office->port(), reportAt("0042", t, minute)).status, 200) << minute;
        ++sent;
    }
    // Another unit the same day is not on this one's route.
    ASSERT_EQ(kv::test::rawRequest(office->port(), reportAt("0043", kStart.addSecs(3600), 60)).status, 200);

    // Every report of the day in Moscow: 21:00 UTC to 21:00 UTC, less the pause.
    const QJsonObject all = route("date=2026-12-11");
    const std::vector<Point> day = points(all);
    ASSERT_EQ(day.size(), std::size_t(24 * 60 - 20));
    EXPECT_EQ(all["properties"]["points"].toInt(), 24 * 60 - 20);
    EXPECT_EQ(all["properties"]["from"].toString(), QStringLiteral("2026-12-10T21:00:00.000Z"));
    EXPECT_EQ(day.front().time, QStringLiteral("2026-12-10T21:00:00.000Z"));
    EXPECT_EQ(day.back().time, QStringLiteral("2026-12-11T20:59:00.000Z"));
    EXPECT_EQ(all["features"].toArray().size(), 2); // the pause breaks the line
    for (std::size_t i = 0; i < day.size(); ++i) {
        const QDateTime t = QDateTime::fromString(day[i].time, Qt::ISODateWithMs);
        const int minute = int(kStart.secsTo(t) / 60);
        ASSERT_EQ(day[i].fix, QString(QLatin1Char(fixAt(t)))) << day[i].time.toStdString();
        ASSERT_NEAR(day[i].lon, lonAt(minute), 1e-9) << day[i].time.toStdString();
        ASSERT_EQ(day[i].piece, t < kPauseFrom ? 0 : 1);
    }

    // Thinned for a screen: far fewer points, each change of fix still where it was.
    const QJsonObject thin = route("date=2026-12-11&tolerance=auto");
    const std::vector<Point> drawn = points(thin);
    EXPECT_LT(drawn.size(), day.size() / 10);
    EXPECT_EQ(thin["simplified"]["points_in"].toInt(), int(day.size()));
    const auto changes = [](const std::vector<Point>& v) {
        std::vector<QString> out;
        for (std::size_t i = 0; i < v.size(); ++i)
            if (i == 0 || v[i].fix != v[i - 1].fix || v[i].piece != v[i - 1].piece)
                out.push_back(v[i].time + v[i].fix);
        return out;
    };
    EXPECT_EQ(changes(drawn), changes(day));

    // The days around it: the ten minutes before midnight in Moscow, and nothing.
    EXPECT_EQ(points(route("date=2026-12-10")).size(), 10u);
    EXPECT_EQ(points(route("date=2026-12-12")).size(), 10u); // 21:00 to 21:09 UTC
    EXPECT_TRUE(route("date=2026-12-13")["features"].toArray().isEmpty());

    for (const QByteArray bad : {"date=2026-13-01", "date=2026-02-30", "date=11.12.2026", "date=", "date=2026-12-11&tolerance=x",
                                 "date=2026-12-11&tolerance=-1"})
        EXPECT_EQ(kv::test::httpGet(office->port(), "/api/units/1/route?" + bad).status, 400) << bad.constData();
    EXPECT_EQ(kv::test::httpGet(office->port(), "/api/units/99/route?date=2026-12-11").status, 404);

    if (GetParam() == Backend::Postgres)
        return; // the page reads the same answer on both databases: the browser runs once
    QProcess browser;
    QStringList args{QStringLiteral(KV_SOURCE_DIR "/tests/office/route_check.py"), QStringLiteral("--base"), QString::fromLatin1(office->baseUrl()),
                     QStringLiteral("--user"), QString::fromLatin1(kv::test::kOfficeUser), QStringLiteral("--password"),
                     QString::fromLatin1(kv::test::kOfficePassword), QStringLiteral("--unit"), QStringLiteral("1"), QStringLiteral("--day"),
                     QStringLiteral("2026-12-11"),
                     // Half way between two reports, in the pause, on a report.
                     QStringLiteral("--at"), QStringLiteral("2026-12-11T06:30:30.000Z"), QStringLiteral("--at"),
                     QStringLiteral("2026-12-11T12:10:00.000Z"), QStringLiteral("--at"), QStringLiteral("2026-12-11T08:15:00.000Z")};
    if (qEnvironmentVariableIsSet("KV_OFFICE_SHOTS"))
        args << QStringLiteral("--shots") << qEnvironmentVariable("KV_OFFICE_SHOTS");
    browser.start(QStringLiteral("python3"), args);
    ASSERT_TRUE(browser.waitForFinished(240000));
    const QByteArray out = browser.readAllStandardOutput();
    ASSERT_EQ(browser.exitCode(), 0) << out.constData() << browser.readAllStandardError().constData();
    const QJsonObject seen = QJsonDocument::fromJson(out).object();
    const QJsonObject page = seen["page"].toObject();
    ASSERT_TRUE(page["error"].isNull()) << out.constData();
    EXPECT_EQ(page["day"].toString(), QStringLiteral("11.12.2026"));
    EXPECT_EQ(page["points"].toString(), QStringLiteral("1") + QChar(0x00a0) + QStringLiteral("420"));
    EXPECT_EQ(page["drawn"].toInt(), int(drawn.size()));
    EXPECT_EQ(page["colours"].toArray().size(), 3); // fixed, float, differential
    const auto minuteOf = [](const char* iso) { return int(kStart.secsTo(QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs)) / 60); };
    const QJsonArray at = seen["at"].toArray();
    ASSERT_EQ(at.size(), 3);
    EXPECT_EQ(at[0]["time"].toString(), QStringLiteral("2026-12-11T06:30:30.000Z"));
    EXPECT_NEAR(at[0]["lon"].toDouble(), (lonAt(minuteOf("2026-12-11T06:30:00Z")) + lonAt(minuteOf("2026-12-11T06:31:00Z"))) / 2, 1e-7);
    EXPECT_NEAR(at[0]["lat"].toDouble(), 55.5, 1e-9);
    // In the pause the marker waits where the unit was last seen.
    EXPECT_NEAR(at[1]["lon"].toDouble(), lonAt(minuteOf("2026-12-11T11:59:00Z")), 1e-7);
    EXPECT_NEAR(at[2]["lon"].toDouble(), lonAt(minuteOf("2026-12-11T08:15:00Z")), 1e-7);
    EXPECT_TRUE(at[2]["text"].toString().endsWith(QStringLiteral("RTK float"))) << at[2]["text"].toString().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Office, OfficeRoute, ::testing::Values(Backend::Sqlite, Backend::Postgres), kv::test::backendName);

} // namespace
