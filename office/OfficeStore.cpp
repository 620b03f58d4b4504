/*
 * Stores and reads the office's records through Database: received file blobs, units, fields with
 * their files and shapes, and position reports. Coordinates and speeds are packed as raw native
 * doubles into byte arrays. recordFile writes a unit, field, file and shapes in one transaction,
 * each row keyed by upserts so that a resent file replaces the earlier one. savePosition batches
 * frequent reports through groupTransaction.
 */
#include "OfficeStore.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QStringList>

#include <bit>
#include <cstring>

namespace kv::office {

// The packing copies the host's double bytes as they are. The stored format is little-endian only
// when the host is, so other hosts fail to build.
static_assert(std::endian::native == std::endian::little, "the packed coordinates are little-endian");

std::int64_t nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

QByteArray packLonLat(const std::vector<LonLat>& points)
{
    // Each point takes 16 bytes: lon, then lat.
    QByteArray out(qsizetype(points.size() * 2 * sizeof(double)), Qt::Uninitialized);
    char* p = out.data();
    for (const LonLat& c : points) {
        std::memcpy(p, &c.lon, sizeof(double));
        std::memcpy(p + sizeof(double), &c.lat, sizeof(double));
        p += 2 * sizeof(double);
    }
    return out;
}

std::vector<LonLat> unpackLonLat(const QByteArray& bytes)
{
    // Bytes past the last whole 16-byte pair are ignored. An empty array gives no points.
    std::vector<LonLat> out(std::size_t(bytes.size()) / (2 * sizeof(double)));
    const char* p = bytes.constData();
    for (LonLat& c : out) {
        std::memcpy(&c.lon, p, sizeof(double));
        std::memcpy(&c.lat, p + sizeof(double), sizeof(double));
        p += 2 * sizeof(double);
    }
    return out;
}

QByteArray packDoubles(const std::vector<double>& values)
{
    return QByteArray(reinterpret_cast<const char*>(values.data()), qsizetype(values.size() * sizeof(double)));
}

std::vector<double> unpackDoubles(const QByteArray& bytes)
{
    std::vector<double> out(std::size_t(bytes.size()) / sizeof(double));
    // The copy is skipped for an empty vector, whose data pointer may be null.
    if (!out.empty())
        std::memcpy(out.data(), bytes.constData(), out.size() * sizeof(double));
    return out;
}

OfficeStore::OfficeStore(Database& db, FileStore& files)
    : db_(db)
    , files_(files)
{
}

void OfficeStore::saveReceived(const QString& fileName, const QString& blob, std::int64_t size)
{
    // A file name sent again replaces its blob, size and receive time instead of adding a row.
    db_.transaction([&](QSqlDatabase& tx) {
        exec(tx,
             QStringLiteral("INSERT INTO received_files (file_name, blob, size, received) VALUES (?, ?, ?, ?)"
                            " ON CONFLICT (file_name) DO UPDATE SET blob = excluded.blob, size = excluded.size,"
                            " received = excluded.received"),
             {fileName, blob, qint64(size), qint64(nowMs())});
    });
}

std::optional<Received> OfficeStore::received(const QString& fileName)
{
    QSqlDatabase db = db_.connection();
    QSqlQuery q = exec(db, QStringLiteral("SELECT blob, size FROM received_files WHERE file_name = ?"), {fileName});
    if (!q.next())
        return std::nullopt;
    // The blob is the FileStore name of the stored bytes, which files().path turns into a path.
    return Received{q.value(0).toString(), q.value(1).toLongLong()};
}

// Returns the unit's existing id or a new one. A new unit gets first_seen; a known one keeps it.
std::int64_t OfficeStore::unitId(QSqlDatabase& tx, const UnitId& unit)
{
    // DO UPDATE (not DO NOTHING) so that RETURNING gives the row in both databases.
    return scalar(tx,
                  QStringLiteral("INSERT INTO units (val, num, first_seen) VALUES (?, ?, ?) ON CONFLICT (val, num)"
                                 " DO UPDATE SET val = excluded.val RETURNING id"),
                  {unit.val, unit.num, qint64(nowMs())})
        .toLongLong();
}

std::int64_t OfficeStore::recordFile(const FileRecord& r, const Received& bytes, const std::vector<Placemark>& placemarks,
                                     const TrackPoints* track)
{
    qint64 fieldId = 0;
    db_.transaction([&](QSqlDatabase& tx) {
        const qint64 now = nowMs();
        const qint64 unit = unitId(tx, r.unit);
        exec(tx, QStringLiteral("UPDATE units SET last_upload = ? WHERE id = ?"), {now, unit});
        // A field is identified by unit, number and start date. A later upload updates its end,
        // name and upload time but keeps its id, so shapes and drawings stay tied to it.
        fieldId = scalar(tx,
                         QStringLiteral("INSERT INTO fields (unit_id, number, date_begin, date_end, name, uploaded)"
                                        " VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (unit_id, number, date_begin) DO UPDATE SET"
                                        " date_end = excluded.date_end, name = excluded.name, uploaded = excluded.uploaded"
                                        " RETURNING id"),
                         {unit, r.number, r.dateBegin, r.dateEnd, r.name, now})
                      .toLongLong();
        // One file per field, kind and measurement number. Resending that kind and number
        // overwrites the row and keeps its id.
        const qint64 fileId = scalar(tx,
                                     QStringLiteral("INSERT INTO field_files (field_id, kind, k, file_name, blob, size, area_text,"
                                                    " area_m2, uploaded) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"
                                                    " ON CONFLICT (field_id, kind, k) DO UPDATE SET file_name = excluded.file_name,"
                                                    " blob = excluded.blob, size = excluded.size, area_text = excluded.area_text,"
                                                    " area_m2 = excluded.area_m2, uploaded = excluded.uploaded RETURNING id"),
                                     {fieldId, r.type, r.k, r.file, bytes.blob, qint64(bytes.size), r.areaText, r.areaM2, now})
                                  .toLongLong();
        // The file's old shapes are deleted before the new ones go in. Shapes of the field's other
        // files stay as they are.
        exec(tx, QStringLiteral("DELETE FROM shapes WHERE file_id = ?"), {fileId});
        const QString insert = QStringLiteral(
            "INSERT INTO shapes (file_id, field_id, shape, k, seq, points, coords, speeds) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        if (track) {
            // A track becomes a single shape row with k and seq 0, holding all points and their
            // speeds.
            exec(tx, insert,
                 {fileId, fieldId, QStringLiteral("track"), 0, 0, qint64(track->points.size()), packLonLat(track->points),
                  packDoubles(track->speeds)});
        } else {
            // Each placemark becomes its own row, with seq counting from 0 in document order and a
            // typed null for speeds. Type 0 files give strips; any other type here gives
            // boundaries.
            const QString shape = r.type == 0 ? QStringLiteral("strip") : QStringLiteral("boundary");
            int seq = 0;
            for (const Placemark& p : placemarks)
                exec(tx, insert,
                     {fileId, fieldId, shape, r.k, seq++, qint64(p.ring.size()), packLonLat(p.ring), QVariant(QMetaType(QMetaType::QByteArray))});
        }
    });
    // fieldId is assigned inside the transaction lambda and returned once the transaction has
    // finished.
    return fieldId;
}

void OfficeStore::savePosition(const PositionRecord& p)
{
    // A fleet reports every second: reports arriving together share a commit
    // (SQLite), and the two statements stay prepared.
    db_.groupTransaction([&](QSqlDatabase& tx) {
        const qint64 now = nowMs();
        // The upsert both finds the unit and updates last_report in one statement. first_seen is
        // set only when the unit is new.
        const qint64 unit = execKept(tx,
                                     QStringLiteral("INSERT INTO units (val, num, first_seen, last_report) VALUES (?, ?, ?, ?)"
                                                    " ON CONFLICT (val, num) DO UPDATE SET last_report = excluded.last_report"
                                                    " RETURNING id"),
                                     {p.unit.val, p.unit.num, now, now})
                                .toLongLong();
        // Absent optionals are written as typed nulls (Double, and LongLong for fixTime), not as
        // invalid QVariants.
        const auto opt = [](const std::optional<double>& v) { return v ? QVariant(*v) : QVariant(QMetaType(QMetaType::Double)); };
        execKept(tx,
                 QStringLiteral("INSERT INTO positions (unit_id, received, lat, lon, fix_time, status, mode, speed_kmh, course_deg,"
                                " gps_sats, glonass_sats, wgs84_lat, wgs84_long, wgs84_date, wgs84_time, nmea_rmc, nmea_gpgsv,"
                                " nmea_glgsv) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {unit, now, p.lat, p.lon, p.fixTime ? QVariant(qint64(*p.fixTime)) : QVariant(QMetaType(QMetaType::LongLong)),
                  p.status, p.mode, opt(p.speedKmh), opt(p.courseDeg), p.gpsSats, p.glonassSats, p.wgs84Lat, p.wgs84Long,
                  p.wgs84Date, p.wgs84Time, p.rmc, p.gpgsv, p.glgsv});
    });
}

std::set<QString> OfficeStore::referencedBlobs()
{
    // A set, so a blob referred to by both a received row and a field file appears once.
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
    static const QStringList tables{QStringLiteral("units"), QStringLiteral("received_files"), QStringLiteral("fields"),
                                    QStringLiteral("field_files"), QStringLiteral("shapes"), QStringLiteral("positions")};
    // The table name is pasted into the SQL because it cannot be bound as a parameter, so only the
    // listed names are accepted. Any other name throws DbError.
    if (!tables.contains(table))
        throw DbError("no table " + table.toStdString());
    QSqlDatabase db = db_.connection();
    return scalar(db, QStringLiteral("SELECT COUNT(*) FROM ") + table).toLongLong();
}

} // namespace kv::office
