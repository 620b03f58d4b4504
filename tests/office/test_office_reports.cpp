// What a farm manager takes away from the office, against what the units
// themselves computed: two units, two days, four fields exported and
// uploaded by the real kvCalendar code; the day's report (hectares, hours,
// kilometres, totals) in the farm's time zone, the CSV read back, the
// shapefile read by GDAL's ogrinfo, the ISOXML read by the independent
// `isoxml` reader in node, the GeoJSON, the KML as uploaded; the names a
// manager gives, which no upload overwrites. On SQLite and PostgreSQL.
#include "OfficeBackends.h"
#include "OfficeProcess.h"
#include "calendar-export/ExportFixture.h"

#include "calendar/core/PolygonArea.h"
#include "calendar/export/KmlExport.h"
#include "calendar/export/TrackUpload.h"
#include "common/NumberForm.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>
#include <numbers>

using kv::test::Backend;

namespace {

// Every wall-clock string the test builds comes from this zone. The office is started with the
// same zone name, so a report in UTC or in the host's zone would be three hours off from these
// strings.
const QTimeZone kFarmZone("Europe/Moscow"); // UTC+3 all year
// Boom width. Each track line's C_WIDTH column carries the literal 18, and the strip and worked
// areas are multiplied by this value, so the two must stay equal.
constexpr double kWidth = 18;                // metres
// About 3.333 m between consecutive one-second fixes. Both the lap and the passes are sampled at
// this spacing, and 60 such steps make exactly one 200 m pass.
constexpr double kStep = 12 / 3.6;           // metres a second at 12 km/h
// Point offsets in metres become degrees from this corner, through the two scale functions below.
constexpr double kLat0 = 55.5, kLon0 = 37.5; // the fields' south-west corner

// Metres per degree at kLat0 on WGS 84.
double metresPerDegreeLat()
{
    // The meridional radius of curvature, from the 6378137 m semi-major axis and e2, times pi/180.
    // At 55.5° this gives about 111.3 km per degree of latitude.
    const double e2 = 0.00669437999014, s = std::sin(kLat0 * std::numbers::pi / 180);
    return 6378137 * (1 - e2) / std::pow(1 - e2 * s * s, 1.5) * std::numbers::pi / 180;
}
// The same ellipsoid's prime-vertical radius times cos(latitude), times pi/180. At 55.5° this
// gives about 63.2 km per degree of longitude.
double metresPerDegreeLon()
{
    const double e2 = 0.00669437999014, s = std::sin(kLat0 * std::numbers::pi / 180);
    return 6378137 / std::sqrt(1 - e2 * s * s) * std::cos(kLat0 * std::numbers::pi / 180) * std::numbers::pi / 180;
}

// ddmm.mmmmmm in the track's number form.
QByteArray nmeaDegrees(double degrees)
{
    // Whole degrees times 100 plus the minutes. For example, 55.5 gives 55·100 + 0.5·60 = 5530,
    // and 37.5 gives 3730. Rounding to six decimals of a minute keeps float noise out of the
    // formatted text.
    const double d = std::trunc(degrees);
    return kv::formatGeneral(std::round((d * 100 + (degrees - d) * 60) * 1e6) / 1e6).toLatin1();
}

// One simulated fix. The track, the ISOXML records and the GeoJSON track are all compared fix by
// fix against a vector of these.
struct Point {
    // Offsets from the corner turn into degrees with the scale functions, and into the two
    // projected columns by being added to fixed bases.
    double east = 0, north = 0; // metres from the corner
    qint64 ms = 0;              // UTC
    // Boom on. It is written to C_FILL and counted by fills().
    bool fill = false;
    // 1 on the measuring lap and 0 while working. It is written as C_SQUARE, and the ISOXML check
    // counts the 1s as the boundary polygon's points.
    int square = 0;
};

// A field as a sprayer drives it: one measured lap around it, five minutes
// standing, then `passes` passes of 200 m, 18 m apart, at 12 km/h and one
// fix a second, the boom off in the last 10 m at each end.
struct FieldDrive {
    // Fixes in time order: the lap first, then each pass followed by its turn.
    std::vector<Point> points;
    // One per pass. It must equal the number of placemarks in the unit's lines.kml and the number
    // of coverage features exported for this field.
    int strips = 0;
    // A segment adds its length times the width when its end fix has the boom on. This counts one
    // step more per strip than stripM2 does.
    double workedM2 = 0; // as the field-work program counts its AREA
    // Hours and both distances skip any gap over a minute. kmSprayed sums only segments that end
    // on a boom-on fix.
    double hours = 0, kmDriven = 0, kmSprayed = 0;
    // One entry per pass in driving order. The shapefile check indexes it by the exported strip
    // number minus one.
    std::vector<double> stripM2; // the sprayed rectangles

