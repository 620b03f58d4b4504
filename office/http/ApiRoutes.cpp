/*
 * GET handlers of the JSON API, each answering with JSON made by the Json writer. Every handler
 * first asks routeViewer for the viewer and stops when it gets none. It then refuses, with the
 * same 404, both a unit or field that does not exist and one the viewer may not see. Small lists
 * are sent plain by send. Drawings and the live view go through sendAnswer, which may compress
 * them. addApiRoutes binds the handlers to lambdas holding server by reference, so the server must
 * outlive the routes.
 */
#include "office/http/ApiRoutes.h"

#include "office/drawings/ApiValues.h"
#include "office/http/Access.h"
#include "office/http/Answer.h"
#include "office/drawings/LiveView.h"
#include "office/drawings/RouteDrawing.h"

#include <QRegularExpression>

namespace kv::office {
namespace {

// Plain, never compressed: this serves the short lists.
void send(httplib::Response& res, Json& j) { res.set_content(j.take(), "application/json; charset=utf-8"); }

void units(OfficeServer& server, const httplib::Request& req, httplib::Response& res)
{
    const auto viewer = routeViewer(server, req, res);
    if (!viewer)
        return;
    Json j;
    j.beginArray();
    // Only the units the viewer may see are listed.
    for (const UnitRow& u : server.office().unitQueries.units(viewer->units)) {
        j.beginObject();
        j.key("id").value(qint64(u.id));
        j.key("val").value(u.val);
        j.key("num").value(u.num);
        j.key("display_name");
        writeOptional(j, u.displayName);
        j.key("first_seen");
        writeTime(j, u.firstSeen);
        j.key("last_upload");
        writeTime(j, u.lastUpload);
        j.key("fields").value(qint64(u.fields));
        j.key("key_set");
        writeTime(j, u.keySet);
        j.key("last_report");
        // A unit with no report yet gets an explicit null here, whereas the optional keys of the
        // fields are left out when absent.
        if (u.lastReport)
            writePosition(j, *u.lastReport);
        else
            j.null();
        j.endObject();
    }
    j.endArray();
    send(res, j);
}

void unitFields(OfficeServer& server, const httplib::Request& req, httplib::Response& res)
{
    const auto viewer = routeViewer(server, req, res);
    if (!viewer)
        return;
    // The route accepts at most 18 digits, so the largest id (999…9, 18 nines) is below the qint64
    // maximum of about 9.22×10¹⁸ and std::stoll cannot overflow.
    const qint64 unit = std::stoll(req.matches[1]);
    Office& office = server.office();
    // An unknown unit and one the viewer may not see get the same answer.
    if (!viewer->sees(unit) || !office.unitQueries.unitExists(unit))
        return refuse(res, 404, QStringLiteral("no such unit"));
    Json j;
    j.beginArray();
    for (const FieldSummary& f : office.fieldQueries.unitFields(unit)) {
        j.beginObject();
        j.key("id").value(qint64(f.head.id));
        writeFieldHead(j, f.head);
        // Keys without a value are left out rather than written as null.
        if (f.trackFile)
            j.key("track_file").value(*f.trackFile);
        if (f.workedM2) {
            j.key("worked").beginObject();
            writeArea(j, *f.workedM2);
            j.endObject();
        }
        if (!f.boundaries.empty()) {
            j.key("boundaries").beginArray();
            for (const Boundary& b : f.boundaries) {
                j.beginObject();
                j.key("k").value(b.k);
                writeArea(j, b.areaM2);
                j.endObject();
            }
            j.endArray();
        }
        j.endObject();
    }
    j.endArray();
    send(res, j);
}

void field(OfficeServer& server, const httplib::Request& req, httplib::Response& res)
{
    const auto viewer = routeViewer(server, req, res);
    if (!viewer)
        return;
    const qint64 id = std::stoll(req.matches[1]);
    // Looks up the unit that owns the field. It is empty when no such field exists, and the same
    // 404 covers that case.
    const auto unit = server.office().fieldQueries.unitOfField(id);
    if (!unit || !viewer->sees(*unit))
        return refuse(res, 404, QStringLiteral("no such field"));
    // The tolerance text is passed on as it came, and the drawing side parses it and decides the
    // status and reason.
    const FieldAnswer a = server.office().drawings.answer(
        id, req.has_param("tolerance") ? std::optional(req.get_param_value("tolerance")) : std::nullopt);
    if (a.status != 200)
        return refuse(res, a.status, a.reason);
    sendAnswer(req, res, a.json, "application/json; charset=utf-8");
}

void positions(OfficeServer& server, const httplib::Request& req, httplib::Response& res)
{
    const auto viewer = routeViewer(server, req, res);
    if (!viewer)
        return;
    // With no since the value stays 0.
    qint64 since = 0;
    if (req.has_param("since")) {
        const QString text = QString::fromStdString(req.get_param_value("since"));
        bool isNumber = false;
        // A plain number is read as milliseconds first (for example "5000" gives 5000). Only text
        // that is not a number is tried as ISO 8601.
        since = text.toLongLong(&isNumber);
        if (!isNumber) {
            QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
            if (!t.isValid())
                return refuse(res, 400, QStringLiteral("since is neither an ISO 8601 time nor milliseconds since 1970"));
            // A time with neither an offset nor Z is read as UTC, not as the server's local time.
            if (t.timeSpec() == Qt::LocalTime)
                t.setTimeSpec(Qt::UTC);
            since = t.toMSecsSinceEpoch();
        }
    }
    Json j;
    j.beginArray();
    for (const UnitRow& u : server.office().unitQueries.latestPositions(since, viewer->units)) {
        j.beginObject();
        j.key("unit");
        writeUnitRef(j, u.id, u.val, u.num, u.displayName);
        j.key("position");
        writePosition(j, *u.lastReport);
        j.endObject();
    }
    j.endArray();
    send(res, j);
}

void live(OfficeServer& server, const httplib::Request& req, httplib::Response& res)
{
    const auto viewer = routeViewer(server, req, res);
    if (!viewer)
        return;
    Office& office = server.office();
    // The whole live view is built at once from the office's clock and time zone, limited to the
    // viewer's units.
    sendAnswer(req, res,
               liveView(office.unitQueries, office.fieldQueries, office.fieldLocator, office.now(), office.options.timeZone, viewer->units),
               "application/json; charset=utf-8");
}

// The tolerance of a drawing: nothing (every point), "auto" (nullopt in
// the optional), or metres; false when it is none of these.
bool readTolerance(const httplib::Request& req, std::optional<double>& tolerance)
{
    // With no tolerance every point is kept (0). "auto" leaves the optional empty. Otherwise the
    // text must be metres within range: "2.5" passes, while "-1", "1e7" and "abc" fail.
    if (!req.has_param("tolerance")) {
        tolerance = 0.0;
        return true;
    }
    const std::string text = req.get_param_value("tolerance");
    if (text == "auto") {
        tolerance.reset();
        return true;
    }
    bool ok = false;
    const double t = QString::fromStdString(text).toDouble(&ok);
    tolerance = t;
    return ok && t >= 0 && t <= 1e6;
}

void route(OfficeServer& server, const httplib::Request& req, httplib::Response& res)
{
    const auto viewer = routeViewer(server, req, res);
    if (!viewer)
        return;
    Office& office = server.office();
    const auto unit = office.unitQueries.unit(std::stoll(req.matches[1]));
    if (!unit || !viewer->sees(unit->id))
        return refuse(res, 404, QStringLiteral("no such unit"));
    // A day of the farm's calendar: today when none is asked for.
    const QTimeZone& zone = office.options.timeZone;
    // When no date is given, the day is today in the farm's time zone, not in UTC.
    QDate date = QDateTime::fromMSecsSinceEpoch(office.now(), zone).date();
    if (req.has_param("date")) {
        // The pattern requires exactly four, two and two digits. A day in that form that does not
        // exist, such as month 13, still fails to parse, the date stays invalid, and the answer is
        // a 400.
        static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
        const QString text = QString::fromStdString(req.get_param_value("date"));
        date = form.match(text).hasMatch() ? QDate::fromString(text, Qt::ISODate) : QDate();
        if (!date.isValid())
            return refuse(res, 400, QStringLiteral("date is a day as YYYY-MM-DD"));
    }
    std::optional<double> tolerance;
    if (!readTolerance(req, tolerance))
        return refuse(res, 400, QStringLiteral("tolerance is \"auto\" or metres from 0 to 1000000"));
    // The day runs from its start in the zone to the start of the next day. On a daylight-saving
    // change that span is 23 or 25 hours, not 24.
    RouteHead head{unit->id, unit->val, unit->num, date.toString(Qt::ISODate), date.startOfDay(zone).toMSecsSinceEpoch(),
                   date.addDays(1).startOfDay(zone).toMSecsSinceEpoch()};
    sendAnswer(req, res, drawRoute(head, office.unitQueries.route(head.unitId, head.fromMs, head.toMs), tolerance),
               "application/json; charset=utf-8");
}

} // namespace

// The ids in the patterns are limited to 1 to 18 digits, which the handlers rely on when they call
// std::stoll.
void addApiRoutes(OfficeServer& server)
{
    httplib::Server& http = server.http();
    http.Get("/api/units", [&server](const httplib::Request& req, httplib::Response& res) { units(server, req, res); });
    http.Get(R"(/api/units/(\d{1,18})/fields)",
             [&server](const httplib::Request& req, httplib::Response& res) { unitFields(server, req, res); });
    http.Get(R"(/api/fields/(\d{1,18}))", [&server](const httplib::Request& req, httplib::Response& res) { field(server, req, res); });
    http.Get("/api/positions", [&server](const httplib::Request& req, httplib::Response& res) { positions(server, req, res); });
    http.Get("/api/live", [&server](const httplib::Request& req, httplib::Response& res) { live(server, req, res); });
    http.Get(R"(/api/units/(\d{1,18})/route)",
             [&server](const httplib::Request& req, httplib::Response& res) { route(server, req, res); });
}

} // namespace kv::office
