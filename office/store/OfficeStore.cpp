#include "office/store/OfficeStore.h"

#include "office/store/Columns.h"
#include "office/store/Packed.h"
#include "office/store/PositionBatches.h"

#include <QSqlQuery>
#include <QStringList>

namespace kv::office {
namespace {

QVariant nullBytes() { return QVariant(QMetaType(QMetaType::QByteArray)); }

// The shapes table's name of a file's geometry.
QString shapeOf(wire::FileKind kind)
{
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

std::int64_t unitId(QSqlDatabase& tx, const UnitId& unit)
{
    // DO UPDATE (not DO NOTHING) so that RETURNING gives the row in both databases.
    return scalar(tx,
                  QStringLiteral("INSERT INTO units (val, num, first_seen) VALUES (?, ?, ?) ON CONFLICT (val, num)"
                                 " DO UPDATE SET val = excluded.val RETURNING id"),
                  {unit.val, unit.num, qint64(nowMs())})
        .toLongLong();
}

// The unit, the field and the file's row of a record, each added or
// brought up to date; the file's geometry before it removed. Returns the
// field's and the file's ids.
std::pair<qint64, qint64> recordRows(QSqlDatabase& tx, const FileRecord& r, const Received& bytes)
{
    const qint64 now = nowMs();
    const qint64 unit = unitId(tx, r.unit);
    exec(tx, QStringLiteral("UPDATE units SET last_upload = ? WHERE id = ?"), {now, unit});
    const qint64 fieldId = scalar(tx,
                                  QStringLiteral("INSERT INTO fields (unit_id, number, date_begin, date_end, name, uploaded)"
                                                 " VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (unit_id, number, date_begin) DO UPDATE SET"
                                                 " date_end = excluded.date_end, name = excluded.name, uploaded = excluded.uploaded"
                                                 " RETURNING id"),
                                  {unit, r.number, r.dateBegin, r.dateEnd, r.name, now})
                               .toLongLong();
    const qint64 fileId = scalar(tx,
                                 QStringLiteral("INSERT INTO field_files (field_id, kind, k, file_name, blob, size, area_text,"
                                                " area_m2, uploaded) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"
                                                " ON CONFLICT (field_id, kind, k) DO UPDATE SET file_name = excluded.file_name,"
                                                " blob = excluded.blob, size = excluded.size, area_text = excluded.area_text,"
                                                " area_m2 = excluded.area_m2, uploaded = excluded.uploaded RETURNING id"),
                                 {fieldId, wire::typeOf(r.kind), r.k, r.file, bytes.blob, qint64(bytes.size), r.areaText,
                                  r.areaM2, now})
                              .toLongLong();
    exec(tx, QStringLiteral("DELETE FROM shapes WHERE file_id = ?"), {fileId});
    return {fieldId, fileId};
}

} // namespace

OfficeStore::OfficeStore(Database& db, FileStore& files)
    : db_(db)
    , files_(files)
{
    if (db_.dialect() == Dialect::Postgres)
        batches_ = std::make_unique<PositionBatches>(db_);
}

OfficeStore::~OfficeStore() = default;

void OfficeStore::saveReceived(const QString& fileName, const QString& blob, std::int64_t size, const Document& document)
{
    db_.transaction([&](QSqlDatabase& tx) {
        const qint64 id = scalar(tx,
                                 QStringLiteral("INSERT INTO received_files (file_name, blob, size, received, geometry_kept)"
                                                " VALUES (?, ?, ?, ?, 1) ON CONFLICT (file_name) DO UPDATE SET blob = excluded.blob,"
                                                " size = excluded.size, received = excluded.received, geometry_kept = 1"
                                                " RETURNING id"),
                                 {fileName, blob, qint64(size), qint64(nowMs())})
                              .toLongLong();
        exec(tx, QStringLiteral("DELETE FROM received_shapes WHERE received_id = ?"), {id});
        const QString insert =
            QStringLiteral("INSERT INTO received_shapes (received_id, seq, points, coords, speeds) VALUES (?, ?, ?, ?, ?)");
        if (document.kind == DocumentKind::Track) {
            execBulk(tx, insert,
                 {id, 0, qint64(document.track.points.size()), packLonLat(document.track.points), packDoubles(document.track.speeds)});
        } else {
            int seq = 0;
            for (const Placemark& p : document.placemarks)
                execBulk(tx, insert, {id, seq++, qint64(p.ring.size()), packLonLat(p.ring), nullBytes()});
        }
    });
}

std::optional<Received> OfficeStore::received(const QString& fileName)
{
    QSqlDatabase db = db_.connection();
    QSqlQuery q = exec(db, QStringLiteral("SELECT blob, size FROM received_files WHERE file_name = ?"), {fileName});
    if (!q.next())
        return std::nullopt;
    const Columns c(q);
    return Received{q.value(c("blob")).toString(), q.value(c("size")).toLongLong()};
}

std::optional<std::int64_t> OfficeStore::recordReceived(const FileRecord& r)
{
    std::optional<std::int64_t> fieldId;
    db_.transaction([&](QSqlDatabase& tx) {
        // Taken from the received row at once: another upload of the same
        // name waits for this record (PostgreSQL locks the row).
        QSqlQuery q = exec(tx,
                           QStringLiteral("UPDATE received_files SET geometry_kept = 0 WHERE file_name = ? AND geometry_kept = 1"
                                          " RETURNING id, blob, size"),
                           {r.file});
        if (!q.next())
            return;
        const Columns c(q);
        const qint64 received = q.value(c("id")).toLongLong();
        const Received bytes{q.value(c("blob")).toString(), q.value(c("size")).toLongLong()};
        q.finish();
        const auto [field, file] = recordRows(tx, r, bytes);
        exec(tx,
             QStringLiteral("INSERT INTO shapes (file_id, field_id, shape, k, seq, points, coords, speeds)"
                            " SELECT ?, ?, ?, ?, seq, points, coords, speeds FROM received_shapes WHERE received_id = ?"),
             {file, field, shapeOf(r.kind), r.kind == wire::FileKind::Track ? 0 : r.k, received});
        exec(tx, QStringLiteral("DELETE FROM received_shapes WHERE received_id = ?"), {received});
        fieldId = field;
    });
    return fieldId;
}

std::int64_t OfficeStore::recordFile(const FileRecord& r, const Received& bytes, const std::vector<Placemark>& placemarks,
                                     const TrackPoints* track)
{
    qint64 fieldId = 0;
    db_.transaction([&](QSqlDatabase& tx) {
        const auto [field, file] = recordRows(tx, r, bytes);
        fieldId = field;
        const QString insert = QStringLiteral(
            "INSERT INTO shapes (file_id, field_id, shape, k, seq, points, coords, speeds) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        if (track) {
            execBulk(tx, insert,
                 {file, field, shapeOf(wire::FileKind::Track), 0, 0, qint64(track->points.size()), packLonLat(track->points),
                  packDoubles(track->speeds)});
        } else {
            int seq = 0;
            for (const Placemark& p : placemarks)
                execBulk(tx, insert, {file, field, shapeOf(r.kind), r.k, seq++, qint64(p.ring.size()), packLonLat(p.ring), nullBytes()});
        }
    });
    return fieldId;
}

void OfficeStore::savePosition(const PositionRecord& p)
{
    // A fleet reports every second: reports arriving together share a commit,
    // on PostgreSQL a single statement too.
    if (batches_)
        return batches_->save(p, nowMs());
    db_.groupTransaction([&](QSqlDatabase& tx) {
        const qint64 now = nowMs();
        const qint64 unit = execKept(tx,
                                     QStringLiteral("INSERT INTO units (val, num, first_seen, last_report) VALUES (?, ?, ?, ?)"
                                                    " ON CONFLICT (val, num) DO UPDATE SET last_report = excluded.last_report"
                                                    " RETURNING id"),
                                     {p.unit.val, p.unit.num, now, now})
                                .toLongLong();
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

std::set<QString> OfficeStore::referencedBlobs()
{
    std::set<QString> out;
    QSqlDatabase db = db_.connection();
    for (const char* sql : {"SELECT blob FROM received_files", "SELECT blob FROM field_files"}) {
        QSqlQuery q = exec(db, QString::fromLatin1(sql));
        while (q.next())
            out.insert(q.value(0).toString());
    }
    return out;
}

std::int64_t OfficeStore::count(const QString& table)
{
    static const QStringList tables{QStringLiteral("units"),  QStringLiteral("received_files"), QStringLiteral("fields"),
                                    QStringLiteral("field_files"), QStringLiteral("shapes"), QStringLiteral("positions")};
    if (!tables.contains(table))
        throw DbError("no table " + table.toStdString());
    QSqlDatabase db = db_.connection();
    return scalar(db, QStringLiteral("SELECT COUNT(*) FROM ") + table).toLongLong();
}

} // namespace kv::office