    // With 3 passes, width is 54 m and the lap runs from x = -11 to 47 at y = -5 and y = 205. That
    // is 2 m outside the outer strips' edges, since pass 0 is centred on x = 0 with edge -9, and 5
    // m beyond the passes' ends.
    FieldDrive(qint64 startMs, int passes)
    {
        qint64 t = startMs;
        const double width = passes * kWidth;
        // Each leg pushes int(length/kStep) fixes starting at (x0,y0) and stopping short of
        // (x1,y1), which is where the next leg starts. With 3 passes the 58 m bottom leg gives
        // int(17.4) = 17 fixes. The closing leg stops short of the lap's first fix, so no fix
        // repeats.
        const auto lap = [&](double x0, double y0, double x1, double y1) {
            const int n = int(std::hypot(x1 - x0, y1 - y0) / kStep);
            for (int i = 0; i < n; ++i, t += 1000)
                points.push_back({x0 + (x1 - x0) * i / n, y0 + (y1 - y0) * i / n, t, false, 1});
        };
        const double left = -kWidth / 2 - 2, right = width - kWidth / 2 + 2;
        lap(left, -5, right, -5);
        lap(right, -5, right, 205);
        lap(right, 205, left, 205);
        lap(left, 205, left, -5);
        // The stand leaves no fixes, only a jump in the clock. The next gap is 301 s, over the 60
        // s cut below, so the stand adds neither hours nor kilometres.
        t += 5 * 60 * 1000;
        for (int p = 0; p < passes; ++p) {
            // Even passes drive north and odd passes south, so each pass begins at the end its
            // turn reached.
            const bool north = p % 2 == 0;
            int sprayed = 0;
            // 61 fixes, i = 0..60. Since 60·3.333 reaches 200, the min() holds the last fix on the
            // headland line.
            for (int i = 0; i <= 60; ++i, t += 1000) {
                const double along = std::min(200.0, i * kStep);
                // The boom is off within 10 m of either end of the pass. sprayed counts the fixes
                // with it on.
                const bool fill = along >= 10 && along <= 190;
                sprayed += fill;
                points.push_back({p * kWidth, north ? along : 200 - along, t, fill, 0});
            }
            ++strips;
            // A strip spans from its first to its last boom-on fix, so n fixes cover n-1 steps.
            // For example, 55 fixes would give 54 × 3.333 × 18 ≈ 3240 m².
            stripM2.push_back((sprayed - 1) * kStep * kWidth);
            // No turn follows the last pass. Each turn fix moves 3 m east along the same headland,
            // and the sixth 3 m step is the next pass's first fix.
            if (p + 1 < passes)
                for (int i = 1; i <= 5; ++i, t += 1000)
                    points.push_back({p * kWidth + kWidth * i / 6, north ? 200.0 : 0.0, t, false, 0});
        }
        // Segments are measured between consecutive fixes in the order they were pushed, including
        // the jumps between lap, stand and passes.
        for (std::size_t i = 1; i < points.size(); ++i) {
            const Point &a = points[i - 1], &b = points[i];
            const double m = std::hypot(b.east - a.east, b.north - a.north);
            // Area is added before the gap check. The lap-to-first-pass segment ends on a boom-off
            // fix, so skipping gaps would not change workedM2 anyway.
            if (b.fill)
                workedM2 += m * kWidth;
            // The stand after the lap is the only gap over a minute. Skipping it also drops the
            // metres from the lap's last fix to the first pass.
            if (b.ms - a.ms > 60000)
                continue;
            hours += (b.ms - a.ms) / 3600000.0;
            kmDriven += m / 1000;
            kmSprayed += b.fill ? m / 1000 : 0;
        }
        workedM2 = std::round(workedM2); // the registry keeps four decimals of a hectare
    }

    // The unit's GBASE.txt for this drive: a header naming the columns, then one
    // semicolon-separated, CRLF-ended line per fix in the same order.
    QByteArray track() const
    {
        QByteArray t = "VERSION;C_SPEED;C_PATH;C_AREA;C_LAT;C_LONG;C_HEIGHT;C_UTM_X;C_UTM_Y;C_AZIMUT;C_FREQ;C_DATE;C_TIME;"
                       "C_QUALITY;C_WIDTH;C_FILL;C_VCC;C_SQUARE;C_PDOP;\r\n";
        for (std::size_t i = 0; i < points.size(); ++i) {
            const Point& p = points[i];
            // Heading north or south, or east on the turns and the lap's bottom.
            const Point& next = points[std::min(i + 1, points.size() - 1)];
            const Point& prev = points[i ? i - 1 : 0];
            const double de = next.east - prev.east, dn = next.north - prev.north;
            // The larger axis of the neighbours' difference picks the value: north 0, east 100,
            // south 200, west 300. At the first and last fix the point stands in for its missing
            // neighbour.
            const int azimut = std::abs(dn) >= std::abs(de) ? (dn >= 0 ? 0 : 200) : (de >= 0 ? 100 : 300);
            // Date and time columns are the fix's UTC clock. They are not the farm's clock, so the
            // office has to apply the zone itself.
            const QDateTime utc = QDateTime::fromMSecsSinceEpoch(p.ms, Qt::UTC);
            // Only the position, the two offset columns (rounded to millimetres), the azimuth, the
            // date and time, fill and square vary between lines. Every other column is the same
            // constant on each line.
            t += "$GBASE;V4;12;0;0;" + nmeaDegrees(kLat0 + p.north / metresPerDegreeLat()) + ";"
                + nmeaDegrees(kLon0 + p.east / metresPerDegreeLon()) + ";150;"
                + kv::formatGeneral(std::round((500000 + p.east) * 1000) / 1000).toLatin1() + ";" + kv::formatGeneral(std::round((6150000 + p.north) * 1000) / 1000).toLatin1()
                + ";" + QByteArray::number(azimut) + ";1;" + utc.toString(QStringLiteral("ddMMyy")).toLatin1() + ";"
                + utc.toString(QStringLiteral("HHmmss")).toLatin1() + ",00;4;18;" + (p.fill ? "1" : "0") + ";0;"
                + QByteArray::number(p.square) + ";0,9;*00\r\n";
        }
        return t;
    }
    // Each drive built here has lap fixes, so front() and back() have an element. These times are
    // the field's start and end everywhere in the test.
    qint64 firstMs() const { return points.front().ms; }
    qint64 lastMs() const { return points.back().ms; }
    // The number of boom-on fixes. The ISOXML state values and the GeoJSON boom_on array must add
    // up to it.
    int fills() const
    {
        int n = 0;
        for (const Point& p : points)
            n += p.fill;
        return n;
    }
};

// One field as the office should report it.
struct Sent {
    // Unit identity. The report and the exports show it as "val / num", for example "KV / 0001".
    QString val, num;
    int number = 0;
    QString name;        // as the unit sends it
    qint64 startMs = 0;  // UTC
    int passes = 3;
    // The drive lives on the heap, so Sent is move-only and references to *drive stay valid when
    // the sent vector grows.
    std::unique_ptr<FieldDrive> drive;
    // Set by exportAndUpload after the export, truncated to whole square metres. Report,
    // shapefile, ISOXML and GeoJSON must reproduce it exactly.
    double measuredM2 = 0; // the calendar's own
    // The bytes the unit's export left on disk, kept for the byte-for-byte check against the
    // office's KML download.
    QByteArray stripsKml, boundaryKml;
};

// An instant as the farm's wall clock. Registry dates, CSV start cells, shapefile dates and the
// page's times are all built from it.
QString local(qint64 ms, const char* format)
{
    return QDateTime::fromMSecsSinceEpoch(ms, kFarmZone).toString(QString::fromLatin1(format));
}

// UTC with milliseconds. This is the form the report's start, end and began_at fields are compared
// against.
QString iso(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs); }

// Waits up to two minutes. Standard output comes first, then standard error, so a failure message
// carries both. The exit code is -1 when the process did not exit normally.
QByteArray run(const QString& program, const QStringList& args, int* exitCode = nullptr)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(120000);
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput() + p.readAllStandardError();
}

