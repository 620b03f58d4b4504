/*
 * Reads fields, their files and their geometry for the API and the drawings, each method with one
 * SELECT on the calling thread's connection. The column aliases in kHeadColumns and kInfoColumns
 * are what HeadReader and readInfo look up. Each query resolves its column positions once and
 * reuses them for every row. Packed blobs are turned back into points, speeds and times through
 * the unpack helpers, and rows that hold several rings are split into one result per ring.
 */
#include "office/store/FieldQueries.h"

#include "office/store/Columns.h"
#include "office/store/Packed.h"

#include "common/wire/UploadWire.h"

namespace kv::office {
namespace {

// The head columns (fields f) as HeadReader reads them.
const char* const kHeadColumns = "f.id AS field_id, f.number AS number, f.name AS name, f.date_begin AS date_begin,"
                                 " f.date_end AS date_end, f.uploaded AS uploaded, f.display_name AS display_name,"
                                 " f.began_at AS began_at, f.ended_at AS ended_at";
// A field with its unit (fields f, units u), as readInfo reads it; the
// worked area is the strips' (kind 0).
const char* const kInfoColumns = "u.id AS unit_id, u.val AS val, u.num AS num, u.display_name AS unit_display_name,"
                                 " (SELECT ff.area_m2 FROM field_files ff WHERE ff.field_id = f.id AND ff.kind = 0) AS worked_m2";

// Maps SQL NULL to nullopt, so a missing value stays distinct from an empty string or zero.
std::optional<QString> optionalText(const QVariant& v) { return v.isNull() ? std::nullopt : std::optional(v.toString()); }
std::optional<std::int64_t> optionalMs(const QVariant& v)
{
    return v.isNull() ? std::nullopt : std::optional<std::int64_t>(v.toLongLong());
}

// Looks up the positions of the head columns once per query, so each row is read by index rather
// than by name.
class HeadReader {
public:
    explicit HeadReader(const Columns& c)
        : id_(c("field_id")), number_(c("number")), name_(c("name")), begin_(c("date_begin")), end_(c("date_end")),
          uploaded_(c("uploaded")), displayName_(c("display_name")), beganAt_(c("began_at")), endedAt_(c("ended_at"))
    {
    }
    FieldHead operator()(const QSqlQuery& q) const
    {
        // The initialiser order follows the members of FieldHead, so a new head column must be
        // added in the same position here and in kHeadColumns.
        return {q.value(id_).toLongLong(),         q.value(number_).toInt(),   q.value(name_).toString(),
                q.value(begin_).toString(),        q.value(end_).toString(),   q.value(uploaded_).toLongLong(),
                optionalText(q.value(displayName_)), optionalMs(q.value(beganAt_)), optionalMs(q.value(endedAt_))};
    }

private:
    int id_, number_, name_, begin_, end_, uploaded_, displayName_, beganAt_, endedAt_;
};

// Reads the columns of kInfoColumns by name on each call; the query must select both column lists.
FieldInfo readInfo(const QSqlQuery& q, const Columns& c, const HeadReader& head)
{
    FieldInfo f;
    f.head = head(q);
    f.unitId = q.value(c("unit_id")).toLongLong();
    f.val = q.value(c("val")).toString();
    f.num = q.value(c("num")).toString();
    f.unitDisplayName = optionalText(q.value(c("unit_display_name")));
    // The subquery gives NULL when the field has no strips file; workedM2 then stays unset.
    if (const QVariant worked = q.value(c("worked_m2")); !worked.isNull())
        f.workedM2 = worked.toDouble();
    return f;
}

} // namespace

FieldQueries::FieldQueries(Database& db)
    : db_(db)
{
}

std::vector<FieldSummary> FieldQueries::unitFields(std::int64_t unitId)
{
    QSqlDatabase db = db_.connection();
    // The LEFT JOIN gives one row per file, or a single row with NULL file columns for a field
    // without files. Ordering by f.id keeps each field's rows together.
    QSqlQuery q = exec(db,
                       QStringLiteral("SELECT %1, ff.kind AS kind, ff.k AS k, ff.area_m2 AS area_m2, ff.file_name AS file_name"
                                      " FROM fields f LEFT JOIN field_files ff ON ff.field_id = f.id"
                                      " WHERE f.unit_id = ? ORDER BY f.id, ff.kind, ff.k")
                           .arg(QLatin1String(kHeadColumns)),
                       {qint64(unitId)});
    const Columns c(q);
    const HeadReader head(c);
    const int kind = c("kind"), k = c("k"), area = c("area_m2"), fileName = c("file_name");
    std::vector<FieldSummary> out;
    while (q.next()) {
        const FieldHead h = head(q);
        // A new summary is started only when the id changes. For example, a field with a track and
        // two boundaries comes as three rows and makes one summary.
        if (out.empty() || out.back().head.id != h.id)
            out.push_back({h, {}, {}, {}});
        FieldSummary& f = out.back();
        if (q.value(kind).isNull())
            continue; // a field without files
        // A kind that fileKindOf does not know is treated as a measurement, so it is listed as a
        // boundary.
        switch (wire::fileKindOf(q.value(kind).toInt()).value_or(wire::FileKind::Measurement)) {
        case wire::FileKind::Track:
            f.trackFile = q.value(fileName).toString();
            break;
        case wire::FileKind::Strips:
            f.workedM2 = q.value(area).toDouble();
            break;
        case wire::FileKind::Measurement:
            f.boundaries.push_back({q.value(k).toInt(), q.value(area).toDouble()});
            break;
        }
    }
    return out;
}

std::optional<FieldInfo> FieldQueries::field(std::int64_t id)
{
    QSqlDatabase db = db_.connection();
    QSqlQuery q = exec(db,
                       QStringLiteral("SELECT %1, %2 FROM fields f JOIN units u ON u.id = f.unit_id WHERE f.id = ?")
                           .arg(QLatin1String(kHeadColumns), QLatin1String(kInfoColumns)),
                       {qint64(id)});
    // No row means no field with this id, or a field whose unit row is missing, because of the
    // inner join.
    if (!q.next())
        return std::nullopt;
    const Columns c(q);
    return readInfo(q, c, HeadReader(c));
}

std::vector<FieldInfo> FieldQueries::workedIn(std::int64_t fromMs, std::int64_t toMs, std::optional<std::int64_t> unitId)
{
    QSqlDatabase db = db_.connection();
    // The values are bound in order: toMs, fromMs, toMs, fromMs, the unit flag, then the unit id.
    // Both tests are half-open overlaps. With fromMs 1000 and toMs 2000, a track timed 1500 to
    // 2500 passes (1500 < 2000 and 2500 >= 1000). A field with no track times falls back to
    // began_at through ended_at, or to began_at alone. A flag of 0 disables the unit filter.
    QSqlQuery q = exec(db,
                       QStringLiteral("SELECT %1, %2 FROM fields f JOIN units u ON u.id = f.unit_id"
                                      " LEFT JOIN shapes s ON s.field_id = f.id AND s.shape = 'track'"
                                      " WHERE ((s.first_time IS NOT NULL AND s.first_time < ? AND s.last_time >= ?)"
                                      " OR (s.first_time IS NULL AND f.began_at IS NOT NULL AND f.began_at < ?"
                                      " AND COALESCE(f.ended_at, f.began_at) >= ?)) AND (? = 0 OR f.unit_id = ?)"
                                      " ORDER BY u.id, f.began_at, f.id")
                           .arg(QLatin1String(kHeadColumns), QLatin1String(kInfoColumns)),
                       {qint64(toMs), qint64(fromMs), qint64(toMs), qint64(fromMs), unitId ? 1 : 0, qint64(unitId.value_or(0))});
    const Columns c(q);
    const HeadReader head(c);
    std::vector<FieldInfo> out;
    while (q.next())
        out.push_back(readInfo(q, c, head));
    return out;
}

std::vector<FieldFile> FieldQueries::files(std::int64_t id)
{
    QSqlDatabase db = db_.connection();
    // blob is the content name under which FileStore keeps the bytes.
    QSqlQuery q = exec(db,
                       QStringLiteral("SELECT kind, k, file_name, blob FROM field_files WHERE field_id = ? ORDER BY kind, k"),
                       {qint64(id)});
    const Columns c(q);
    const int kind = c("kind"), k = c("k"), name = c("file_name"), blob = c("blob");
    std::vector<FieldFile> out;
    while (q.next())
        out.push_back({q.value(kind).toInt(), q.value(k).toInt(), q.value(name).toString(), q.value(blob).toString()});
    return out;
}

std::vector<FieldShape> FieldQueries::shapes(std::int64_t id)
{
    QSqlDatabase db = db_.connection();
    // Each shape takes the area of the file it came from through the join. Rows are ordered by
    // file kind, then k, then seq.
    QSqlQuery q = exec(db,
                       QStringLiteral("SELECT s.shape AS shape, s.k AS k, s.seq AS seq, s.coords AS coords, s.speeds AS speeds,"
                                      " s.times AS times, s.fills AS fills, s.widths AS widths, s.qualities AS qualities,"
                                      " s.rings AS rings, ff.area_m2 AS area_m2 FROM shapes s JOIN field_files ff ON ff.id = s.file_id"
                                      " WHERE s.field_id = ? ORDER BY ff.kind, s.k, s.seq"),
                       {qint64(id)});
    const Columns c(q);
    const int shape = c("shape"), k = c("k"), seq = c("seq"), coords = c("coords"), speeds = c("speeds"), area = c("area_m2"),
              times = c("times"), fills = c("fills"), widths = c("widths"), qualities = c("qualities"), rings = c("rings");
    std::vector<FieldShape> out;
    while (q.next()) {
        if (const QVariant packed = q.value(rings); !packed.isNull()) {
            // A document's rings in one row, in their order.
            int n = q.value(seq).toInt();
            for (std::vector<LonLat>& ring : unpackRings(q.value(coords).toByteArray(), packed.toByteArray()))
                out.push_back({q.value(shape).toString(), q.value(k).toInt(), n++, q.value(area).toDouble(), std::move(ring), {}, {}, {}, {}, {}});
            continue;
        }
        FieldShape s{q.value(shape).toString(), q.value(k).toInt(), q.value(seq).toInt(), q.value(area).toDouble(),
                     unpackLonLat(q.value(coords).toByteArray()), unpackDoubles(q.value(speeds).toByteArray()), {}, {}, {}, {}};
        s.times = unpackTimes(q.value(times).toByteArray());
        s.fills = unpackFlags(q.value(fills).toByteArray());
        s.widths = unpackDoubles(q.value(widths).toByteArray());
        s.qualities = unpackFlags(q.value(qualities).toByteArray());
        const std::size_t n = s.points.size();
        // The four per-point lists are kept only when every one matches the point count. Otherwise
        // all four are dropped, so a reader gets full per-point data or none. Speeds are kept as
        // they are.
        if (s.times.size() != n || s.fills.size() != n || s.widths.size() != n || s.qualities.size() != n) {
            s.times.clear();
            s.fills.clear();
            s.widths.clear();
            s.qualities.clear();
        }
        out.push_back(std::move(s));
    }
    return out;
}

std::vector<std::int64_t> FieldQueries::recentlyUploaded(int fields)
{
    QSqlDatabase db = db_.connection();
    // Ties on uploaded are broken by id, so the order is stable between calls.
    QSqlQuery q = exec(db, QStringLiteral("SELECT id FROM fields ORDER BY uploaded DESC, id DESC LIMIT ?"), {fields});
    std::vector<std::int64_t> out;
    while (q.next())
        out.push_back(q.value(0).toLongLong());
    return out;
}

std::vector<FieldInfo> FieldQueries::uploadedSince(std::int64_t sinceMs)
{
    QSqlDatabase db = db_.connection();
    // Only the unit's id, val and num are read; unitDisplayName and workedM2 stay unset in these
    // results.
    QSqlQuery q = exec(db,
                       QStringLiteral("SELECT %1, u.id AS unit_id, u.val AS val, u.num AS num FROM fields f JOIN units u ON u.id = f.unit_id"
                                      " WHERE f.uploaded >= ? ORDER BY f.id")
                           .arg(QLatin1String(kHeadColumns)),
                       {qint64(sinceMs)});
    const Columns c(q);
    const HeadReader head(c);
    const int unitId = c("unit_id"), val = c("val"), num = c("num");
    std::vector<FieldInfo> out;
    while (q.next()) {
        FieldInfo f;
        f.head = head(q);
        f.unitId = q.value(unitId).toLongLong();
        f.val = q.value(val).toString();
        f.num = q.value(num).toString();
        out.push_back(std::move(f));
    }
    return out;
}

std::vector<BoundaryRing> FieldQueries::boundaryRings()
{
    QSqlDatabase db = db_.connection();
    // Only shapes from measurement files are read; the kind is bound as its wire number.
    QSqlQuery q = exec(db,
                       QStringLiteral("SELECT s.field_id AS field_id, s.k AS k, s.coords AS coords, s.rings AS rings, ff.area_m2 AS area_m2"
                                      " FROM shapes s JOIN field_files ff ON ff.id = s.file_id WHERE ff.kind = ? ORDER BY s.field_id, s.k, s.seq"),
                       {wire::typeOf(wire::FileKind::Measurement)});
    const Columns c(q);
    const int field = c("field_id"), k = c("k"), coords = c("coords"), rings = c("rings"), area = c("area_m2");
    std::vector<BoundaryRing> out;
    while (q.next()) {
        if (const QVariant packed = q.value(rings); !packed.isNull()) {
            // Every ring of a packed row gets the same field, k and area.
            for (std::vector<LonLat>& ring : unpackRings(q.value(coords).toByteArray(), packed.toByteArray()))
                out.push_back({q.value(field).toLongLong(), q.value(k).toInt(), q.value(area).toDouble(), std::move(ring)});
            continue;
        }
        out.push_back({q.value(field).toLongLong(), q.value(k).toInt(), q.value(area).toDouble(), unpackLonLat(q.value(coords).toByteArray())});
    }
    return out;
}

FieldsStamp FieldQueries::stamp()
{
    QSqlDatabase db = db_.connection();
    // An aggregate returns one row even on an empty table. MAX is then NULL and reads as 0, so an
    // empty store gives {0, 0}.
    QSqlQuery q = exec(db, QStringLiteral("SELECT COUNT(*) AS fields, MAX(uploaded) AS last_upload FROM fields"));
    if (!q.next())
        return {};
    const Columns c(q);
    return {q.value(c("fields")).toLongLong(), q.value(c("last_upload")).toLongLong()};
}

} // namespace kv::office
