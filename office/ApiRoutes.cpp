/*
 * Registers the office server's GET routes, each answering with JSON. Each handler queries the
 * store's database, writes rows through a Json builder in begin/end pairs and sends the text.
 * Units and positions share kPositionColumns and position, so both describe a report the same way,
 * while a single field comes whole from the drawings answer.
 */
#include "ApiRoutes.h"

#include "ApiValues.h"
#include "FieldDrawings.h"

#include <QSqlQuery>

namespace kv::office {
namespace {

void send(httplib::Response& res, Json& j) { res.set_content(j.take(), "application/json; charset=utf-8"); }

// The columns of a position row from "p.received" on, as the API shows them.
const char* const kPositionColumns = "p.received, p.lat, p.lon, p.fix_time, p.status, p.mode, p.speed_kmh, p.course_deg,"
                                     " p.gps_sats, p.glonass_sats";

// Writes the ten columns starting at index at, in kPositionColumns order. Speed and course may be
// null and are then written as JSON null.
void position(Json& j, const QSqlQuery& q, int at)
{
    j.beginObject();
    j.key("received");
    writeTime(j, q.value(at));
    j.key("lat").value(q.value(at + 1).toDouble());
    j.key("lon").value(q.value(at + 2).toDouble());
    j.key("fix_time");
    writeTime(j, q.value(at + 3));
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
    // The LEFT JOIN to each unit's highest position id keeps units that never reported; their
    // position columns come back null.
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
        writeTime(j, q.value(3));
        j.key("last_upload");
        writeTime(j, q.value(4));
        j.key("fields").value(q.value(5).toLongLong());
        j.key("last_report");
        // Column 6 is p.received, which is null when the unit has no position.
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
    // The route's pattern allows at most 18 digits, so the number fits in a 64-bit integer and
    // stoll cannot overflow.
    const qint64 unit = std::stoll(req.matches[1]);
    QSqlDatabase db = server.office().store.database().connection();
    // An unknown unit gets 404, while a known unit without fields gets an empty array.
    if (!scalar(db, QStringLiteral("SELECT id FROM units WHERE id = ?"), {unit}).isValid())
        return refuse(res, 404, QStringLiteral("no such unit"));
    // The join yields one row per field file, or one row with null file columns for a field
    // without files. Ordering by field id keeps each field's rows together.
    QSqlQuery q = exec(db,
                       QStringLiteral("SELECT f.id, f.number, f.name, f.date_begin, f.date_end, f.uploaded, ff.kind, ff.k, ff.area_m2,"
                                      " ff.file_name FROM fields f LEFT JOIN field_files ff ON ff.field_id = f.id"
                                      " WHERE f.unit_id = ? ORDER BY f.id, ff.kind, ff.k"),
                       {unit});
    Json j;
    j.beginArray();
    // open is the id of the field object being written, -1 before the first one; inBoundaries
    // tells whether that field's boundaries array is still open.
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
        // A new id closes the previous field's object, and its boundaries array if there is one,
        // before the next object starts.
        if (id != open) {
            closeField();
            open = id;
            inBoundaries = false;
            j.beginObject();
            j.key("id").value(id);
            writeFieldHead(j, q, 1);
        }
        if (q.value(6).isNull())
            continue;
        const int kind = q.value(6).toInt();
        // Within a field, rows sort by kind, so rows of kinds -1 and 0 come before kinds above 0.
        // That lets the boundaries array be written last and left open until closeField.
        if (kind == 0) {
            j.key("worked");
            j.beginObject();
            writeArea(j, q.value(8).toDouble());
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
            writeArea(j, q.value(8).toDouble());
            j.endObject();
        }
    }
    // Closes the last field, since no later row would do it.
    closeField();
    j.endArray();
    send(res, j);
}

void field(OfficeServer& server, const httplib::Request& req, httplib::Response& res)
{
    const qint64 id = std::stoll(req.matches[1]);
    // The tolerance text is passed on unparsed when present, and the status and reason come from
    // the drawings answer.
    const FieldAnswer a = server.office().drawings.answer(
        id, req.has_param("tolerance") ? std::optional(req.get_param_value("tolerance")) : std::nullopt);
    if (a.status != 200)
        return refuse(res, a.status, a.reason);
    res.set_content(a.json, "application/json; charset=utf-8");
}

void positions(OfficeServer& server, const httplib::Request& req, httplib::Response& res)
{
    // since defaults to 0, which admits every unit that has a position.
    qint64 since = 0;
    if (req.has_param("since")) {
        const QString text = QString::fromStdString(req.get_param_value("since"));
        bool isNumber = false;
        // A plain integer is taken as milliseconds since 1970; anything else must parse as an ISO
        // 8601 time, with optional milliseconds.
        since = text.toLongLong(&isNumber);
        if (!isNumber) {
            QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
            if (!t.isValid())
                return refuse(res, 400, QStringLiteral("since is neither an ISO 8601 time nor milliseconds since 1970"));
            // A time written without a zone is read as UTC rather than as local time.
            if (t.timeSpec() == Qt::LocalTime)
                t.setTimeSpec(Qt::UTC);
            since = t.toMSecsSinceEpoch();
        }
    }
    QSqlDatabase db = server.office().store.database().connection();
    // The inner JOIN drops units without positions. Only each unit's latest report is compared
    // with since, so a unit whose reports are all older is left out.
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
    // The handlers keep a reference to server, which must outlive the HTTP server's use of these
    // routes.
    http.Get("/api/units", [&server](const httplib::Request&, httplib::Response& res) { units(server, res); });
    http.Get(R"(/api/units/(\d{1,18})/fields)",
             [&server](const httplib::Request& req, httplib::Response& res) { unitFields(server, req, res); });
    http.Get(R"(/api/fields/(\d{1,18}))", [&server](const httplib::Request& req, httplib::Response& res) { field(server, req, res); });
    http.Get("/api/positions", [&server](const httplib::Request& req, httplib::Response& res) { positions(server, req, res); });
}

} // namespace kv::office
