#pragma once
// What the units send, written: the files as they come with what was read
// from them, their records with the field they belong to, and the position
// reports. Every write is one transaction. What the API and the pages read
// is in UnitQueries and FieldQueries, the users in UserStore.
#include "office/protocol/Documents.h"
#include "office/protocol/RtkReport.h"
#include "office/protocol/UploadRecord.h"
#include "office/store/Database.h"
#include "office/store/FileStore.h"

#include <QString>
#include <QTimeZone>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace kv::office {

class PositionBatches;
// A unit seen for the first time when too many new ones came in a day.
class UnitRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The bytes received under a file name.
struct Received {
    QString blob;
    std::int64_t size = 0;
};

class OfficeStore {
public:
    OfficeStore(Database& db, FileStore& files);
    ~OfficeStore();

    Database& database() { return db_; }
    FileStore& files() { return files_; }

    // At most this many units seen for the first time in 24 hours (0: no
    // bound); a report or record of one more throws UnitRefused and stores
    // nothing. Units are never made up by a typing error alone, but by
    // anyone who can reach the units' paths.
    void setNewUnitLimit(int perDay) { newUnitsPerDay_ = perDay; }

    // Counts bytes a unit uploaded today (UTC) against its daily quota; units
    // not stored yet share one. False, and nothing counted, when they would
    // pass it.
    bool countUpload(const UnitId& unit, std::int64_t bytes, std::int64_t quota);

    // The bytes that came under a file name (the newest ones replace older)
    // with what was read from them, kept for the file's record. sender: the
    // unit whose key came with them (nothing: they came without a key); only
    // a record with the same key, or likewise without one, takes them.
    void saveReceived(const QString& fileName, const QString& blob, std::int64_t size, const Document& document,
                      std::optional<std::int64_t> sender);
    std::optional<Received> received(const QString& fileName, std::optional<std::int64_t> sender);

    // Records the file with the geometry read when its bytes came, and
    // returns the field's id. Nothing, and nothing stored, when no geometry
    // waits for it: the file never came from this sender, its record was
    // stored already, or it came before the server kept geometry; then the
    // caller reads the file and uses recordFile.
    std::optional<std::int64_t> recordReceived(const FileRecord& record, std::optional<std::int64_t> sender);

    // Records a file with the geometry given; a field's file of the same
    // kind and number replaces the one before, its geometry with it. The
    // file and record replaced are kept as the field's history (their
    // bytes stay in the file store). Returns the field's id.
    std::int64_t recordFile(const FileRecord& record, const Received& bytes, const std::vector<Placemark>& placemarks,
                            const TrackPoints* track);

    void savePosition(const PositionRecord& report);

    // What older servers stored without it, filled in at start: a field's
    // start and end as time stamps (where its texts read as dates, in zone)
    // and a track's times, boom states and widths (read again from its
    // file). A file waiting for its record is read again when the record
    // comes. Returns how many fields and tracks were filled in.
    struct Completed {
        int fields = 0;
        int tracks = 0;
    };
    Completed completeOlderRows(const QTimeZone& zone);

    // Blobs that a row refers to (for the clean-up at start).
    std::set<QString> referencedBlobs();

    // Counts for tests and the load generator.
    std::int64_t count(const QString& table);

private:
    // Throws UnitRefused for a unit not yet stored when the day's new units
    // are all there.
    void admitUnit(QSqlDatabase& tx, const UnitId& unit);
    qint64 unitId(QSqlDatabase& tx, const UnitId& unit);
    std::pair<qint64, qint64> recordRows(QSqlDatabase& tx, const FileRecord& r, const Received& bytes);

    Database& db_;
    FileStore& files_;
    std::unique_ptr<PositionBatches> batches_; // PostgreSQL
    int newUnitsPerDay_ = 0;
    std::mutex knownLock_;
    std::set<std::pair<QString, QString>> known_; // units found stored (units are never removed)
};

} // namespace kv::office