// Parameterised on the storage backend. Each test starts a fresh office over its own temporary
// directory, with the four fields already uploaded by the unit code.
class OfficeReports : public kv::test::ExportTest, public ::testing::WithParamInterface<Backend> {
protected:
    void SetUp() override
    {
        QString failure;
        // An unusable backend is reported through failure, and the test is then skipped rather
        // than failed.
        options = kv::test::backendOptions(GetParam(), failure);
        if (!failure.isEmpty())
            GTEST_SKIP() << failure.toStdString();
        // The office keeps its data in the fixture's temporary directory and is given the farm's
        // zone explicitly, so the host's zone plays no part.
        office = std::make_unique<kv::test::OfficeProcess>(
            data.path(), options + QStringList{QStringLiteral("--time-zone"), QStringLiteral("Europe/Moscow")});
        ASSERT_GT(office->port(), 0) << office->log().toStdString();

        // Day 1 is 15 June, day 2 is 16 June, in the farm's zone. Unit 0002's
        // second field starts at 22:30 UTC on 15 June: 16 June at the farm.
        const auto utc = [](int day, int h, int m) { return QDateTime(QDate(2026, 6, day), QTime(h, m), Qt::UTC).toMSecsSinceEpoch(); };
        // Indices 0 to 3 of sent follow this order, and the tests refer to fields by index. The
        // farm-local starts are 08:00 on 15 June, 09:00 on 16 June, 12:00 on 15 June and 01:30 on
        // 16 June.
        add(QStringLiteral("0001"), 1, QStringLiteral("ПОЛЕ 1"), utc(15, 5, 0), 3);
        add(QStringLiteral("0001"), 2, QStringLiteral("ПОЛЕ 2"), utc(16, 6, 0), 4);
        add(QStringLiteral("0002"), 1, QStringLiteral("ЛУГ"), utc(15, 9, 0), 2);
        add(QStringLiteral("0002"), 2, QStringLiteral("ДАЛЬНЕЕ"), utc(15, 22, 30), 3);
        // One upload at a time: each call rewrites the settings and the registry for its own unit
        // and field before exporting.
        for (Sent& s : sent)
            exportAndUpload(s);
    }

    // The drive is built at once, so its first and last fix times are ready for the registry
    // entries.
    void add(const QString& num, int number, const QString& name, qint64 startMs, int passes)
    {
        Sent s;
        s.val = QStringLiteral("KV");
        s.num = num;
        s.number = number;
        s.name = name;
        s.startMs = startMs;
        s.passes = passes;
        s.drive = std::make_unique<FieldDrive>(startMs, passes);
        sent.push_back(std::move(s));
    }

    // The calendar's key E on the unit: export the current field and upload it.
    void exportAndUpload(Sent& s)
    {
        // Points the unit's upload at this office and gives the unit identity that the report
        // groups fields by.
        writeSettings({QStringLiteral("[Server]"), QStringLiteral("Url=") + QString::fromLatin1(office->baseUrl()),
                       QStringLiteral("[Install]"), QStringLiteral("Val=") + s.val, QStringLiteral("Num=") + s.num});
        const FieldDrive& d = *s.drive;
        // Marks the field as current and gives its start and end as the farm's local date and
        // time. The report's began_at must then come back as the first fix's UTC time. Ploshad is
        // the worked area in hectares, so 3300 m² is written as 0.33.
        writeRegistry({QStringLiteral("[Fields]"), QStringLiteral("Count=%1").arg(s.number + 1), QStringLiteral("Current=%1").arg(s.number),
                       QStringLiteral("[%1]").arg(s.number), QStringLiteral("Name=") + s.name,
                       QStringLiteral("Date=") + local(d.firstMs(), "dd.MM.yyyy"), QStringLiteral("Time=") + local(d.firstMs(), "H:mm:ss"),
                       QStringLiteral("EndDate=") + local(d.lastMs(), "dd.MM.yyyy"),
                       QStringLiteral("EndTime=") + local(d.lastMs(), "H:mm:ss"),
                       QStringLiteral("Ploshad=") + kv::formatGeneral(d.workedM2 / 10000), QStringLiteral("Visible=true")});
        // The track goes where the export reads the current field's fixes.
        install.write(QStringLiteral("_base/%1/GBASE.txt").arg(s.number), d.track());
        // PolygonArea is passed as the exporter's area callback, the same function the measured
        // area is read from below.
        kv::calendar::KmlExport exporter(gauge, [](int k) { return kv::calendar::PolygonArea(k); });
        ASSERT_TRUE(exporter.ExportKml());
        kv::calendar::TrackUpload upload(gauge, {});
        // The streamed front() runs only when the assertion fails, so the message never reads an
        // empty list.
        ASSERT_TRUE(upload.bHTTPClick(exporter.files()));
        ASSERT_TRUE(fake.errors.empty()) << fake.errors.front().toStdString();
        // Read after the export has run. Truncating to whole square metres gives the exact value
        // every later equality compares against.
        s.measuredM2 = std::trunc(kv::calendar::PolygonArea(1));
        s.stripsKml = install.read(QStringLiteral("_base/%1/lines.kml").arg(s.number));
        s.boundaryKml = install.read(QStringLiteral("_base/%1/poligon_1.kml").arg(s.number));
        // One placemark per pass shows the export produced every strip of the drive.
        ASSERT_EQ(s.stripsKml.count("<Placemark>"), d.strips);
    }

