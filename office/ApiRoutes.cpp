#include "ApiRoutes.h"

#include "DrawingCache.h"
#include "Json.h"
#include "Simplify.h"

#include <QDateTime>
#include <QSqlQuery>

namespace kv::office {
namespace {

void time(Json& j, const QVariant& ms)
{
    if (ms.isNull())
        j.null();
    else
        j.value(QDateTime::fromMSecsSinceEpoch(ms.toLongLong(), Qt::UTC).toString(Qt::ISODateWithMs));
}

void area(Json& j, double m2)
{
    j.key("area_m2").value(m2);
    j.key("area_ha").value(m2 / 10000.0);
}

void send(httplib::Response& res, Json& j) { res.set_content(j.take(), "application/json; charset=utf-8"); }

// The columns of a position row from "p.received" on, as the API shows them.
const char* const kPositionColumns = "p.received, p.lat, p.lon, p.fix_time, p.status, p.mode, p.speed_kmh, p.course_deg,"
                                     " p.gps_sats, p.glonass_sats";

void position(Json& j, const QSqlQuery& q, int at)
{
    j.beginObject();
    j.key("received");
    time(j, q.value(at));
    j.key("lat").value(q.value(at + 1).toDouble());
    j.key("lon").value(q.value(at + 2).toDouble());
    j.key("fix_time");
    time(j, q.value(at + 3));
    j.key("status").value(q.value(at + 4).toString());
    j.key("mode").value(q.value(at + 5).toString());
    j.key("speed_kmh");
    q.value(at + 6).isNull() ? j.null() : j.value(q.value(at + 6).toDouble());
    j.key("course_deg");
    q.value(at + 7).isNull() ? j.null() : j.value(q.value(at + 7).toDouble());
    j.key("gps_sats").value(q.value(at + 8).toInt());
    j.key("glonass_sats").value(q.value(at + 9).toInt());
    j.endObject();
}

void units(OfficeServer& server, httplib::Response& res)
{
    QSqlDatabase db = server.office().store.database().connection();
    QSqlQuery q = exec(db, QStringLiteral("SELECT u.id, u.val, u.num, u.first_seen, u.last_upload,"
                                          " (SELECT COUNT(*) FROM fields f WHERE f.unit_id = u.id), %1"
                                          " FROM units u LEFT JOIN positions p ON p.id ="
                                          " (SELECT MAX(id) FROM positions WHERE unit_id = u.id) ORDER BY u.id")
                                .arg(QLatin1String(kPositionColumns)));
    Json j;
    j.beginArray();
    while (q.next()) {
        j.beginObject();
        j.key("id").value(q.value(0).toLongLong());
        j.key("val").value(q.value(1).toString());
        j.key("num").value(q.value(2).toString());
        j.key("first_seen");
        time(j, q.value(3));
        j.key("last_upload");
        time(j, q.value(4));
        j.key("fields").value(q.value(5).toLongLong());
        j.key("last_report");
        if (q.value(6).isNull())
            j.null();
        else
            position(j, q, 6);
        j.endObject();
    }
    j.endArray();
    send(res, j);
}

void unitFields(OfficeServer& server, const httplib::Request& req, httplib::Response& res)
{
    const qint64 unit = std::stoll(req.matches[1]);
    QSqlDatabase db = server.office().store.database().connection();
    if (!scalar(db, QStringLiteral("SELECT id FROM units WHERE id = ?"), {unit}).isValid())
        return refuse(res, 404, QStringLiteral("no such unit"));
    QSqlQuery q = exec(db,
                       QStringLiteral("SELECT f.id, f.number, f.name, f.date_begin, f.date_end, f.uploaded, ff.kind, ff.k, ff.area_m2,"
                                      " ff.file_name FROM fields f LEFT JOIN field_files ff ON ff.field_id = f.id"
                                      " WHERE f.unit_id = ? ORDER BY f.id, ff.kind, ff.k"),
                       {unit});
    Json j;
    j.beginArray();
    qint64 open = -1;
    bool inBoundaries = false;
    const auto closeField = [&] {
        if (open < 0)
            return;
        if (inBoundaries)
            j.endArray();
        j.endObject();
    };
    while (q.next()) {
        const qint64 id = q.value(0).toLongLong();
        if (id != open) {
            closeField();
            open = id;
            inBoundaries = false;
            j.beginObject();
            j.key("id").value(id);
            j.key("number").value(q.value(1).toInt());
            j.key("name").value(q.value(2).toString());
            j.key("date_begin").value(q.value(3).toString());
            j.key("date_end").value(q.value(4).toString());
            j.key("uploaded");
            time(j, q.value(5));
        }
        if (q.value(6).isNull())
            continue;
        const int kind = q.value(6).toInt();
        if (kind == 0) {
            j.key("worked");
            j.beginObject();
            area(j, q.value(8).toDouble());
            j.endObject();
        } else if (kind == -1) {
            j.key("track_file").value(q.value(9).toString());
        } else {
            if (!inBoundaries) {
                j.key("boundaries").beginArray();
                inBoundaries = true;
            }
            j.beginObject();
            j.key("k").value(q.value(7).toInt());
            area(j, q.value(8).toDouble());
            j.endObject();
        }
    }
    closeField();
    j.endArray();
    send(res, j);
}

DrawingCache& drawings()
{
    static DrawingCache cache(64u << 20); // bytes
    return cache;
}

// The finest drawing the page asks for, metres.
constexpr double kMinTolerance = 0.05;

void ring(Json& j, const std::vector<LonLat>& points, const std::vector<std::size_t>& kept)
{
    j.beginArray(); // one outer ring, closed as GeoJSON wants it
    for (const std::size_t i : kept)
        j.pair(points[i].lon, points[i].lat);
    if (!kept.empty())
        j.pair(points[kept.front()].lon, points[kept.front()].lat);
    j.endArray();
}

void field(OfficeServer& server, const httplib::Request& req, httplib::Response& res)
{
    const qint64 id = std::stoll(req.matches[1]);
    QSqlDatabase db = server.office().store.database().connection();
    QSqlQuery f = exec(db,
                       QStringLiteral("SELECT f.number, f.name, f.date_begin, f.date_end, f.uploaded, u.id, u.val, u.num"
                                      " FROM fields f JOIN units u ON u.id = f.unit_id WHERE f.id = ?"),
                       {id});
    if (!f.next())
        return refuse(res, 404, QStringLiteral("no such field"));
    // A drawing for the page may be one made before for the same upload.
    const bool drawing = req.has_param("tolerance");
    const std::string cacheKey = std::to_string(id) + '/' + std::to_string(f.value(4).toLongLong()) + '/'
        + (drawing ? req.get_param_value("tolerance") : std::string());
    if (drawing) {
        if (auto answer = drawings().find(cacheKey))
            return res.set_content(std::move(*answer), "application/json; charset=utf-8");
    }
    Json j;
    j.beginObject();
    j.key("type").value("FeatureCollection");
    j.key("properties").beginObject();
    j.key("id").value(id);
    j.key("number").value(f.value(0).toInt());
    j.key("name").value(f.value(1).toString());
    j.key("date_begin").value(f.value(2).toString());
    j.key("date_end").value(f.value(3).toString());
    j.key("uploaded");
    time(j, f.value(4));
    j.key("unit").beginObject();
    j.key("id").value(f.value(5).toLongLong());
    j.key("val").value(f.value(6).toString());
    j.key("num").value(f.value(7).toString());
    j.endObject();
    QSqlQuery worked = exec(db, QStringLiteral("SELECT area_m2 FROM field_files WHERE field_id = ? AND kind = 0"), {id});
    if (worked.next()) {
        j.key("worked").beginObject();
        area(j, worked.value(0).toDouble());
        j.endObject();
    }
    j.endObject();

    // The shapes whole first: the tolerance of a drawing depends on the
    // field's extent.
    struct Shape {
        QString kind;
        int k, seq;
        double areaM2;
        std::vector<LonLat> points;
        std::vector<double> speeds;
    };
    std::vector<Shape> shapes;
    QSqlQuery s = exec(db,
                       QStringLiteral("SELECT s.shape, s.k, s.seq, s.coords, s.speeds, ff.area_m2 FROM shapes s"
                                      " JOIN field_files ff ON ff.id = s.file_id WHERE s.field_id = ?"
                                      " ORDER BY ff.kind, s.k, s.seq"),
                       {id});
    while (s.next())
        shapes.push_back({s.value(0).toString(), s.value(1).toInt(), s.value(2).toInt(), s.value(5).toDouble(),
                          unpackLonLat(s.value(3).toByteArray()), unpackDoubles(s.value(4).toByteArray())});
    double tolerance = 0; // metres; 0: every point
    if (req.has_param("tolerance")) {
        const std::string t = req.get_param_value("tolerance");
        if (t == "auto") {
            std::vector<const std::vector<LonLat>*> lines;
            for (const Shape& shape : shapes)
                lines.push_back(&shape.points);
            // Half a pixel of the field shown whole on a screen some 1000 px wide.
            tolerance = std::max(kMinTolerance, extentMetres(lines) / 2000);
        } else {
            bool ok = false;
            tolerance = QString::fromStdString(t).toDouble(&ok);
            if (!ok || !(tolerance >= 0) || tolerance > 1e6)
                return refuse(res, 400, QStringLiteral("tolerance is \"auto\" or metres from 0 to 1000000"));
        }
    }
    std::size_t pointsIn = 0, pointsOut = 0;
    const auto kept = [&](const Shape& shape) {
        std::vector<std::size_t> idx =
            simplifiedIndexes(shape.points, tolerance, shape.kind == u"track" ? &shape.speeds : nullptr);
        pointsIn += shape.points.size();
        pointsOut += idx.size();
        return idx;
    };

    j.key("features").beginArray();
    for (const Shape& shape : shapes) {
        const std::vector<std::size_t> idx = kept(shape);
        j.beginObject();
        j.key("type").value("Feature");
        j.key("properties").beginObject();
        j.key("kind").value(shape.kind);
        if (shape.kind == u"boundary") {
            j.key("k").value(shape.k);
            area(j, shape.areaM2);
        } else if (shape.kind == u"strip") {
            j.key("seq").value(shape.seq);
        } else {
            j.key("speeds_kmh").beginArray();
            for (const std::size_t i : idx)
                i < shape.speeds.size() ? j.value(shape.speeds[i]) : j.null();
            j.endArray();
        }
        j.endObject();
        j.key("geometry").beginObject();
        if (shape.kind == u"track") {
            j.key("type").value("LineString");
            j.key("coordinates").beginArray();
            for (const std::size_t i : idx)
                j.pair(shape.points[i].lon, shape.points[i].lat);
            j.endArray();
        } else {
            j.key("type").value("Polygon");
            j.key("coordinates").beginArray();
            ring(j, shape.points, idx);
            j.endArray();
        }
        j.endObject();
        j.endObject();
    }
    j.endArray();
    if (req.has_param("tolerance")) {
        j.key("simplified").beginObject();
        j.key("tolerance_m").value(tolerance);
        j.key("points_in").value((long long)pointsIn);
        j.key("points_out").value((long long)pointsOut);
        j.endObject();
    }
    j.endObject();
    if (drawing)
        drawings().put(cacheKey, j.text());
    send(res, j);
}

void positions(OfficeServer& server, const httplib::Request& req, httplib::Response& res)
{
    qint64 since = 0;
    if (req.has_param("since")) {
        const QString text = QString::fromStdString(req.get_param_value("since"));
        bool isNumber = false;
        since = text.toLongLong(&isNumber);
        if (!isNumber) {
            QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
            if (!t.isValid())
                return refuse(res, 400, QStringLiteral("since is neither an ISO 8601 time nor milliseconds since 1970"));
            if (t.timeSpec() == Qt::LocalTime)
                t.setTimeSpec(Qt::UTC);
            since = t.toMSecsSinceEpoch();
        }
    }
    QSqlDatabase db = server.office().store.database().connection();
    QSqlQuery q = exec(db,
                       QStringLiteral("SELECT u.id, u.val, u.num, %1 FROM units u JOIN positions p ON p.id ="
                                      " (SELECT MAX(id) FROM positions WHERE unit_id = u.id) WHERE p.received >= ? ORDER BY u.id")
                           .arg(QLatin1String(kPositionColumns)),
                       {since});
    Json j;
    j.beginArray();
    while (q.next()) {
        j.beginObject();
        j.key("unit").beginObject();
        j.key("id").value(q.value(0).toLongLong());
        j.key("val").value(q.value(1).toString());
        j.key("num").value(q.value(2).toString());
        j.endObject();
        j.key("position");
        position(j, q, 3);
        j.endObject();
    }
    j.endArray();
    send(res, j);
}

} // namespace

void addApiRoutes(OfficeServer& server)
{
    httplib::Server& http = server.http();
    http.Get("/api/units", [&server](const httplib::Request&, httplib::Response& res) { units(server, res); });
    http.Get(R"(/api/units/(\d{1,18})/fields)",
             [&server](const httplib::Request& req, httplib::Response& res) { unitFields(server, req, res); });
    http.Get(R"(/api/fields/(\d{1,18}))", [&server](const httplib::Request& req, httplib::Response& res) { field(server, req, res); });
    http.Get("/api/positions", [&server](const httplib::Request& req, httplib::Response& res) { positions(server, req, res); });
}

} // namespace kv::office
