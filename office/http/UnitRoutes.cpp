/*
 * Serves the three paths the units call: a file upload, the record of an uploaded file's work, and
 * a position report. The upload and the report read their multipart bodies inside the handler
 * through the ContentReader, with MultipartIntake counting every byte against a limit. The upload
 * streams its single file part into a FileStore::Incoming, which is committed only after the unit
 * is accepted, the day's quota counted and the document read. A work record, sent as a query, is
 * stored with the geometry read at upload or with the stored file read again. A UnitRefused from
 * the store answers 403.
 */
#include "office/http/UnitRoutes.h"

#include "office/http/OfficeLog.h"
#include "office/protocol/Documents.h"
#include "office/protocol/RtkReport.h"
#include "office/protocol/UploadRecord.h"

#include "common/wire/ReportWire.h"
#include "common/wire/UploadWire.h"

#include <algorithm>
#include <map>

namespace kv::office {
namespace {

void ok(httplib::Response& res) { res.set_content("OK", "text/plain"); }

QString who(const httplib::Request& req) { return QString::fromStdString(req.remote_addr); }

QString reason(const std::exception& e) { return QString::fromUtf8(e.what()); }

// maxText is the points allowed times 64, kept between 64 KiB and the default maxText: 100 points
// give 6400, raised to 65536, and the default 4,000,000 give 256,000,000, cut to the default
// maxText if that is smaller.
DocumentLimits limitsOf(const OfficeOptions& options)
{
    DocumentLimits limits;
    limits.maxPoints = options.maxPoints;
    // No text is longer than the points allowed would need.
    limits.maxText = std::clamp<std::size_t>(options.maxPoints * 64, 64 * 1024, limits.maxText);
    return limits;
}

void refuseNewUnit(const httplib::Request& req, httplib::Response& res, const UnitId& unit, const UnitRefused& e)
{
    officeLog(QStringLiteral("refused unit %1 %2 from %3: %4").arg(unit.val, unit.num, who(req), reason(e)));
    refuse(res, 403, QStringLiteral("too many new units today"));
}

// Reads a multipart body part by part, streaming the parts a caller takes.
// Counts every byte against a limit.
struct MultipartIntake {
    std::uint64_t limit = 0;
    std::uint64_t seen = 0;
    // Only the first refusal is kept, since later ones come from stopping the read.
    int status = 0; // set when the intake itself refuses
    QString reason;