    // A non-200 status is recorded but the test goes on. A body that is not a JSON object gives an
    // empty object, so later lookups come back undefined and fail their own checks.
    QJsonObject get(const QByteArray& target)
    {
        const kv::test::RawResponse r = kv::test::httpGet(office->port(), target);
        EXPECT_EQ(r.status, 200) << target.constData() << ": " << r.body.constData();
        return QJsonDocument::fromJson(r.body).object();
    }
    // Besides the status, checks that the body is served as an attachment. It is saved under the
    // temporary directory so ogrinfo, node and python can open it, and it is also returned for
    // in-process checks.
    QByteArray download(const QByteArray& target, const QString& file)
    {
        const kv::test::RawResponse r = kv::test::httpGet(office->port(), target);
        EXPECT_EQ(r.status, 200) << target.constData() << ": " << r.body.left(300).constData();
        EXPECT_TRUE(r.headers.contains("Content-Disposition: attachment")) << r.headers.constData();
        QFile f(data.filePath(file));
        f.open(QIODevice::WriteOnly);
        f.write(r.body);
        return r.body;
    }
    // Finds the unit by num, then its field by number, through the same API a browser uses.
    // Returns 0 when nothing matches.
    int fieldId(const Sent& s)
    {
        for (const QJsonValue u : kv::test::apiGet(office->port(), "/api/units").array())
            if (u["num"].toString() == s.num)
                for (const QJsonValue f : kv::test::apiGet(office->port(), "/api/units/" + QByteArray::number(u["id"].toInt()) + "/fields").array())
                    if (f["number"].toInt() == s.number)
                        return f["id"].toInt();
        return 0;
    }
    kv::test::RawResponse postName(const QByteArray& target, const QByteArray& name)
    {
        // Percent-encoding carries Cyrillic letters, spaces and a leading '=' intact through the
        // form body.
        const QByteArray body = "name=" + name.toPercentEncoding();
        // The session cookie kv::test keeps for this port makes the request an authenticated
        // manager's. The Host value is arbitrary.
        return kv::test::rawRequest(office->port(), "POST " + target + " HTTP/1.1\r\nHost: x\r\nCookie: "
                                                        + kv::test::sessionCookies()[office->port()]
                                                        + "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: "
                                                        + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    }

    // Removed with the fixture. It holds both the office's data and every downloaded file.
    QTemporaryDir data;
    QStringList options;
    std::unique_ptr<kv::test::OfficeProcess> office;
    std::vector<Sent> sent;
};

TEST_P(OfficeReports, TheDaysWorkInTheFarmsDaysWithTheCalendarsAreasHoursAndKilometres)
{
    struct Day {
        const char* query;
        std::vector<int> fields; // of sent, in the report's order
    };
    // With only from, the period is that one day. sent[3] began at 22:30 UTC on 15 June but
    // belongs to 16 June at the farm, so day one holds fields 0 and 2 and day two holds fields 1
    // and 3. Each list is in report order: unit 0001's fields, then unit 0002's.
    const Day days[] = {{"from=2026-06-15", {0, 2}}, {"from=2026-06-16&to=2026-06-16", {1, 3}}, {"from=2026-06-15&to=2026-06-16", {0, 1, 2, 3}}};
    for (const Day& day : days) {
        SCOPED_TRACE(day.query);
        const QJsonObject r = get(QByteArray("/api/report?") + day.query);
        EXPECT_EQ(r["time_zone"].toString(), QStringLiteral("Europe/Moscow"));
        const QJsonArray units = r["units"].toArray();
        ASSERT_EQ(units.size(), 2);
        // next walks the expected list in report order, so a field in the wrong place or under the
        // wrong unit fails the name and number checks.
        std::size_t next = 0;
        double worked = 0, measured = 0, hours = 0, km = 0, sprayed = 0;
        for (const QJsonValue u : units) {
            double unitWorked = 0, unitHours = 0;
            for (const QJsonValue f : u["fields"].toArray()) {
                ASSERT_LT(next, day.fields.size());
                const Sent& s = sent[std::size_t(day.fields[next++])];
                const FieldDrive& d = *s.drive;
                EXPECT_EQ(u["unit"]["num"].toString(), s.num);
                // Spaces in a sent name come back as underscores.
                EXPECT_EQ(f["name"].toString(), QString(s.name).replace(u' ', u'_'));
                EXPECT_EQ(f["number"].toInt(), s.number);
                // Exact: the whole-metre area goes through the registry as hectares with four
                // decimals and loses nothing.
                EXPECT_EQ(f["worked"]["area_m2"].toDouble(), d.workedM2);
                EXPECT_EQ(f["measured"]["area_m2"].toDouble(), s.measuredM2);
                EXPECT_NEAR(f["hours"].toDouble(), d.hours, 1e-9);
                // A 0.2% relative band. For example, 3 km may differ by 6 m. Hours, in contrast,
                // must match to 1e-9.
                EXPECT_NEAR(f["km_driven"].toDouble(), d.kmDriven, d.kmDriven * 0.002);
                EXPECT_NEAR(f["km_sprayed"].toDouble(), d.kmSprayed, d.kmSprayed * 0.002);
                EXPECT_EQ(f["start"].toString(), iso(d.firstMs()));
                EXPECT_EQ(f["end"].toString(), iso(d.lastMs()));
                // The unit's dates, read in the farm's zone.
                EXPECT_EQ(f["began_at"].toString(), iso(d.firstMs()));
                // All of these fields fall inside the requested period.
                EXPECT_FALSE(f["beyond_period"].toBool());
                unitWorked += d.workedM2;
                unitHours += d.hours;
                measured += s.measuredM2;
                km += d.kmDriven;
                sprayed += d.kmSprayed;
            }
            // Each unit's totals cover exactly the fields listed under it.
            EXPECT_EQ(u["totals"]["fields"].toInt(), int(u["fields"].toArray().size()));
            EXPECT_DOUBLE_EQ(u["totals"]["worked"]["area_m2"].toDouble(), unitWorked);
            EXPECT_NEAR(u["totals"]["hours"].toDouble(), unitHours, 1e-9);
            worked += unitWorked;
            hours += unitHours;
        }
        EXPECT_EQ(next, day.fields.size());
        // The grand totals must equal the sums over every unit's fields.
        const QJsonObject t = r["totals"].toObject();
        EXPECT_EQ(t["fields"].toInt(), int(day.fields.size()));
        EXPECT_DOUBLE_EQ(t["worked"]["area_m2"].toDouble(), worked);
        EXPECT_DOUBLE_EQ(t["measured"]["area_m2"].toDouble(), measured);
        EXPECT_NEAR(t["hours"].toDouble(), hours, 1e-9);
        EXPECT_NEAR(t["km_driven"].toDouble(), km, km * 0.002);
        EXPECT_NEAR(t["km_sprayed"].toDouble(), sprayed, sprayed * 0.002);
    }

    // One unit only; a day nobody worked.
    const int unit2 = get("/api/report?from=2026-06-15")["units"][1]["unit"]["id"].toInt();
    const QJsonArray one = get("/api/report?from=2026-06-15&to=2026-06-16&unit=" + QByteArray::number(unit2))["units"].toArray();
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0]["fields"].toArray().size(), 2);
    EXPECT_TRUE(get("/api/report?from=2026-06-17")["units"].toArray().isEmpty());

    // The spreadsheet: opened by a Russian-locale spreadsheet without a
    // dialog, and read back to the same numbers.
    const QByteArray csv = download("/api/report.csv?from=2026-06-15&to=2026-06-16", QStringLiteral("report.csv"));
    // A UTF-8 byte order mark first, so a spreadsheet reads the Cyrillic headers as UTF-8.
    ASSERT_TRUE(csv.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(csv.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // Eight rows: one header, four fields, two unit totals and a grand total.
    ASSERT_EQ(lines.size(), 1 + 4 + 2 + 1); // header, fields, a total per unit, the total
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Машина;Идентификатор;Поле;№ поля;Начало;Конец;Обработано, га")));
    // Hectares with four decimals and a comma as the decimal mark: 3240 m² becomes "0,3240".
    const auto ha = [](double m2) { return QString::number(m2 / 10000, 'f', 4).replace(u'.', u','); };
    // Row 3 holds unit 0001's total and is skipped, so i is also the index into sent.
    const int rows[] = {1, 2, 4, 5}; // sent[0], sent[1], (total), sent[2], sent[3]
    for (int i = 0; i < 4; ++i) {
        const QStringList cells = lines[rows[i]].split(u';');
        // Eleven semicolon-separated cells per field row.
        ASSERT_EQ(cells.size(), 11) << lines[rows[i]].toStdString();
        const Sent& s = sent[std::size_t(i)];
        EXPECT_EQ(cells[1], s.val + QStringLiteral(" / ") + s.num);
        EXPECT_EQ(cells[3], QString::number(s.number));
        // The start column is the farm's wall clock to the minute. For sent[3] that is 16.06.2026
        // 01:30.
        EXPECT_EQ(cells[4], local(s.drive->firstMs(), "dd.MM.yyyy HH:mm"));
        EXPECT_EQ(cells[6], ha(s.drive->workedM2));
        EXPECT_EQ(cells[7], ha(s.measuredM2));
        // Hours with two decimals and a comma.
        EXPECT_EQ(cells[8], QString::number(s.drive->hours, 'f', 2).replace(u'.', u','));
    }
    const QStringList total = lines.last().split(u';');
    double all = 0;
    for (const Sent& s : sent)
        all += s.drive->workedM2;
    // The grand total row: its third cell begins with Итого, and its worked-area cell is the sum
    // over all four fields.
    EXPECT_TRUE(total[2].startsWith(QStringLiteral("Итого"))) << lines.last().toStdString();
    EXPECT_EQ(total[6], ha(all));
}

TEST_P(OfficeReports, ShapefileGeoJsonIsoxmlAndKmlCarryTheCoverage)
{
    // The shapefile of both days, read by GDAL's own ogrinfo.
    download("/api/export?from=2026-06-15&to=2026-06-16&format=shp", QStringLiteral("work.zip"));
    // GDAL's /vsizip/ prefix lets ogrinfo read the layers inside the archive without unpacking it.
    const QString zip = QStringLiteral("/vsizip/") + data.filePath(QStringLiteral("work.zip"));
    int code = 0;
    // -so prints each layer's summary: name, geometry type, spatial reference and feature count.
    const QString summary = QString::fromUtf8(run(QStringLiteral("ogrinfo"), {QStringLiteral("-ro"), QStringLiteral("-al"), QStringLiteral("-so"), zip}, &code));
    ASSERT_EQ(code, 0) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("Layer name: coverage")) && summary.contains(QStringLiteral("Layer name: boundaries")))
        << summary.toStdString();
    // Two polygon layers, coverage and boundaries, and each must carry the WGS 84 reference.
    EXPECT_EQ(summary.count(QStringLiteral("Geometry: Polygon")), 2) << summary.toStdString();
    EXPECT_GE(summary.count(QStringLiteral("WGS 84")), 2) << summary.toStdString();
    int strips = 0;
    for (const Sent& s : sent)
        strips += s.drive->strips;
    // One coverage feature per pass, 3 + 4 + 2 + 3 = 12, and one boundary per field, 4.
    EXPECT_TRUE(summary.contains(QStringLiteral("Feature Count: %1").arg(strips))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("Feature Count: 4"))) << summary.toStdString();

    const QString features =
        QString::fromUtf8(run(QStringLiteral("ogrinfo"), {QStringLiteral("-ro"), QStringLiteral("-al"), QStringLiteral("-geom=NO"), zip}));
    // Each feature: its attributes, in order, as ogrinfo prints them.
    static const QRegularExpression feature(
        QStringLiteral("OGRFeature\\((\\w+)\\):\\d+\\n\\s+field \\(String\\) = ([^\\n]*)\\n\\s+field_no \\(Integer\\) = (\\d+)\\n"
                       "\\s+unit \\(String\\) = ([^\\n]*)\\n\\s+date \\(Date\\) = ([\\d/]+)\\n\\s+area_ha \\(Real\\) = ([\\d.]+)\\n"
                       "\\s+(?:strip|k) \\(Integer\\) = (\\d+)"));
    int seenStrips = 0, seenBoundaries = 0;
    for (auto it = feature.globalMatch(features); it.hasNext();) {
        const auto m = it.next();
        const Sent* s = nullptr;
        // num together with the field number is unique among the four sent fields.
        for (const Sent& c : sent)
            if (m.captured(4).endsWith(c.num) && m.captured(3).toInt() == c.number)
                s = &c;
        ASSERT_TRUE(s) << m.captured(0).toStdString();
        EXPECT_EQ(m.captured(2), QString(s->name).replace(u' ', u'_'));
        EXPECT_EQ(m.captured(4), QStringLiteral("KV / ") + s->num);
        // The date is the farm's local start date, in the form ogrinfo prints a Date field.
        EXPECT_EQ(m.captured(5), local(s->drive->firstMs(), "yyyy/MM/dd"));
        if (m.captured(1) == u"coverage") {
            ++seenStrips;
            // Strip numbers start at 1, and the area must be within 0.5% of the drive's rectangle.
            const double want = s->drive->stripM2[std::size_t(m.captured(7).toInt() - 1)] / 10000;
            EXPECT_NEAR(m.captured(6).toDouble(), want, want * 0.005) << m.captured(0).toStdString();
        } else {
            ++seenBoundaries;
            // The boundary carries the calendar's measured area, written with four decimals.
            EXPECT_EQ(m.captured(6), QString::number(s->measuredM2 / 10000, 'f', 4)); // the calendar's own
        }
    }
    EXPECT_EQ(seenStrips, strips) << features.left(2000).toStdString();
    EXPECT_EQ(seenBoundaries, 4);

    // The field that began before the farm's midnight in UTC, as ISOXML,
    // read back by the independent reader.
    const Sent& late = sent[3];
    // sent[3] is the field that starts on 15 June in UTC and on 16 June at the farm.
    const QByteArray field = QByteArray::number(fieldId(late));
    download("/api/fields/" + field + "/export?format=isoxml", QStringLiteral("task.zip"));
    // The reader's JSON goes to standard output. run() appends standard error, so a failure shows
    // both.
    const QByteArray json = run(QStringLiteral("node"), {QStringLiteral(KV_SOURCE_DIR "/tests/office/isoxml/read_taskdata.js"),
                                                         data.filePath(QStringLiteral("task.zip"))}, &code);
    ASSERT_EQ(code, 0) << json.constData();
    const QJsonObject taskdata = QJsonDocument::fromJson(json).object();
    // The reader notes that TaskData's files are named in capitals, as the
    // standard names them (TLG00001.BIN), where it looks for its own case.
    for (const QJsonValue w : taskdata["warnings"].toArray())
        EXPECT_TRUE(w.toString().startsWith(QStringLiteral("Letter case of filename"))) << w.toString().toStdString();
    // Exactly one part field, whose single polygon is the lap. Its point count must equal the
    // fixes marked square 1.
    ASSERT_EQ(taskdata["partfields"].toArray().size(), 1);
    const QJsonObject pfd = taskdata["partfields"][0].toObject();
    EXPECT_EQ(pfd["designator"].toString(), QStringLiteral("ДАЛЬНЕЕ"));
    EXPECT_EQ(pfd["area"].toDouble(), late.measuredM2);
    ASSERT_EQ(pfd["polygons"].toArray().size(), 1);
    EXPECT_EQ(pfd["polygons"][0]["type"].toString(), QStringLiteral("1"));
    int lapPoints = 0;
    for (const Point& p : late.drive->points)
        lapPoints += p.square == 1;
    EXPECT_EQ(pfd["polygons"][0]["points"].toArray().size(), lapPoints);
    ASSERT_EQ(taskdata["tasks"].toArray().size(), 1);
    const QJsonArray records = taskdata["tasks"][0]["records"].toArray();
    const std::vector<Point>& points = late.drive->points;
    // One time-log record per fix, in the same order.
    ASSERT_EQ(std::size_t(records.size()), points.size());
    int on = 0;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const QJsonObject r = records[i].toObject();
        const Point& p = points[std::size_t(i)];
        // The farm's wall-clock time (the reader takes it as it stands).
        EXPECT_EQ(qint64(r["time"].toDouble()), p.ms + 3 * 3600 * 1000) << i;
        // 2e-7 degrees is about 2 cm north-south and about 1.3 cm east-west at this latitude.
        EXPECT_NEAR(r["north"].toDouble(), kLat0 + p.north / metresPerDegreeLat(), 2e-7) << i;
        EXPECT_NEAR(r["east"].toDouble(), kLon0 + p.east / metresPerDegreeLon(), 2e-7) << i;
        EXPECT_EQ(r["status"].toString(), QStringLiteral("4")) << i;
        const QJsonObject v = r["values"].toObject();
        ASSERT_EQ(v.size(), 2) << i;
        // Keys are told apart by prefix rather than position: the state's starts 008D and the
        // width's 0043.
        const QString state = v.keys()[0].startsWith(QStringLiteral("008D")) ? v.keys()[0] : v.keys()[1];
        const QString width = state == v.keys()[0] ? v.keys()[1] : v.keys()[0];
        EXPECT_TRUE(width.startsWith(QStringLiteral("0043"))) << width.toStdString();
        EXPECT_EQ(v[state].toInt(), p.fill ? 1 : 0) << i;
        // The 18 m boom appears as 18000 on every record.
        EXPECT_EQ(v[width].toInt(), 18000) << i;
        on += v[state].toInt();
    }
    // The state values add up to the drive's boom-on fixes.
    EXPECT_EQ(on, late.drive->fills());

    // GeoJSON of the same field: strips with their areas, the boundary with
    // the calendar's area, the track with every point's time and boom.
    const QJsonObject geo = QJsonDocument::fromJson(download("/api/fields/" + field + "/export?format=geojson", QStringLiteral("f.geojson"))).object();
    int geoStrips = 0, geoBoundaries = 0, geoTracks = 0;
    for (const QJsonValue f : geo["features"].toArray()) {
        const QJsonObject p = f["properties"].toObject();
        EXPECT_EQ(p["field"].toString(), QStringLiteral("ДАЛЬНЕЕ"));
        // Strips are compared in driving order. Their date is the farm's 16 June, not the UTC
        // date.
        if (p["kind"].toString() == u"strip") {
            const double want = late.drive->stripM2[std::size_t(geoStrips++)];
            EXPECT_NEAR(p["area_m2"].toDouble(), want, want * 0.005);
            EXPECT_EQ(p["date"].toString(), QStringLiteral("2026-06-16"));
        } else if (p["kind"].toString() == u"boundary") {
            ++geoBoundaries;
            EXPECT_EQ(p["area_m2"].toDouble(), late.measuredM2);
        } else {
            ++geoTracks;
            ASSERT_EQ(std::size_t(f["geometry"]["coordinates"].toArray().size()), points.size());
            ASSERT_EQ(std::size_t(p["times"].toArray().size()), points.size());
            EXPECT_EQ(p["times"][0].toString(), iso(points.front().ms));
            EXPECT_EQ(p["times"].toArray().last().toString(), iso(points.back().ms));
            int boom = 0;
            for (const QJsonValue b : p["boom_on"].toArray())
                boom += b.toInt();
            EXPECT_EQ(boom, late.drive->fills());
            // Speed and width come from the constant 12 and 18 columns of the track.
            EXPECT_EQ(p["speeds_kmh"][0].toDouble(), 12.0);
            EXPECT_EQ(p["widths_m"][0].toDouble(), 18.0);
        }
    }
    EXPECT_EQ(geoStrips, late.drive->strips);
    EXPECT_EQ(geoBoundaries, 1);
    EXPECT_EQ(geoTracks, 1);

    // The KML documents as the unit uploaded them, byte for byte.
    download("/api/fields/" + field + "/export?format=kml", QStringLiteral("kml.zip"));
    // Prints each archive entry in name order as "name hash", one per line.
    const QByteArray listed = run(QStringLiteral("python3"),
                                  {QStringLiteral("-c"), QStringLiteral("import sys, zipfile, hashlib\n"
                                                                        "for n in sorted(zipfile.ZipFile(sys.argv[1]).namelist()):\n"
                                                                        "    print(n, hashlib.sha256(zipfile.ZipFile(sys.argv[1]).read(n)).hexdigest())"),
                                   data.filePath(QStringLiteral("kml.zip"))});
    const auto sha = [](const QByteArray& b) { return QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex(); };
    // Exactly two entries, the strips and then the boundary, each equal in hash to the bytes the
    // unit's export wrote.
    EXPECT_EQ(listed, "KV_0002_2_DALNEE.kml " + sha(late.stripsKml) + "\nKV_0002_2_DALNEE_1.kml " + sha(late.boundaryKml) + "\n");
}

