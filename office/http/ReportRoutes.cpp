/*
 * Serves the manager's reports, exports and names. Each handler gets its viewer first
 * (routeViewer, or routeChanger for a rename) and returns at once when there is none, then reads
 * its parameters: one that does not read answers 400, and a unit or field the viewer does not see
 * answers 404. askedReport is shared by the report and the period export; it reads the period and
 * the unit and narrows the report to the units the viewer sees. A rename writes through
 * DisplayNames and then marks the changed fields' drawings.
 */
#include "office/http/ReportRoutes.h"

#include "office/exports/FieldExport.h"
#include "office/exports/ReportCsv.h"
#include "office/exports/ReportJson.h"
#include "office/exports/WorkReport.h"
#include "office/http/Access.h"
#include "office/http/Answer.h"
#include "office/store/DisplayNames.h"

namespace kv::office {
namespace {

// The longest name a manager gives, characters.
constexpr qsizetype kMaxNameLength = 80;

// An absent parameter gives an empty QString, so readPeriod gets a missing from or to as an empty
// one.
QString param(const httplib::Request& req, const char* key)
{
    return req.has_param(key) ? QString::fromStdString(req.get_param_value(key)) : QString();
}

// from, to and unit of the request; throws std::invalid_argument.
std::pair<ReportPeriod, std::optional<std::int64_t>> periodOf(const Office& office, const httplib::Request& req)
{
    const ReportPeriod period = readPeriod(param(req, "from"), param(req, "to"), office.options.timeZone);
    std::optional<std::int64_t> unit;
    if (req.has_param("unit")) {
        bool ok = false;
        // Anything but a whole number of 1 or more is refused: "0", "-3", "7a" and a number past
        // 64 bits all throw, while "7" gives 7.
        unit = param(req, "unit").toLongLong(&ok);
        if (!ok || *unit < 1)
            throw std::invalid_argument("unit is not a unit's id");
    }
    return {period, unit};
}

// The attachment header makes a browser save the bytes under fileName instead of showing them.
void download(httplib::Response& res, const QByteArray& bytes, const std::string& mime, const QString& fileName)
{
    // The names are made of numbers and dates only.
    res.set_header("Content-Disposition", "attachment; filename=\"" + fileName.toStdString() + "\"");
    res.set_content(bytes.toStdString(), mime);
}

QString periodStem(const ReportPeriod& p)
{
    // Names a file by its period's days in ISO form, "work-YYYY-MM-DD_YYYY-MM-DD", so the same
    // period always gives the same name.
    return QStringLiteral("work-%1_%2").arg(p.from.toString(Qt::ISODate), p.to.toString(Qt::ISODate));
}

// The report a request asks for (from, to, unit) of the units the viewer
// sees: a period that does not read answers 400, a unit asked for that the
// viewer does not see 404 (nothing when answered).
std::optional<WorkReport> askedReport(Office& office, const Viewer& viewer, const httplib::Request& req, httplib::Response& res)
{
    std::pair<ReportPeriod, std::optional<std::int64_t>> asked;
    try {
        // periodOf throws for a bad period or unit, and its message becomes the 400's reason.
        asked = periodOf(office, req);
    } catch (const std::invalid_argument& e) {
        refuse(res, 400, QString::fromUtf8(e.what()));
        return std::nullopt;
    }
    const auto& [period, unit] = asked;
    // A unit the viewer does not see is refused before anything is read.
    if (unit && !viewer.sees(*unit)) {
        refuse(res, 404, QStringLiteral("no such unit"));
        return std::nullopt;
    }
    // The report is read for every unit, or for the one asked, before it is narrowed.
    WorkReport r = readReport(office.fieldQueries, period, unit);
    // A viewer of all units takes it as read.
    if (viewer.units.all)
        return r;
    // Otherwise only the fields of the units the viewer sees are gathered, and assembleReport
    // builds the report again from them alone, so nothing of another unit is left in it.
    std::vector<FieldWork> fields;
    for (const UnitWork& u : r.units)
        if (viewer.sees(u.id))
            fields.insert(fields.end(), u.fields.begin(), u.fields.end());
    return assembleReport(period, std::move(fields));
}

void report(OfficeServer& server, const httplib::Request& req, httplib::Response& res, bool csv)
{
    const auto viewer = routeViewer(server, req, res);
    if (!viewer)
        return;
    Office& office = server.office();
    const auto seen = askedReport(office, *viewer, req, res);
    if (!seen)
        return;
    const WorkReport& r = *seen;
    // csv answers an attachment named after the period; otherwise the JSON goes through
    // sendAnswer.
    if (csv)
        return download(res, reportCsv(r), "text/csv; charset=utf-8", periodStem(r.period) + QStringLiteral(".csv"));
    sendAnswer(req, res, reportJson(r), "application/json; charset=utf-8");
}

ExportField exportField(Office& office, const FieldInfo& info)
{
    // documents starts empty and takes each stored file of the field with its path in the file
    // store.
    ExportField f{info, office.fieldQueries.shapes(info.head.id), {}};
    for (const FieldFile& file : office.fieldQueries.files(info.head.id))
        f.documents.push_back({file, office.store.files().path(file.blob)});
    return f;
}

std::optional<ExportFormat> formatOf(const httplib::Request& req, httplib::Response& res)
{
    // An absent format reads as an empty string, which exportFormatOf gives nothing for, so it
    // answers 400 like an unknown one.
    const auto format = exportFormatOf(req.get_param_value("format"));
    if (!format)
        refuse(res, 400, QStringLiteral("format is kml, geojson, shp or isoxml"));
    return format;
}

void send(httplib::Response& res, const ExportFile& file) { download(res, file.bytes, file.mime, file.fileName); }

void fieldExport(OfficeServer& server, const httplib::Request& req, httplib::Response& res)
{
    const auto viewer = routeViewer(server, req, res);
    if (!viewer)
        return;
    Office& office = server.office();
    const auto format = formatOf(req, res);
    if (!format)
        return;
    // The route's \d{1,18} keeps the id within std::stoll: eighteen nines is below the largest
    // 64-bit value, about 9.2e18.
    const auto info = office.fieldQueries.field(std::stoll(req.matches[1]));
    // A missing field and one of an unseen unit both answer 404, so the answer does not tell them
    // apart.
    if (!info || !viewer->sees(info->unitId))
        return refuse(res, 404, QStringLiteral("no such field"));
    // One field makes a one-entry export named "field-<id>", e.g. field-42.
    send(res, exportFields(*format, {exportField(office, *info)}, QStringLiteral("field-%1").arg(info->head.id),
                           office.options.timeZone));
}

void periodExport(OfficeServer& server, const httplib::Request& req, httplib::Response& res)
{
    const auto viewer = routeViewer(server, req, res);
    if (!viewer)
        return;
    Office& office = server.office();
    const auto format = formatOf(req, res);
    if (!format)
        return;
    const auto seen = askedReport(office, *viewer, req, res);
    if (!seen)
        return;
    const WorkReport& r = *seen;
    // Every field of every unit left in the narrowed report goes into one file named by the
    // period.
    std::vector<ExportField> fields;
    for (const UnitWork& u : r.units)
        for (const FieldWork& f : u.fields)
            fields.push_back(exportField(office, f.field));
    send(res, exportFields(*format, fields, periodStem(r.period), office.options.timeZone));
}

// The manager's name from the form: trimmed, one line, not too long;
// empty takes the name away. Throws std::invalid_argument.
std::optional<QString> nameOf(const httplib::Request& req)
{
    // A missing name is refused, while an empty one takes the name away.
    if (!req.has_param("name"))
        throw std::invalid_argument("no name");
    const QString name = QString::fromStdString(req.get_param_value("name")).trimmed();
    // The length is counted after trimming, in QString units, so a character outside the Basic
    // Multilingual Plane counts as two.
    if (name.size() > kMaxNameLength)
        throw std::invalid_argument("a name has at most " + std::to_string(kMaxNameLength) + " characters");
    // Control characters (a tab or a line break), format characters and U+FFFD, which Qt puts in
    // for bytes that are not UTF-8, are all refused.
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format || c == QChar::ReplacementCharacter)
            throw std::invalid_argument("a name is one line of text");
    // nullopt is what setUnit and setField are given to take the name away.
    return name.isEmpty() ? std::nullopt : std::optional(name);
}

void rename(OfficeServer& server, const httplib::Request& req, httplib::Response& res, bool unit)
{
    // routeChanger, not routeViewer: renaming needs a viewer that may change things.
    const auto viewer = routeChanger(server, req, res);
    if (!viewer)
        return;
    Office& office = server.office();
    std::optional<QString> name;
    try {
        name = nameOf(req);
    } catch (const std::invalid_argument& e) {
        return refuse(res, 400, QString::fromUtf8(e.what()));
    }
    const std::int64_t id = std::stoll(req.matches[1]);
    // A unit's id is its own owner; a field's owner comes from unitOfField, which gives nothing
    // for a field that is not stored.
    const auto owner = unit ? std::optional(id) : office.fieldQueries.unitOfField(id);
    if (!owner || !viewer->sees(*owner))
        return refuse(res, 404, unit ? QStringLiteral("no such unit") : QStringLiteral("no such field"));
    DisplayNames names(office.store.database());
    // A false from the setter answers 404 as well.
    if (!(unit ? names.setUnit(id, name) : names.setField(id, name)))
        return refuse(res, 404, unit ? QStringLiteral("no such unit") : QStringLiteral("no such field"));
    // The fields' drawings carry the names.
    if (unit)
        for (const FieldSummary& f : office.fieldQueries.unitFields(id))
            office.drawings.changed(f.head.id);
    else
        office.drawings.changed(id);
    // 204: done, with no body.
    res.status = 204;
}

} // namespace

void addReportRoutes(OfficeServer& server)
{
    httplib::Server& http = server.http();
    // report and report.csv share report(), which differs only in csv; the two name routes share
    // rename(), which differs only in unit.
    http.Get("/api/report", [&server](const httplib::Request& req, httplib::Response& res) { report(server, req, res, false); });
    http.Get("/api/report.csv", [&server](const httplib::Request& req, httplib::Response& res) { report(server, req, res, true); });
    http.Get(R"(/api/fields/(\d{1,18})/export)",
             [&server](const httplib::Request& req, httplib::Response& res) { fieldExport(server, req, res); });
    http.Get("/api/export", [&server](const httplib::Request& req, httplib::Response& res) { periodExport(server, req, res); });
    http.Post(R"(/api/units/(\d{1,18})/name)",
              [&server](const httplib::Request& req, httplib::Response& res) { rename(server, req, res, true); });
    http.Post(R"(/api/fields/(\d{1,18})/name)",
              [&server](const httplib::Request& req, httplib::Response& res) { rename(server, req, res, false); });
}

} // namespace kv::office