    // Returns false so a callback can return it and stop the reader.
    bool refuse(int s, const QString& why)
    {
        if (!status) {
            status = s;
            reason = why;
        }
        return false;
    }
    // Counts the bytes of every part, the dropped ones too.
    bool count(std::size_t n)
    {
        seen += n;
        return seen <= limit || refuse(413, QStringLiteral("the body is larger than %1 bytes").arg(limit));
    }
};

// The file, streamed to the disk as it comes, read once it is whole and
// kept with what was read from it.
void addFile(OfficeServer& server, const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader)
{
    Office& office = server.office();
    if (!req.is_multipart_form_data())
        return refuse(res, 400, QStringLiteral("expected a multipart/form-data body"));

    FileStore& files = office.store.files();
    MultipartIntake intake;
    // The file's bound plus 1 MiB for the other parts and the multipart framing: 256 MiB + 1 MiB =
    // 257 MiB by default.
    intake.limit = office.options.maxUpload + 1024 * 1024;
    std::unique_ptr<FileStore::Incoming> incoming;
    QString fileName;
    bool inFile = false;
    bool sawFile = false;

    const bool read = reader(
        [&](const httplib::MultipartFormData& part) {
            // A new part's header ends the file part, so later parts are counted but never
            // written.
            inFile = false;
            if (part.name != wire::kFilePart)
                return true; // other parts are read and dropped
            if (sawFile)
                return intake.refuse(400, QStringLiteral("more than one part named %1").arg(QLatin1String(wire::kFilePart)));
            sawFile = true;
            try {
                fileName = uploadedFileName(part.filename);
            } catch (const std::invalid_argument& e) {
                return intake.refuse(400, reason(e));
            }
            // The file goes to a temporary place until it is committed.
            incoming = files.begin();
            inFile = true;
            return true;
        },
        [&](const char* data, std::size_t size) {
            if (!intake.count(size))
                return false;
            if (!inFile)
                return true;
            // Checked before appending: with the default 256 MiB, a piece that would make the file
            // one byte longer than that is refused 413.
            if (incoming->size() + size > office.options.maxUpload)
                return intake.refuse(413, QStringLiteral("the file is larger than %1 bytes").arg(office.options.maxUpload));
            return incoming->append(data, size) || intake.refuse(500, QStringLiteral("cannot write the file"));
        });
    // Any failure discards what was written; the intake's own reason goes first, then a malformed
    // body, then a missing file part.
    if (!read || intake.status || !sawFile) {
        files.discard(std::move(incoming));
        if (intake.status)
            return refuse(res, intake.status, intake.reason);
        if (!read)
            return refuse(res, 400, QStringLiteral("malformed multipart body"));
        return refuse(res, 400, QStringLiteral("no file part named %1").arg(QLatin1String(wire::kFilePart)));
    }
    // The file name tells the unit; a file from a unit that is not accepted is thrown away.
    if (!office.units.acceptsFileName(fileName)) {
        files.discard(std::move(incoming));
        officeLog(QStringLiteral("refused file %1 from %2: not from an accepted unit").arg(fileName, who(req)));
        return refuse(res, 403, QStringLiteral("the file is not from an accepted unit"));
    }
    // Flushed so that the whole file is on the disk before it is counted and read.
    if (!incoming->flush())
        return refuse(res, 500, QStringLiteral("cannot write the file"));
    // Counted before it is read: a unit's day of uploads is bounded however
    // much of it is refused.
    const UnitId unit = unitOfFileName(fileName).value_or(UnitId{});
    if (!office.store.countUpload(unit, std::int64_t(incoming->size()), std::int64_t(office.options.uploadQuota))) {
        files.discard(std::move(incoming));
        officeLog(QStringLiteral("refused file %1 from %2: over the day's upload quota").arg(fileName, who(req)));
        const qint64 day = 24 * 3600;
        // Seconds to the next UTC midnight: at 23:00 UTC, 86400 - 82800 = 3600.
        res.set_header("Retry-After", std::to_string(day - (nowMs() / 1000) % day));
        return refuse(res, 429, QStringLiteral("the unit's uploads of today passed %1 bytes").arg(office.options.uploadQuota));
    }
    Document document;
    try {
        // A document that does not read, or passes the limits, answers 422.
        document = readDocument(incoming->tempPath(), *wire::documentKindOfName(fileName), limitsOf(office.options));
    } catch (const DocumentError& e) {
        return refuse(res, 422, reason(e));
    }
    // Commit gives the stored file's name, kept with its size and what was read from it.
    const QString blob = files.commit(*incoming);
    office.store.saveReceived(fileName, blob, std::int64_t(incoming->size()), document);
    ok(res);
}

// The record of a file: every value checked, then stored with the geometry
// read when the file came, in one transaction.
void addWork(OfficeServer& server, const httplib::Request& req, httplib::Response& res)
{
    Office& office = server.office();
    FileRecord r;
    try {
        // The record's values come from the target's query string.
        const wire::WorkQuery q = wire::readWorkQuery(wire::queryOf(QByteArrayView(req.target.data(), qsizetype(req.target.size()))));
        const UnitId unit = recordUnit(q);
        // The unit is checked before the rest of the record is read.
        if (!office.units.accepts(unit.val, unit.num)) {
            officeLog(QStringLiteral("refused record of unit %1 %2 from %3: not an accepted unit").arg(unit.val, unit.num, who(req)));
            return refuse(res, 403, QStringLiteral("not an accepted unit"));
        }
        // Dates are read as the farm's local time.
        r = readFileRecord(q, office.options.timeZone);
    } catch (const std::invalid_argument& e) {
        return refuse(res, 400, reason(e));
    }

    std::optional<std::int64_t> field;
    try {
        // recordReceived gives the field when the geometry read at upload is still kept, and
        // nothing otherwise.
        field = office.store.recordReceived(r);
        if (!field) {
            // Its geometry went with an earlier record of the same file, or the
            // file came before this server kept it: read from the file (outside
            // the transaction, which only writes what was read).
            const auto bytes = office.store.received(r.file);
            // No stored upload of that name answers 404.
            if (!bytes)
                return refuse(res, 404, QStringLiteral("no file of that name was uploaded: ") + r.file);
            const Document d = readDocument(office.store.files().path(bytes->blob), wire::documentKindOf(r.kind), limitsOf(office.options));
            // The track goes with the placemarks only for a track document.
            field = office.store.recordFile(r, *bytes, d.placemarks, d.kind == DocumentKind::Track ? &d.track : nullptr);
        }
    } catch (const DocumentError& e) {
        return refuse(res, 422, reason(e));
    } catch (const UnitRefused& e) {
        return refuseNewUnit(req, res, r.unit, e);
    }
    // The field's drawing is marked changed so it is drawn again with this work.
    office.drawings.changed(*field);
    ok(res);
}

void addRtk(OfficeServer& server, const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader)
{
    Office& office = server.office();
    if (!req.is_multipart_form_data())
        return refuse(res, 400, QStringLiteral("expected a multipart/form-data body"));
    MultipartIntake intake;
    // A report is small: 64 KiB at most for the whole body.
    intake.limit = kSmallBodyLimit;
    std::map<std::string, QByteArray> parts;
    QByteArray* current = nullptr;
    const bool read = reader(
        [&](const httplib::MultipartFormData& part) {
            // Each part is kept by name; a repeated name starts over, so its last part wins.
            current = &parts[part.name];
            current->clear();
            return true;
        },
        [&](const char* data, std::size_t size) {
            if (!intake.count(size))
                return false;
            // Until a part's header has come there is nothing to append to; the bytes are still
            // counted.
            if (current)
                current->append(data, qsizetype(size));
            return true;
        });
    // The intake's own reason comes before a malformed body.
    if (intake.status)
        return refuse(res, intake.status, intake.reason);
    if (!read)
        return refuse(res, 400, QStringLiteral("malformed multipart body"));
    PositionRecord report;
    try {
        report = readRtkReport(wire::readReportParts(parts));
    } catch (const std::invalid_argument& e) {
        return refuse(res, 400, reason(e));
    }
    // The unit is in the body, so it can only be checked after the parts are read.
    if (!office.units.accepts(report.unit.val, report.unit.num)) {
        officeLog(QStringLiteral("refused report of unit %1 %2 from %3: not an accepted unit")
                      .arg(report.unit.val, report.unit.num, who(req)));
        return refuse(res, 403, QStringLiteral("not an accepted unit"));
    }
    try {
        office.store.savePosition(report);
    } catch (const UnitRefused& e) {
        return refuseNewUnit(req, res, report.unit, e);
    }
    ok(res);
}

} // namespace

void addUnitRoutes(OfficeServer& server)
{
    // The POST routes take a ContentReader, so their bodies are read by the handler as they come
    // rather than whole beforehand; the work record is a GET whose data is its query.
    httplib::Server& http = server.http();
    http.Post(wire::kAddFilePath, [&server](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
        addFile(server, req, res, reader);
    });
    http.Get(wire::kAddWorkPath, [&server](const httplib::Request& req, httplib::Response& res) { addWork(server, req, res); });
    http.Post(wire::kAddRtkPath, [&server](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
        addRtk(server, req, res, reader);
    });
}

} // namespace kv::office
