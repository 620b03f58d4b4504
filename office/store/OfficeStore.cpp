/*
 * Writes what units send into the database, with every write running inside a transaction. A
 * received file is first stored by saveReceived as a received_files row plus one received_shapes
 * row of packed geometry. Later, recordReceived moves that geometry into shapes, under the field
 * and file rows that recordRows makes or updates; recordFile does the same with geometry the
 * caller packs instead. admitUnit and unitId share the known_ cache, guarded by knownLock_, so a
 * unit found stored is not looked up again. Position reports go through PositionBatches on
 * PostgreSQL, and through one grouped transaction per report otherwise.
 */
#include "office/store/OfficeStore.h"

#include "office/store/Columns.h"
#include "office/store/Packed.h"
#include "office/store/PositionBatches.h"

#include <QSqlQuery>
#include <QStringList>

#include <tuple>

namespace kv::office {
namespace {

// A typed NULL for the packed-bytes columns that a document without that data leaves empty.
QVariant nullBytes() { return QVariant(QMetaType(QMetaType::QByteArray)); }

// An optional time in ms as a bound value: the number, or a NULL of 64-bit type when it is absent.
QVariant optionalMs(const std::optional<std::int64_t>& ms)
{
    return ms ? QVariant(qint64(*ms)) : QVariant(QMetaType(QMetaType::LongLong));
}

// A track's columns beyond its coordinates: speeds, times, boom states,
// widths and the span of its times.
struct TrackColumns {
    QVariant speeds, times, fills, widths, qualities, first, last;
};
// first and last come from timeSpan(); when it gives no span, both are bound as NULL while the
// packed arrays are still written.
TrackColumns trackColumns(const TrackPoints& t)
{
    const auto span = t.timeSpan();
    return {packDoubles(t.speeds), packTimes(t.times), packFlags(t.fills), packDoubles(t.widths), packFlags(t.qualities),
            optionalMs(span ? std::optional(span->first) : std::nullopt),
            optionalMs(span ? std::optional(span->second) : std::nullopt)};
}

// Every packed column and both times are NULL for a document that is not a track, so the same
// INSERT serves boundaries and strips.
TrackColumns noTrackColumns()
{
    const QVariant none = nullBytes();
    const QVariant noTime = optionalMs(std::nullopt);
    return {none, none, none, none, none, noTime, noTime};
}

// The shapes table's name of a file's geometry.
QString shapeOf(wire::FileKind kind)
{
    // Measurement breaks out to the final return and is stored as "boundary", as is any kind not
    // named in the switch.
    switch (kind) {
    case wire::FileKind::Track:
        return QStringLiteral("track");
    case wire::FileKind::Strips:
        return QStringLiteral("strip");
    case wire::FileKind::Measurement:
        break;
    }
    return QStringLiteral("boundary");
}

} // namespace

// Returns at once when there is no limit. A unit in known_ passes with no query, and a unit found
// in units is added to known_ and passes. A new unit is refused when units first seen in the past
// 24 hours already number newUnitsPerDay_ or more. For example, with a limit of 50 and 50 rows
// since now minus 86 400 000 ms, the 51st throws UnitRefused and the caller's transaction stores
// nothing.
void OfficeStore::admitUnit(QSqlDatabase& tx, const UnitId& unit)
{
    if (newUnitsPerDay_ <= 0)
        return;
    const std::pair<QString, QString> key{unit.val, unit.num};
    {
        // The lock covers the set only, never a query, so other threads are not held while the
        // database answers.
        std::lock_guard lock(knownLock_);
        if (known_.count(key))
            return;
    }
    if (execKept(tx, QStringLiteral("SELECT id FROM units WHERE val = ? AND num = ?"), {unit.val, unit.num}).isValid()) {
        std::lock_guard lock(knownLock_);
        known_.insert(key);
        return;
    }
    // 24 × 3600 × 1000 = 86 400 000 ms.
    constexpr qint64 kDay = 24 * 3600 * 1000;
    const qint64 recent = execKept(tx, QStringLiteral("SELECT COUNT(*) FROM units WHERE first_seen >= ?"), {qint64(nowMs()) - kDay}).toLongLong();
    if (recent >= newUnitsPerDay_)
        throw UnitRefused(QStringLiteral("%1 new units came in the last 24 hours, the most taken").arg(recent).toStdString());
}

// Admits the unit, then inserts it or finds its row; first_seen is written only for a new row,
// since the conflict branch sets val alone.
qint64 OfficeStore::unitId(QSqlDatabase& tx, const UnitId& unit)
{
    admitUnit(tx, unit);
    // DO UPDATE (not DO NOTHING) so that RETURNING gives the row in both databases.
    return scalar(tx,
                  QStringLiteral("INSERT INTO units (val, num, first_seen) VALUES (?, ?, ?) ON CONFLICT (val, num)"
                                 " DO UPDATE SET val = excluded.val RETURNING id"),
                  {unit.val, unit.num, qint64(nowMs())})
        .toLongLong();
}

// The received row of a file from sender (a unit's key, or none).
QString fromSender(const std::optional<std::int64_t>& sender)
{
    // The sender is an integer id written into the SQL text. A missing sender matches only rows
    // stored with no unit, so keyed and keyless uploads never see each other's rows.
    return sender ? QStringLiteral(" AND unit_id = %1").arg(*sender) : QStringLiteral(" AND unit_id IS NULL");
}

// The unit, the field and the file's row of a record, each added or
// brought up to date; the file and record it replaces kept as history, the
// replaced geometry removed. Returns the field's and the file's ids.
std::pair<qint64, qint64> OfficeStore::recordRows(QSqlDatabase& tx, const FileRecord& r, const Received& bytes)
{
    // One time stamp for every row written here, so the unit, the history copy, the field and the
    // file carry the same value.
    const qint64 now = nowMs();
    const qint64 unit = unitId(tx, r.unit);
    exec(tx, QStringLiteral("UPDATE units SET last_upload = ? WHERE id = ?"), {now, unit});
    // The manager's display_name is never touched here: a unit's upload
    // brings the unit's own name only.
    exec(tx,
         QStringLiteral("INSERT INTO field_file_history (field_id, kind, k, file_name, blob, size, area_text, area_m2, uploaded,"
                        " field_name, date_end, replaced) SELECT ff.field_id, ff.kind, ff.k, ff.file_name, ff.blob, ff.size,"
                        " ff.area_text, ff.area_m2, ff.uploaded, f.name, f.date_end, ? FROM field_files ff"
                        " JOIN fields f ON f.id = ff.field_id"
                        " WHERE f.unit_id = ? AND f.number = ? AND f.date_begin = ? AND ff.kind = ? AND ff.k = ?"
                        // the same record sent again replaces nothing
                        " AND NOT (ff.blob = ? AND ff.area_text = ? AND f.name = ? AND f.date_end = ?)"),
         {now, unit, r.number, r.dateBegin, wire::typeOf(r.kind), r.k, bytes.blob, r.areaText, r.name, r.dateEnd});
    // The history copy above has to run before this upsert and the next, because it reads the
    // field's old name and date_end and the file's old blob and area before they are overwritten.
    // This one is keyed by (unit_id, number, date_begin), and RETURNING gives the id for a new
    // field and an existing one alike.
    const qint64 fieldId = scalar(tx,
                                  QStringLiteral("INSERT INTO fields (unit_id, number, date_begin, date_end, name, uploaded, began_at,"
                                                 " ended_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (unit_id, number, date_begin)"
                                                 " DO UPDATE SET date_end = excluded.date_end, name = excluded.name,"
                                                 " uploaded = excluded.uploaded, began_at = excluded.began_at,"
                                                 " ended_at = excluded.ended_at RETURNING id"),
                                  {unit, r.number, r.dateBegin, r.dateEnd, r.name, now, qint64(r.beganAt), optionalMs(r.endedAt)})
                               .toLongLong();
    // Keyed by (field_id, kind, k): a file of the same kind and number replaces the field's
    // earlier one in place and keeps its id, which is why its old shapes must be removed by
    // file_id below.
    const qint64 fileId = scalar(tx,
                                 QStringLiteral("INSERT INTO field_files (field_id, kind, k, file_name, blob, size, area_text,"
                                                " area_m2, uploaded) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"
                                                " ON CONFLICT (field_id, kind, k) DO UPDATE SET file_name = excluded.file_name,"
                                                " blob = excluded.blob, size = excluded.size, area_text = excluded.area_text,"
                                                " area_m2 = excluded.area_m2, uploaded = excluded.uploaded RETURNING id"),
                                 {fieldId, wire::typeOf(r.kind), r.k, r.file, bytes.blob, qint64(bytes.size), r.areaText,
                                  r.areaM2, now})
                              .toLongLong();
    // Only the replaced geometry goes here; each caller inserts the new shapes after this returns,
    // inside the same transaction.
    exec(tx, QStringLiteral("DELETE FROM shapes WHERE file_id = ?"), {fileId});
    return {fieldId, fileId};
}

OfficeStore::OfficeStore(Database& db, FileStore& files)
    : db_(db)
    , files_(files)
{
    // Batching is set up only on PostgreSQL; elsewhere batches_ stays null and savePosition writes
    // each report itself.
    if (db_.dialect() == Dialect::Postgres)
        batches_ = std::make_unique<PositionBatches>(db_);
}

OfficeStore::~OfficeStore() = default;

void OfficeStore::saveReceived(const QString& fileName, const QString& blob, std::int64_t size, const Document& document,
                               std::optional<std::int64_t> sender)
{
    // The sender becomes unit_id, or a 64-bit NULL when the bytes came without a key.
    const QVariant unit = sender ? QVariant(qint64(*sender)) : QVariant(QMetaType(QMetaType::LongLong));
    // Packed before the transaction: the write lock is held for the rows only.
    const bool track = document.kind == DocumentKind::Track;
    // A track keeps its points as one lon/lat sequence with no ring sizes, while other documents
    // keep their placemark rings with a size per ring.
    const PackedRings rings = track ? PackedRings{packLonLat(document.track.points), {}, qint64(document.track.points.size())}
                                    : packRings(document.placemarks);
    const TrackColumns c = track ? trackColumns(document.track) : noTrackColumns();
    db_.transaction([&](QSqlDatabase& tx) {
        // Upsert by file_name: bytes sent again under a name replace its blob, size, time and
        // sender, and mark its geometry as kept again.
        const qint64 id = scalar(tx,
                                 QStringLiteral("INSERT INTO received_files (file_name, blob, size, received, geometry_kept, unit_id)"
                                                " VALUES (?, ?, ?, ?, 1, ?) ON CONFLICT (file_name) DO UPDATE SET blob = excluded.blob,"
                                                " size = excluded.size, received = excluded.received, geometry_kept = 1,"
                                                " unit_id = excluded.unit_id RETURNING id"),
                                 {fileName, blob, qint64(size), qint64(nowMs()), unit})
                              .toLongLong();
        // The row's previous geometry is deleted first, so the name always has exactly the one
        // shape row (seq 0) inserted next.
        exec(tx, QStringLiteral("DELETE FROM received_shapes WHERE received_id = ?"), {id});
        execBulk(tx,
             QStringLiteral("INSERT INTO received_shapes (received_id, seq, points, coords, speeds, times, fills, widths, qualities,"
                            " first_time, last_time, rings) VALUES (?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {id, qint64(rings.points), rings.coords, c.speeds, c.times, c.fills, c.widths, c.qualities, c.first, c.last,
              track ? nullBytes() : QVariant(rings.sizes)});
    });
}

std::optional<Received> OfficeStore::received(const QString& fileName, std::optional<std::int64_t> sender)
{
    QSqlDatabase db = db_.connection();
    // Only a row with the matching sender is found: a file stored with a key is not found for a
    // request without one, and the other way round.
    QSqlQuery q = exec(db, QStringLiteral("SELECT blob, size FROM received_files WHERE file_name = ?") + fromSender(sender), {fileName});
    if (!q.next())
        return std::nullopt;
    const Columns c(q);
    return Received{q.value(c("blob")).toString(), q.value(c("size")).toLongLong()};
}

std::optional<std::int64_t> OfficeStore::recordReceived(const FileRecord& r, std::optional<std::int64_t> sender)
{
    std::optional<std::int64_t> fieldId;
    db_.transaction([&](QSqlDatabase& tx) {
        // Taken from the received row at once: another upload of the same
        // name waits for this record (PostgreSQL locks the row).
        QSqlQuery q = exec(tx,
                           QStringLiteral("UPDATE received_files SET geometry_kept = 0 WHERE file_name = ? AND geometry_kept = 1")
                               + fromSender(sender) + QStringLiteral(" RETURNING id, blob, size"),
                           {r.file});
        // No row comes back when the file never came from this sender, its geometry was taken
        // already, or it was never kept. Nothing is written then and nullopt is returned.
        if (!q.next())
            return;
        const Columns c(q);
        const qint64 received = q.value(c("id")).toLongLong();
        const Received bytes{q.value(c("blob")).toString(), q.value(c("size")).toLongLong()};
        // Releases the result before recordRows runs its own statements on the same transaction.
        q.finish();
        const auto [field, file] = recordRows(tx, r, bytes);
        // Copies each received shape under the new file and field; a track's k is stored as 0,
        // while other kinds keep the record's k.
        exec(tx,
             QStringLiteral("INSERT INTO shapes (file_id, field_id, shape, k, seq, points, coords, speeds, times, fills, widths,"
                            " qualities, first_time, last_time, rings) SELECT ?, ?, ?, ?, seq, points, coords, speeds, times, fills,"
                            " widths, qualities, first_time, last_time, rings FROM received_shapes WHERE received_id = ?"),
             {file, field, shapeOf(r.kind), r.kind == wire::FileKind::Track ? 0 : r.k, received});
        // The received geometry is dropped once copied, and geometry_kept was cleared above, so a
        // second record of the same file finds no row.
        exec(tx, QStringLiteral("DELETE FROM received_shapes WHERE received_id = ?"), {received});
        fieldId = field;
    });
    return fieldId;
}

std::int64_t OfficeStore::recordFile(const FileRecord& r, const Received& bytes, const std::vector<Placemark>& placemarks,
                                     const TrackPoints* track)
{
    // With a track given, the geometry is its points and the shape is "track" whatever r.kind
    // says; otherwise the placemarks' rings are packed. Packing runs before the transaction
    // begins.
    const PackedRings rings = track ? PackedRings{packLonLat(track->points), {}, qint64(track->points.size())} : packRings(placemarks);
    const TrackColumns c = track ? trackColumns(*track) : noTrackColumns();
    qint64 fieldId = 0;
    db_.transaction([&](QSqlDatabase& tx) {
        const auto [field, file] = recordRows(tx, r, bytes);
        fieldId = field;
        execBulk(tx,
             QStringLiteral("INSERT INTO shapes (file_id, field_id, shape, k, seq, points, coords, speeds, times, fills, widths,"
                            " qualities, first_time, last_time, rings) VALUES (?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {file, field, shapeOf(track ? wire::FileKind::Track : r.kind), track ? 0 : r.k, qint64(rings.points), rings.coords,
              c.speeds, c.times, c.fills, c.widths, c.qualities, c.first, c.last, track ? nullBytes() : QVariant(rings.sizes)});
    });
    return fieldId;
}

bool OfficeStore::countUpload(const UnitId& unit, std::int64_t bytes, std::int64_t quota)
{
    constexpr qint64 kDay = 24 * 3600 * 1000;
    // Whole days of nowMs() divided by 86 400 000; for example, 172 800 001 gives day 2.
    const qint64 day = qint64(nowMs()) / kDay;
    bool counted = false;
    db_.transaction([&](QSqlDatabase& tx) {
        // Units not stored yet share one count, so that made-up names do
        // not each get a quota of their own.
        const bool stored = !unit.val.isEmpty()
            && execKept(tx, QStringLiteral("SELECT id FROM units WHERE val = ? AND num = ?"), {unit.val, unit.num}).isValid();
        // A stored unit counts under its own key; any other, including one with no val, counts
        // under a single shared key.
        const UnitId key = stored ? unit : UnitId{QString(""), QString("")};
        // Rows older than yesterday are removed, while yesterday's and today's stay.
        exec(tx, QStringLiteral("DELETE FROM upload_days WHERE day < ?"), {day - 1});
        // Makes sure today's row exists at 0 bytes, so the conditional UPDATE below always has a
        // row to match.
        exec(tx, QStringLiteral("INSERT INTO upload_days (val, num, day, bytes) VALUES (?, ?, ?, 0) ON CONFLICT (val, num, day) DO NOTHING"),
             {key.val, key.num, day});
        // One statement, so that uploads of one unit at the same moment are
        // counted one after the other.
        QSqlQuery q = exec(tx,
                           QStringLiteral("UPDATE upload_days SET bytes = bytes + ? WHERE val = ? AND num = ? AND day = ?"
                                          " AND bytes + ? <= ? RETURNING bytes"),
                           {qint64(bytes), key.val, key.num, day, qint64(bytes), qint64(quota)});
        // RETURNING yields a row only when the sum stayed within the quota. For example, with 900
        // counted, a quota of 1000 and 200 more, 1100 exceeds it: nothing changes and the result
        // is false.
        counted = q.next();
    });
    return counted;
}

void OfficeStore::savePosition(const PositionRecord& p)
{
    // A fleet reports every second: reports arriving together share a commit,
    // on PostgreSQL a single statement too.
    if (batches_) {
        // A unit new to the store is admitted (or refused) before its report
        // joins a batch; a known one costs nothing here.
        if (newUnitsPerDay_ > 0)
            db_.transaction([&](QSqlDatabase& tx) { admitUnit(tx, p.unit); });
        // The batch is handed this call's nowMs() as the report's time.
        return batches_->save(p, nowMs());
    }
    // Without batching, each report runs admission, the unit upsert, the position insert and the
    // unit update in one transaction, which Database may group with other reports.
    db_.groupTransaction([&](QSqlDatabase& tx) {
        admitUnit(tx, p.unit);
        const qint64 now = nowMs();
        // Inserts a new unit or sets its last_report; first_seen is written only on insert.
        const qint64 unit = execKept(tx,
                                     QStringLiteral("INSERT INTO units (val, num, first_seen, last_report) VALUES (?, ?, ?, ?)"
                                                    " ON CONFLICT (val, num) DO UPDATE SET last_report = excluded.last_report"
                                                    " RETURNING id"),
                                     {p.unit.val, p.unit.num, now, now})
                                .toLongLong();
        // A missing speed or course becomes a double-typed NULL.
        const auto opt = [](const std::optional<double>& v) { return v ? QVariant(*v) : QVariant(QMetaType(QMetaType::Double)); };
        const qint64 position =
            execKept(tx,
                     QStringLiteral("INSERT INTO positions (unit_id, received, lat, lon, fix_time, status, mode, speed_kmh, course_deg,"
                                    " gps_sats, glonass_sats, wgs84_lat, wgs84_long, wgs84_date, wgs84_time, nmea_rmc, nmea_gpgsv,"
                                    " nmea_glgsv) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id"),
                     {unit, now, p.lat, p.lon, p.fixTime ? QVariant(qint64(*p.fixTime)) : QVariant(QMetaType(QMetaType::LongLong)),
                      p.status, p.mode, opt(p.speedKmh), opt(p.courseDeg), p.gpsSats, p.glonassSats, p.wgs84Lat, p.wgs84Long,
                      p.wgs84Date, p.wgs84Time, p.rmc, p.gpgsv, p.glgsv})
                .toLongLong();
        // The unit's row holds its latest report: the unit's row was locked
        // by the statement above, so reports of one unit land in order.
        execKept(tx, QStringLiteral("UPDATE units SET last_position_id = ? WHERE id = ?"), {position, unit});
    });
}

// Runs three passes, each row's update in its own transaction: fields without began_at, track
// shapes without times, and received tracks still waiting without times.
OfficeStore::Completed OfficeStore::completeOlderRows(const QTimeZone& zone)
{
    Completed done;
    QSqlDatabase db = db_.connection();
    struct Dates {
        qint64 id;
        QString begin, end;
    };
    // Rows are read into memory and the query closed at the end of the block, before any update
    // runs.
    std::vector<Dates> dates;
    {
        QSqlQuery q = exec(db, QStringLiteral("SELECT id, date_begin, date_end FROM fields WHERE began_at IS NULL"));
        const Columns c(q);
        const int id = c("id"), begin = c("date_begin"), end = c("date_end");
        while (q.next())
            dates.push_back({q.value(id).toLongLong(), q.value(begin).toString(), q.value(end).toString()});
    }
    for (const Dates& d : dates) {
        std::optional<std::int64_t> began, ended;
        try {
            began = readRecordTime(d.begin, zone);
            ended = readRecordTime(d.end, zone);
        } catch (const std::invalid_argument&) {
            continue; // taken by a server that did not read dates; it stays without
        }
        // A begin text that reads as no time leaves the field as it is, and it is not counted.
        if (!began)
            continue;
        db_.transaction([&](QSqlDatabase& tx) {
            exec(tx, QStringLiteral("UPDATE fields SET began_at = ?, ended_at = ? WHERE id = ?"),
                 {qint64(*began), optionalMs(ended), d.id});
        });
        ++done.fields;
    }

    std::vector<std::tuple<qint64, qint64, QString>> tracks; // shape, points, blob
    {
        QSqlQuery q = exec(db, QStringLiteral("SELECT s.id AS id, s.points AS points, ff.blob AS blob FROM shapes s"
                                              " JOIN field_files ff ON ff.id = s.file_id WHERE s.shape = ? AND s.times IS NULL"),
                           {shapeOf(wire::FileKind::Track)});
        const Columns c(q);
        const int id = c("id"), points = c("points"), blob = c("blob");
        while (q.next())
            tracks.emplace_back(q.value(id).toLongLong(), q.value(points).toLongLong(), q.value(blob).toString());
    }
    for (const auto& [id, points, blob] : tracks) {
        TrackPoints t;
        try {
            t = readTrack(files_.path(blob));
        } catch (const DocumentError&) {
            continue; // its file is gone; the track keeps what it had
        }
        // The file is used only when it still has exactly as many points as the stored shape, so
        // the new columns line up with the stored coordinates.
        if (qint64(t.points.size()) != points)
            continue;
        const TrackColumns c = trackColumns(t);
        db_.transaction([&](QSqlDatabase& tx) {
            exec(tx,
                 QStringLiteral("UPDATE shapes SET times = ?, fills = ?, widths = ?, qualities = ?, first_time = ?, last_time = ?"
                                " WHERE id = ?"),
                 {c.times, c.fills, c.widths, c.qualities, c.first, c.last, id});
        });
        ++done.tracks;
    }

    // A track received by an older server and still waiting for its record
    // has no times kept: its record reads the file again.
    db_.transaction([&](QSqlDatabase& tx) {
        // Received rows with speeds but no times are tracks. Clearing geometry_kept makes
        // recordReceived find nothing for them, so the caller reads the file and uses recordFile.
        const QString waiting = QStringLiteral("SELECT received_id FROM received_shapes WHERE speeds IS NOT NULL AND times IS NULL");
        exec(tx, QStringLiteral("UPDATE received_files SET geometry_kept = 0 WHERE id IN (%1)").arg(waiting));
        exec(tx, QStringLiteral("DELETE FROM received_shapes WHERE received_id IN (%1)").arg(waiting));
    });
    return done;
}

std::set<QString> OfficeStore::referencedBlobs()
{
    std::set<QString> out;
    QSqlDatabase db = db_.connection();
    // Blob names from all three tables, with duplicates merged by the set.
    for (const char* sql : {"SELECT blob FROM received_files", "SELECT blob FROM field_files", "SELECT blob FROM field_file_history"}) {
        QSqlQuery q = exec(db, QString::fromLatin1(sql));
        while (q.next())
            out.insert(q.value(0).toString());
    }
    return out;
}

std::int64_t OfficeStore::count(const QString& table)
{
    static const QStringList tables{QStringLiteral("units"),  QStringLiteral("received_files"), QStringLiteral("fields"),
                                    QStringLiteral("field_files"), QStringLiteral("shapes"), QStringLiteral("positions"),
                                    QStringLiteral("field_file_history")};
    // The name goes into the SQL text, so only the listed tables are taken; any other throws
    // DbError.
    if (!tables.contains(table))
        throw DbError("no table " + table.toStdString());
    QSqlDatabase db = db_.connection();
    return scalar(db, QStringLiteral("SELECT COUNT(*) FROM ") + table).toLongLong();
}

} // namespace kv::office
