#pragma once
// What the office keeps, as operations on the database: the files the units
// send, their fields with the geometry read from them, their position
// reports, and the queries of the API. Every write is one transaction.
#include "Database.h"
#include "Documents.h"
#include "FileStore.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace kv::office {

struct UnitId {
    QString val;
    QString num;
};

// The record of one uploaded file (the query of trek_addWork).
struct FileRecord {
    UnitId unit;
    QString file;      // name under which the bytes came
    int type = 0;      // -1 track, 0 strips, 1 measurement
    int k = 0;         // measurement number (type 1), else 0
    int number = 0;    // the field's number on the unit
    QString name;      // field name as sent (blanks as "_")
    QString dateBegin; // "dd.mm.yyyy h:mm:ss"
    QString dateEnd;
    QString areaText;  // as sent
    double areaM2 = 0;
};

struct PositionRecord {
    UnitId unit;
    double lat = 0; // degrees
    double lon = 0;
    std::optional<std::int64_t> fixTime; // ms since 1970 UTC, from the unit's date and time
    QString status, mode;
    std::optional<double> speedKmh, courseDeg;
    int gpsSats = 0, glonassSats = 0;
    QString wgs84Lat, wgs84Long, wgs84Date, wgs84Time, rmc, gpgsv, glgsv; // as sent
};

struct Received {
    QString blob;
    std::int64_t size = 0;
};

class OfficeStore {
public:
    OfficeStore(Database& db, FileStore& files);

    Database& database() { return db_; }
    FileStore& files() { return files_; }

    // The bytes that came under a file name (the newest ones replace older).
    void saveReceived(const QString& fileName, const QString& blob, std::int64_t size);
    std::optional<Received> received(const QString& fileName);

    // Records a file with its geometry; a field's file of the same kind and
    // number replaces the one before, its geometry with it. Returns the
    // field's id.
    std::int64_t recordFile(const FileRecord& record, const Received& bytes, const std::vector<Placemark>& placemarks,
                            const TrackPoints* track);

    void savePosition(const PositionRecord& report);

    // Blobs that a row refers to (for the clean-up at start).
    std::set<QString> referencedBlobs();

    // Counts for tests and the load generator.
    std::int64_t count(const QString& table);

private:
    std::int64_t unitId(QSqlDatabase& tx, const UnitId& unit);
    Database& db_;
    FileStore& files_;
};

std::int64_t nowMs();

// Areas and coordinates in the database: lon, lat pairs as little-endian doubles.
QByteArray packLonLat(const std::vector<LonLat>& points);
std::vector<LonLat> unpackLonLat(const QByteArray& bytes);
QByteArray packDoubles(const std::vector<double>& values);
std::vector<double> unpackDoubles(const QByteArray& bytes);

} // namespace kv::office