TEST_P(OfficeReports, NamesAManagerGivesAreShownEverywhereAndNoUploadOverwritesThem)
{
    const int field = fieldId(sent[0]);
    // Unit 0001 comes first in the 15 June report.
    const int unit = get("/api/report?from=2026-06-15")["units"][0]["unit"]["id"].toInt();
    // 204 when a name is set. An unknown field id gives 404.
    EXPECT_EQ(postName("/api/units/" + QByteArray::number(unit) + "/name", "Опрыскиватель 1").status, 204);
    // A leading '=' tests how the name appears in the spreadsheet.
    EXPECT_EQ(postName("/api/fields/" + QByteArray::number(field) + "/name", "=Северное").status, 204);
    EXPECT_EQ(postName("/api/fields/999999/name", "x").status, 404);

    // The unit exports the field again: its own name comes, the manager's stays.
    exportAndUpload(sent[0]);
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        const QJsonArray units = kv::test::apiGet(office->port(), "/api/units").array();
        ASSERT_EQ(units.size(), 2);
        EXPECT_EQ(units[0]["display_name"].toString(), QStringLiteral("Опрыскиватель 1"));
        EXPECT_EQ(units[0]["num"].toString(), QStringLiteral("0001"));
        // Unit 0002 was never named, so its display_name is null.
        EXPECT_TRUE(units[1]["display_name"].isNull());
        const QJsonObject geo = get("/api/fields/" + QByteArray::number(field) + "?tolerance=auto")["properties"].toObject();
        EXPECT_EQ(geo["display_name"].toString(), QStringLiteral("=Северное"));
        // The unit's own name stays beside the manager's, with spaces as underscores.
        EXPECT_EQ(geo["name"].toString(), QStringLiteral("ПОЛЕ_1"));
        EXPECT_EQ(geo["unit"]["display_name"].toString(), QStringLiteral("Опрыскиватель 1"));
        const QJsonObject report = get("/api/report?from=2026-06-15");
        EXPECT_EQ(report["units"][0]["unit"]["display_name"].toString(), QStringLiteral("Опрыскиватель 1"));
        EXPECT_EQ(report["units"][0]["fields"][0]["display_name"].toString(), QStringLiteral("=Северное"));
    };
    check("after the second upload");

    // In the spreadsheet beside the unit's own, and never as a formula.
    const QString csv = QString::fromUtf8(download("/api/report.csv?from=2026-06-15", QStringLiteral("names.csv")));
    // The row starts with the unit's display name, then its identification. The field cell gives
    // the manager's name with the unit's in brackets, with an apostrophe in front so a spreadsheet
    // does not read it as a formula.
    EXPECT_TRUE(csv.contains(QStringLiteral("\r\nОпрыскиватель 1;KV / 0001;'=Северное (ПОЛЕ_1);1;"))) << csv.toStdString();
    // In the shapefile.
    download("/api/fields/" + QByteArray::number(field) + "/export?format=shp", QStringLiteral("named.zip"));
    const QString shp = QString::fromUtf8(run(QStringLiteral("ogrinfo"), {QStringLiteral("-ro"), QStringLiteral("-al"), QStringLiteral("-geom=NO"),
                                                                         QStringLiteral("/vsizip/") + data.filePath(QStringLiteral("named.zip"))}));
    // The shapefile's unit attribute joins the given name and the identification.
    EXPECT_TRUE(shp.contains(QStringLiteral("unit (String) = Опрыскиватель 1 (KV / 0001)"))) << shp.left(1500).toStdString();

    // Taken away again: the unit's own identification alone.
    EXPECT_EQ(postName("/api/units/" + QByteArray::number(unit) + "/name", "  ").status, 204);
    EXPECT_TRUE(kv::test::apiGet(office->port(), "/api/units").array().at(0)["display_name"].isNull());
}

