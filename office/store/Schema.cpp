#include "office/store/Schema.h"

namespace kv::office {

const std::vector<QStringList>& schemaSteps()
{
    // Times are milliseconds since 1970 UTC; areas square metres.
    static const std::vector<QStringList> steps = {
        {
            // A unit by its two identification strings.
            QStringLiteral("CREATE TABLE units (id {ID}, val TEXT NOT NULL, num TEXT NOT NULL, first_seen BIGINT NOT NULL,"
                           " last_upload BIGINT, last_report BIGINT, UNIQUE (val, num))"),
            // The latest bytes received under a file name, waiting for (or
            // already given) their record. blob: the content's name in files/.
            QStringLiteral("CREATE TABLE received_files (id {ID}, file_name TEXT NOT NULL UNIQUE, blob TEXT NOT NULL,"
                           " size BIGINT NOT NULL, received BIGINT NOT NULL)"),
            // A field of a unit: its number on the unit and its start tell it
            // apart from every other, whatever it is renamed to.
            QStringLiteral("CREATE TABLE fields (id {ID}, unit_id BIGINT NOT NULL REFERENCES units (id), number INTEGER NOT NULL,"
                           " date_begin TEXT NOT NULL, date_end TEXT NOT NULL, name TEXT NOT NULL, uploaded BIGINT NOT NULL,"
                           " UNIQUE (unit_id, number, date_begin))"),
            // One file of a field: kind -1 track, 0 strips, 1 measurement k.
            // A new upload of the same kind and k replaces it.
            QStringLiteral("CREATE TABLE field_files (id {ID}, field_id BIGINT NOT NULL REFERENCES fields (id), kind INTEGER NOT NULL,"
                           " k INTEGER NOT NULL, file_name TEXT NOT NULL, blob TEXT NOT NULL, size BIGINT NOT NULL,"
                           " area_text TEXT NOT NULL, area_m2 {REAL} NOT NULL, uploaded BIGINT NOT NULL, UNIQUE (field_id, kind, k))"),
            // Geometry read from a file: coords holds lon, lat pairs of
            // doubles (little-endian); a track also has its speeds, km/h.
            QStringLiteral("CREATE TABLE shapes (id {ID}, file_id BIGINT NOT NULL REFERENCES field_files (id) ON DELETE CASCADE,"
                           " field_id BIGINT NOT NULL REFERENCES fields (id), shape TEXT NOT NULL, k INTEGER NOT NULL, seq INTEGER NOT NULL,"
                           " points INTEGER NOT NULL, coords {BLOB} NOT NULL, speeds {BLOB})"),
            QStringLiteral("CREATE INDEX shapes_field ON shapes (field_id)"),
            QStringLiteral("CREATE INDEX shapes_file ON shapes (file_id)"),
            // A position report as the unit sent it, with what was read from it.
            QStringLiteral("CREATE TABLE positions (id {ID}, unit_id BIGINT NOT NULL REFERENCES units (id), received BIGINT NOT NULL,"
                           " lat {REAL} NOT NULL, lon {REAL} NOT NULL, fix_time BIGINT, status TEXT NOT NULL, mode TEXT NOT NULL,"
                           " speed_kmh {REAL}, course_deg {REAL}, gps_sats INTEGER NOT NULL, glonass_sats INTEGER NOT NULL,"
                           " wgs84_lat TEXT NOT NULL, wgs84_long TEXT NOT NULL, wgs84_date TEXT NOT NULL, wgs84_time TEXT NOT NULL,"
                           " nmea_rmc TEXT NOT NULL, nmea_gpgsv TEXT NOT NULL, nmea_glgsv TEXT NOT NULL)"),
            QStringLiteral("CREATE INDEX positions_unit ON positions (unit_id, id)"),
        },
        {
            // The office's users; the password only as its Argon2id hash.
            QStringLiteral("CREATE TABLE users (id {ID}, name TEXT NOT NULL UNIQUE, password_hash TEXT NOT NULL, created BIGINT NOT NULL)"),
            // A login, by the hash of its token: the token itself is only in
            // the browser's cookie.
            QStringLiteral("CREATE TABLE sessions (token_hash TEXT PRIMARY KEY, user_id BIGINT NOT NULL REFERENCES users (id),"
                           " created BIGINT NOT NULL, expires BIGINT NOT NULL)"),
        },
        {
            // The unit's latest report, kept on its row as each is stored,
            // so that the list of units does not search positions for it.
            QStringLiteral("ALTER TABLE units ADD COLUMN last_position_id BIGINT"),
            QStringLiteral("UPDATE units SET last_position_id = (SELECT MAX(p.id) FROM positions p WHERE p.unit_id = units.id)"),
            // What was read from a file when it came, kept until its record
            // stores it as the field's geometry: a file is read once.
            // geometry_kept: 1 while received_shapes holds it.
            QStringLiteral("ALTER TABLE received_files ADD COLUMN geometry_kept INTEGER NOT NULL DEFAULT 0"),
            QStringLiteral("CREATE TABLE received_shapes (received_id BIGINT NOT NULL REFERENCES received_files (id) ON DELETE CASCADE,"
                           " seq INTEGER NOT NULL, points INTEGER NOT NULL, coords {BLOB} NOT NULL, speeds {BLOB},"
                           " PRIMARY KEY (received_id, seq))"),
        },
        {
            // A unit's reports of a day, found by their time: the fix's,
            // or when the report came for one without it.
            QStringLiteral("CREATE INDEX positions_unit_time ON positions (unit_id, (COALESCE(fix_time, received)))"),
        },
        {
            // The names a manager gives a unit and a field; the units' own
            // names and identification stay beside them, and no upload
            // touches these.
            QStringLiteral("ALTER TABLE units ADD COLUMN display_name TEXT"),
            QStringLiteral("ALTER TABLE fields ADD COLUMN display_name TEXT"),
            // The field's start and end as time stamps, read from the texts
            // the unit sent (kept as they came) in the office's time zone.
            // Older rows get theirs at the next start, where their texts read.
            QStringLiteral("ALTER TABLE fields ADD COLUMN began_at BIGINT"),
            QStringLiteral("ALTER TABLE fields ADD COLUMN ended_at BIGINT"),
            // Per point of a track: its time (ms since 1970, little-endian
            // int64), the boom state (one byte, 1 spraying), the working
            // width (doubles, metres) and the receiver's fix quality (one
            // byte, as GGA gives it); first_time and last_time bound the
            // track's times, for the reports of a period.
            QStringLiteral("ALTER TABLE shapes ADD COLUMN times {BLOB}"),
            QStringLiteral("ALTER TABLE shapes ADD COLUMN fills {BLOB}"),
            QStringLiteral("ALTER TABLE shapes ADD COLUMN qualities {BLOB}"),
            QStringLiteral("ALTER TABLE shapes ADD COLUMN widths {BLOB}"),
            QStringLiteral("ALTER TABLE shapes ADD COLUMN first_time BIGINT"),
            QStringLiteral("ALTER TABLE shapes ADD COLUMN last_time BIGINT"),
            QStringLiteral("ALTER TABLE received_shapes ADD COLUMN times {BLOB}"),
            QStringLiteral("ALTER TABLE received_shapes ADD COLUMN fills {BLOB}"),
            QStringLiteral("ALTER TABLE received_shapes ADD COLUMN qualities {BLOB}"),
            QStringLiteral("ALTER TABLE received_shapes ADD COLUMN widths {BLOB}"),
            QStringLiteral("ALTER TABLE received_shapes ADD COLUMN first_time BIGINT"),
            QStringLiteral("ALTER TABLE received_shapes ADD COLUMN last_time BIGINT"),
            QStringLiteral("CREATE INDEX shapes_times ON shapes (shape, last_time)"),
            QStringLiteral("CREATE INDEX fields_began ON fields (began_at)"),
        },
        {
            // A KML document's rings in one row (a row of thousands of
            // placemarks is written in a moment): rings holds each ring's
            // number of points; without it the row is one ring, as before.
            QStringLiteral("ALTER TABLE shapes ADD COLUMN rings {BLOB}"),
            QStringLiteral("ALTER TABLE received_shapes ADD COLUMN rings {BLOB}"),
            // The bytes each unit uploaded on each day (UTC days since 1970),
            // counted against its quota.
            QStringLiteral("CREATE TABLE upload_days (val TEXT NOT NULL, num TEXT NOT NULL, day BIGINT NOT NULL, bytes BIGINT NOT NULL,"
                           " PRIMARY KEY (val, num, day))"),
            // New units per day are bounded: counted by when they were first seen.
            QStringLiteral("CREATE INDEX units_first_seen ON units (first_seen)"),
        },
    };
    return steps;
}

QString dialectSql(QString sql, Dialect dialect)
{
    const bool pg = dialect == Dialect::Postgres;
    sql.replace(QStringLiteral("{ID}"), pg ? QStringLiteral("BIGSERIAL PRIMARY KEY") : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"));
    sql.replace(QStringLiteral("{BLOB}"), pg ? QStringLiteral("BYTEA") : QStringLiteral("BLOB"));
    sql.replace(QStringLiteral("{REAL}"), pg ? QStringLiteral("DOUBLE PRECISION") : QStringLiteral("REAL"));
    return sql;
}

} // namespace kv::office
