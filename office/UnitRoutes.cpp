/*
 * Serves the three endpoints a unit posts to: trek_addFile streams a multipart upload into the
 * FileStore, checks it and records its blob under the file name. trek_addWork then takes that name
 * with the field's details as query parameters, reads the geometry from the stored blob, records
 * the field and tells drawings it changed. It answers 404 unless addFile ran first for that name.
 * trek_addRtk gathers a small multipart position report, parses it and saves it. Every refusal
 * goes through refuse with a status and reason, and refusals from unaccepted units are also
 * logged.
 */
#include "UnitRoutes.h"

#include "OfficeLog.h"
#include "RtkReport.h"

#include <QStringDecoder>

#include <cmath>
#include <map>

namespace kv::office {
namespace {

void ok(httplib::Response& res) { res.set_content("OK", "text/plain"); }

// The text of bytes that must be UTF-8.
std::optional<QString> utf8(const std::string& bytes)
{
    // Stateless decoding with an error check: any invalid UTF-8 sequence makes the whole value
    // rejected rather than replaced.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// A file name as a unit gives it: no folder, no control character.
bool plainFileName(const QString& name)
{
    // Besides empty and over-long names, "." and ".." are refused because they name folders.
    if (name.isEmpty() || name.size() > 255 || name == u"." || name == u"..")
        return false;
    for (const QChar c : name)
        if (c < QChar(0x20) || c == u'/' || c == u'\\' || c == QChar(0x7F))
            return false;
    return true;
}

QString who(const httplib::Request& req) { return QString::fromStdString(req.remote_addr); }

// Reads a multipart body part by part, streaming the parts a caller takes.
// Counts every byte against a limit.
struct MultipartIntake {
    std::uint64_t limit = 0;
    std::uint64_t seen = 0;
    int status = 0; // set when the intake itself refuses
    QString reason;

    // Keeps the first refusal only, so a later failure cannot overwrite the cause. It returns
    // false so a reader callback can end the read in one expression.
    bool refuse(int s, const QString& why)
    {
        if (!status) {
            status = s;
            reason = why;
        }
        return false;
    }
    bool count(std::size_t n)
    {
        seen += n;
        // The count covers the content of every part together. Example: with a limit of 1000,
        // parts of 600 and 500 bytes give 1100 and a 413.
        return seen <= limit || refuse(413, QStringLiteral("the body is larger than %1 bytes").arg(limit));
    }
};

void addFile(OfficeServer& server, const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader)
{
    Office& office = server.office();
    if (!req.is_multipart_form_data())
        return refuse(res, 400, QStringLiteral("expected a multipart/form-data body"));

    FileStore& files = office.store.files();
    MultipartIntake intake;
    // The whole body may exceed the file limit by 1 MiB to leave room for the other parts. The
    // file part itself is held to maxUpload below.
    intake.limit = office.options.maxUpload + 1024 * 1024;
    std::unique_ptr<FileStore::Incoming> incoming;
    QString fileName;
    bool inFile = false;
    bool sawFile = false;

    const bool read = reader(
        [&](const httplib::MultipartFormData& part) {
            // Each new part header ends the file part, so content of later parts is counted but
            // not appended to the file.
            inFile = false;
            if (part.name != "myfile")
                return true; // other parts are read and dropped
            if (sawFile)
                return intake.refuse(400, QStringLiteral("more than one part named myfile"));
            sawFile = true;
            const auto name = utf8(part.filename);
            if (!name || !plainFileName(*name))
                return intake.refuse(400, QStringLiteral("the file name is not a plain UTF-8 file name"));
            if (!kindOfName(*name))
                return intake.refuse(400, QStringLiteral("the file is neither a track (.txt) nor a KML document (.kml)"));
            fileName = *name;
            incoming = files.begin();
            inFile = true;
            return true;
        },
        [&](const char* data, std::size_t size) {
            // Counting comes first so bytes of dropped parts also count against the body limit.
            if (!intake.count(size))
                return false;
            if (!inFile)
                return true;
            // Checked before appending, so the stored file never passes maxUpload. Example: with a
            // limit of 100, 90 stored bytes and a 20-byte chunk give a 413.
            if (incoming->size() + size > office.options.maxUpload)
                return intake.refuse(413, QStringLiteral("the file is larger than %1 bytes").arg(office.options.maxUpload));
            return incoming->append(data, size) || intake.refuse(500, QStringLiteral("cannot write the file"));
        });
    // An intake refusal also makes the reader fail, so its own status is reported before the
    // generic "malformed" answer.
    if (!read || intake.status || !sawFile) {
        files.discard(std::move(incoming));
        if (intake.status)
            return refuse(res, intake.status, intake.reason);
        if (!read)
            return refuse(res, 400, QStringLiteral("malformed multipart body"));
        return refuse(res, 400, QStringLiteral("no file part named myfile"));
    }
    // The accepted-unit check needs the file name, which is known only after the body has been
    // read.
    if (!office.units.acceptsFileName(fileName)) {
        files.discard(std::move(incoming));
        officeLog(QStringLiteral("refused file %1 from %2: not from an accepted unit").arg(fileName, who(req)));
        return refuse(res, 403, QStringLiteral("the file is not from an accepted unit"));
    }
    // Flushed before checkDocument so the check reads every byte written to the temporary path.
    if (!incoming->flush())
        return refuse(res, 500, QStringLiteral("cannot write the file"));
    try {
        checkDocument(incoming->tempPath(), *kindOfName(fileName));
    } catch (const DocumentError& e) {
        return refuse(res, 422, QString::fromUtf8(e.what()));
    }
    // Committed only after the document check passes. The blob name is then stored under the file
    // name, replacing any earlier upload of that name.
    const QString blob = files.commit(*incoming);
    office.store.saveReceived(fileName, blob, std::int64_t(incoming->size()));
    ok(res);
}

// The record of a file: validates every value, reads the file's geometry
// and stores it all in one transaction.
void addWork(OfficeServer& server, const httplib::Request& req, httplib::Response& res)
{
    Office& office = server.office();
    static const char* const kKeys[] = {"file", "type", "fileType", "name", "val", "num", "date_begin", "date_end", "area"};
    std::map<std::string, QString> v;
    // All nine parameters must be present and UTF-8. The first one missing or undecodable is named
    // in the 400.
    for (const char* key : kKeys) {
        if (!req.has_param(key))
            return refuse(res, 400, QStringLiteral("missing field: %1").arg(QLatin1String(key)));
        const auto text = utf8(req.get_param_value(key));
        if (!text)
            return refuse(res, 400, QStringLiteral("%1 is not UTF-8").arg(QLatin1String(key)));
        v[key] = *text;
    }
    FileRecord r;
    r.unit = {v["val"], v["num"]};
    r.file = v["file"];
    r.name = v["name"];
    r.dateBegin = v["date_begin"];
    r.dateEnd = v["date_end"];
    r.areaText = v["area"];
    if (r.unit.val.isEmpty() || r.unit.num.isEmpty())
        return refuse(res, 400, QStringLiteral("empty val or num"));
    if (!office.units.accepts(r.unit.val, r.unit.num)) {
        officeLog(QStringLiteral("refused record of unit %1 %2 from %3: not an accepted unit").arg(r.unit.val, r.unit.num, who(req)));
        return refuse(res, 403, QStringLiteral("not an accepted unit"));
    }
    bool okType = false;
    r.type = v["type"].toInt(&okType);
    if (!okType || r.type < -1 || r.type > 1)
        return refuse(res, 400, QStringLiteral("type is not -1, 0 or 1"));
    const QString fileType = v["fileType"];
    const auto kind = kindOfName(r.file);
    const bool track = r.type == -1;
    // A track (-1) must say TXT and have a track name. Strips (0) and measurements (1) must say
    // KML and have a KML name.
    if (fileType != (track ? u"TXT" : u"KML") || kind != (track ? DocumentKind::Track : DocumentKind::Kml))
        return refuse(res, 400, QStringLiteral("type, fileType and the file name do not agree"));
    bool okArea = false;
    // A comma decimal is accepted: "12,5" reads as 12.5. Negative, infinite and non-numeric areas
    // are refused.
    r.areaM2 = QString(r.areaText).replace(u',', u'.').toDouble(&okArea);
    if (!okArea || !std::isfinite(r.areaM2) || r.areaM2 < 0)
        return refuse(res, 400, QStringLiteral("area is not a number of square metres"));

    // val_num_n_NAME.txt, val_num_n_NAME.kml, val_num_n_NAME_k.kml
    const QString prefix = r.unit.val + u'_' + r.unit.num + u'_';
    if (!r.file.startsWith(prefix))
        return refuse(res, 400, QStringLiteral("the file name does not begin with val_num_"));
    const QString rest = r.file.mid(prefix.size());
    const qsizetype underscore = rest.indexOf(u'_');
    bool okNumber = false;
    // Example: val "A", num "7" and file "A_7_12_North.kml" leave "12_North.kml", so the number is
    // 12. With no underscore, or one at the start of the rest, the number is refused.
    r.number = underscore > 0 ? rest.left(underscore).toInt(&okNumber) : 0;
    if (!okNumber || r.number < 0)
        return refuse(res, 400, QStringLiteral("the file name carries no field number"));
    if (r.type == 1) {
        // Drops the four-character extension; the measurement number follows the last underscore.
        // Example: "A_7_12_North_3.kml" gives k = 3. The last underscore must not lie before the
        // one after the field number.
        const QString stem = r.file.left(r.file.size() - 4);
        bool okK = false;
        r.k = stem.mid(stem.lastIndexOf(u'_') + 1).toInt(&okK);
        if (!okK || r.k < 1 || stem.lastIndexOf(u'_') < prefix.size() + underscore)
            return refuse(res, 400, QStringLiteral("the file name carries no measurement number"));
    }

    // The bytes must already be recorded by trek_addFile under exactly this name.
    const auto bytes = office.store.received(r.file);
    if (!bytes)
        return refuse(res, 404, QStringLiteral("no file of that name was uploaded: ") + r.file);
    const QString path = office.store.files().path(bytes->blob);
    try {
        std::int64_t field = 0;
        if (track) {
            const TrackPoints points = readTrack(path);
            field = office.store.recordFile(r, *bytes, {}, &points);
        } else {
            field = office.store.recordFile(r, *bytes, readKml(path), nullptr);
        }
        // Moves the field's drawing generation on so cached drawings stop matching, and schedules
        // a redraw.
        office.drawings.changed(field);
    } catch (const DocumentError& e) {
        // A file that cannot be read as its kind gives 422. Other exceptions are not caught here.
        return refuse(res, 422, QString::fromUtf8(e.what()));
    }
    ok(res);
}

void addRtk(OfficeServer& server, const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader)
{
    Office& office = server.office();
    if (!req.is_multipart_form_data())
        return refuse(res, 400, QStringLiteral("expected a multipart/form-data body"));
    MultipartIntake intake;
    intake.limit = kSmallBodyLimit;
    std::map<std::string, QByteArray> parts;
    QByteArray* current = nullptr;
    const bool read = reader(
        [&](const httplib::MultipartFormData& part) {
            // Each part header points current at its own entry and clears it, so a part name sent
            // twice keeps only its last content.
            current = &parts[part.name];
            current->clear();
            return true;
        },
        [&](const char* data, std::size_t size) {
            if (!intake.count(size))
                return false;
            if (current)
                current->append(data, qsizetype(size));
            return true;
        });
    // The intake's own refusal is checked first, because it is also what makes read false.
    if (intake.status)
        return refuse(res, intake.status, intake.reason);
    if (!read)
        return refuse(res, 400, QStringLiteral("malformed multipart body"));
    PositionRecord report;
    try {
        report = readRtkReport(parts);
    } catch (const std::invalid_argument& e) {
        return refuse(res, 400, QString::fromUtf8(e.what()));
    }
    // Acceptance is checked after parsing because val and num come from the report's parts.
    if (!office.units.accepts(report.unit.val, report.unit.num)) {
        officeLog(QStringLiteral("refused report of unit %1 %2 from %3: not an accepted unit")
                      .arg(report.unit.val, report.unit.num, who(req)));
        return refuse(res, 403, QStringLiteral("not an accepted unit"));
    }
    office.store.savePosition(report);
    ok(res);
}

} // namespace

void addUnitRoutes(OfficeServer& server)
{
    httplib::Server& http = server.http();
    // The POST routes take a ContentReader so bodies are streamed through the intake instead of
    // being buffered whole. The handlers capture server by reference, so it must outlive the HTTP
    // server.
    http.Post("/trek_addFile.php", [&server](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
        addFile(server, req, res, reader);
    });
    http.Get("/trek_addWork.php", [&server](const httplib::Request& req, httplib::Response& res) { addWork(server, req, res); });
    http.Post("/trek_addRtk.php", [&server](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
        addRtk(server, req, res, reader);
    });
}

} // namespace kv::office