TEST_P(OfficeReports, ADateThatIsNotOneIsRefusedAndNothingOfItStored)
{
    // Sums the per-unit field counts from /api/units.
    const auto fields = [&] {
        int n = 0;
        for (const QJsonValue u : kv::test::apiGet(office->port(), "/api/units").array())
            n += u["fields"].toInt();
        return n;
    };
    ASSERT_EQ(fields(), 4);
    // The file came; its record gives a start that is not a date.
    const QByteArray track = sent[0].drive->track();
    // The track file is accepted on its own. Whether a field is stored depends on the record
    // request below.
    ASSERT_EQ(kv::test::rawRequest(office->port(), kv::test::postRequest("/trek_addFile.php",
                                                                         kv::test::multipart({{"myfile", track, "KV_0001_7_NOVOE.txt"}})))
                  .status,
              200);
    // The query is sent raw: %20 stands for each space, so the dates arrive exactly as written.
    const auto record = [&](const QByteArray& begin, const QByteArray& end) {
        return kv::test::rawRequest(office->port(), "GET /trek_addWork.php?file=KV_0001_7_NOVOE.txt&type=-1&fileType=TXT&name=NOVOE&val=KV"
                                                    "&num=0001&date_begin=" + begin + "&date_end=" + end + "&area=0 HTTP/1.1\r\nHost: x\r\n"
                                                    "Connection: close\r\n\r\n");
    };
    // Each pair has a bad date: a word, 31 June, hour 24, or both empty.
    for (const auto& [begin, end] : {std::pair<QByteArray, QByteArray>{"yesterday", "15.06.2026%2010:00:00"},
                                     {"15.06.2026%2010:00:00", "tomorrow"},
                                     {"31.06.2026%2010:00:00", ""},
                                     {"15.06.2026%2024:00:00", ""},
                                     {"", ""}}) {
        const kv::test::RawResponse r = record(begin, end);
        EXPECT_EQ(r.status, 400) << begin.constData() << " " << end.constData() << ": " << r.body.constData();
        // The error body names the date_ parameter it rejects.
        EXPECT_TRUE(r.body.contains("date_")) << r.body.constData();
    }
    // No refused record leaves a field behind.
    EXPECT_EQ(fields(), 4);
    // The first field of a unit has no time; a field not yet worked no end.
    EXPECT_EQ(record("15.06.2026%20", "%20").status, 200);
    EXPECT_EQ(fields(), 5);
}

// Every test in the suite runs once on SQLite and once on PostgreSQL. backendName names each
// instance.
INSTANTIATE_TEST_SUITE_P(Office, OfficeReports, ::testing::Values(Backend::Sqlite, Backend::Postgres), kv::test::backendName);

} // namespace

namespace {

// The report page in headless Chromium, at a desktop's size and a phone's
// (the browser reads through the same server; the store's queries are
// those of the tests above, on both databases).
class OfficeReportPage : public OfficeReports {};

TEST_P(OfficeReportPage, TheManagerReadsSortsAndFiltersTheReportOnADesktopAndAPhone)
{
    // The API's own report supplies unit 0002's id and the totals the page must match.
    const QJsonObject api = get("/api/report?from=2026-06-15&to=2026-06-16");
    const int unit2 = api["units"][1]["unit"]["id"].toInt();
    // The script logs in with the test credentials, opens the report for the two days and filters
    // by unit 0002.
    QStringList args{QStringLiteral(KV_SOURCE_DIR "/tests/office/report_check.py"), QStringLiteral("--base"),
                     QString::fromLatin1(office->baseUrl()), QStringLiteral("--user"), QString::fromLatin1(kv::test::kOfficeUser),
                     QStringLiteral("--password"), QString::fromLatin1(kv::test::kOfficePassword), QStringLiteral("--query"),
                     QStringLiteral("from=2026-06-15&to=2026-06-16"), QStringLiteral("--unit"), QString::number(unit2)};
    // Screenshots are taken only when this variable names a place for them.
    if (qEnvironmentVariableIsSet("KV_OFFICE_SHOTS"))
        args << QStringLiteral("--shots") << qEnvironmentVariable("KV_OFFICE_SHOTS");
    int code = 0;
    const QByteArray out = run(QStringLiteral("python3"), args, &code);
    ASSERT_EQ(code, 0) << out.constData();
    // Parsing starts at the first '{', so anything printed before the JSON is ignored.
    const QJsonObject seen = QJsonDocument::fromJson(out.mid(out.indexOf('{'))).object();

    // Every field of both days with the area its unit computed, and the totals.
    const QJsonArray rows = seen["rows"].toArray();
    // The page lists rows in the same order as sent, with the area in hectares to four decimals
    // and a comma as the decimal mark.
    ASSERT_EQ(rows.size(), 4);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i]["worked_m2"].toDouble(), sent[std::size_t(i)].drive->workedM2) << i;
        EXPECT_EQ(rows[i]["text"].toString(), QString::number(sent[std::size_t(i)].drive->workedM2 / 10000, 'f', 4).replace(u'.', u','));
    }
    const QJsonArray totals = seen["totals"].toArray();
    // One total per unit, then "all" last, which must match the API's grand total.
    ASSERT_EQ(totals.size(), 3);
    EXPECT_EQ(totals[2]["total"].toString(), QStringLiteral("all"));
    EXPECT_EQ(totals[2]["fields"].toInt(), 4);
    EXPECT_DOUBLE_EQ(totals[2]["worked_m2"].toDouble(), api["totals"]["worked"]["area_m2"].toDouble());

    // Sorted by the worked area, up and then down.
    std::vector<double> areas;
    for (const Sent& s : sent)
        areas.push_back(s.drive->workedM2);
    // The reference order for the page's ascending sort. The descending sort is read from its
    // other end.
    std::sort(areas.begin(), areas.end());
    const QJsonArray up = seen["sorted"].toArray(), down = seen["sorted_down"].toArray();
    ASSERT_EQ(up.size(), 4);
    ASSERT_EQ(down.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(up[i]["worked_m2"].toDouble(), areas[std::size_t(i)]) << i;
        EXPECT_EQ(down[i]["worked_m2"].toDouble(), areas[std::size_t(3 - i)]) << i;
    }

    // One unit: its two fields and its totals only.
    const QJsonArray one = seen["one_unit"].toArray();
    // The unit filter leaves unit 0002's two fields and its two total rows.
    ASSERT_EQ(one.size(), 2);
    for (const QJsonValue r : one)
        EXPECT_EQ(r["unit"].toInt(), unit2);
    EXPECT_EQ(seen["one_unit_totals"].toArray().size(), 2);

    // The downloads are the period's.
    const QJsonArray links = seen["links"].toArray();
    // Five download links. The first is the period's CSV, the fourth the period's shapefile, and
    // the fifth must download with status 200.
    ASSERT_EQ(links.size(), 5);
    EXPECT_EQ(links[0].toString(), QStringLiteral("/api/report.csv?from=2026-06-15&to=2026-06-16"));
    EXPECT_EQ(links[3].toString(), QStringLiteral("/api/export?from=2026-06-15&to=2026-06-16&format=shp"));
    EXPECT_EQ(kv::test::httpGet(office->port(), links[4].toString().toLatin1()).status, 200);

    // The name given on the unit's page is the unit's now, and shows beside its identification.
    EXPECT_EQ(seen["unit_title"].toString(), QStringLiteral("Поля машины Опрыскиватель 2 (KV / 0002)"));
    EXPECT_EQ(kv::test::apiGet(office->port(), "/api/units").array().at(1)["display_name"].toString(), QStringLiteral("Опрыскиватель 2"));
    const QJsonArray names = seen["phone_unit_names"].toArray();
    ASSERT_EQ(names.size(), 4);
    // The last of the four names listed on the phone is unit 0002's, with its identification.
    EXPECT_EQ(names[3].toString(), QStringLiteral("Опрыскиватель 2 (KV / 0002)"));

    // The page fits both screens: on the phone the table scrolls inside itself.
    for (const char* size : {"desktop", "phone"}) {
        const QJsonObject l = seen[QLatin1String(size)].toObject();
        EXPECT_LE(l["page_width"].toDouble(), l["window_width"].toDouble()) << size;
        EXPECT_LE(l["scroller_width"].toDouble(), l["window_width"].toDouble()) << size;
    }
    EXPECT_EQ(seen["phone_rows"].toInt(), 4);
    // 390 px is the phone layout's window width.
    EXPECT_EQ(seen["phone"]["window_width"].toDouble(), 390);
    // Times in the farm's zone, whatever the browser's.
    EXPECT_EQ(seen["phone_start"].toString(), local(sent[0].drive->firstMs(), "dd.MM.yyyy, HH:mm:ss"));
}

// The browser test runs on SQLite only. The store queries it depends on are the ones the earlier
// suite runs on both backends.
INSTANTIATE_TEST_SUITE_P(Office, OfficeReportPage, ::testing::Values(Backend::Sqlite), kv::test::backendName);

} // namespace
