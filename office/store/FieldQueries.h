#pragma once
// What the API and the drawings read of the fields: a unit's fields with
// their files, a field with its unit, its geometry, the fields uploaded last.
#include "office/protocol/Documents.h"
#include "office/store/Database.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace kv::office {

struct FieldHead {
    std::int64_t id = 0;
    int number = 0; // on the unit
    QString name;
    QString dateBegin, dateEnd; // as the unit sent them
    std::int64_t uploaded = 0;  // ms since 1970 UTC
    std::optional<QString> displayName;               // given by the manager
    std::optional<std::int64_t> beganAt, endedAt;     // the dates read, ms since 1970 UTC
};

struct Boundary {
    int k = 0;
    double areaM2 = 0;
};

// A field in a unit's list.
struct FieldSummary {
    FieldHead head;
    std::optional<QString> trackFile; // the track's file name
    std::optional<double> workedM2;   // sent with the strips
    std::vector<Boundary> boundaries; // by k
};

// A field with whose it is, for its drawing.
struct FieldInfo {
    FieldHead head;
    std::int64_t unitId = 0;
    QString val, num;
    std::optional<QString> unitDisplayName; // given by the manager
    std::optional<double> workedM2;
};

// A file of a field as it was uploaded.
struct FieldFile {
    int kind = 0; // the record's type: -1 track, 0 strips, 1 measurement
    int k = 0;
    QString fileName;
    QString blob; // in the file store
};

// A line of a field's geometry.
struct FieldShape {
    QString kind; // "track", "strip" or "boundary"
    int k = 0, seq = 0;
    double areaM2 = 0; // of the file it came from
    std::vector<LonLat> points;
    std::vector<double> speeds; // km/h per point (track)
    // Per point of a track (empty for other shapes, and for a track an
    // older server stored whose file is gone): the receiver's UTC, ms since
    // 1970 (kNoTime when the record had none), the boom state, the working
    // width in metres, the fix quality as GGA gives it.
    std::vector<std::int64_t> times;
    std::vector<std::uint8_t> fills;
    std::vector<double> widths;
    std::vector<std::uint8_t> qualities;
};

// A measured boundary of a field (the outer ring of one placemark).
struct BoundaryRing {
    std::int64_t fieldId = 0;
    int k = 0;
    double areaM2 = 0; // of the measurement, as the unit computed it
    std::vector<LonLat> points;
};

// What changes whenever a field is added or a file of one is recorded.
struct FieldsStamp {
    std::int64_t fields = 0;
    std::int64_t lastUpload = 0; // ms since 1970 UTC
    bool operator==(const FieldsStamp&) const = default;
};

class FieldQueries {
public:
    explicit FieldQueries(Database& db);

    // The unit's fields by id, each with its files.
    std::vector<FieldSummary> unitFields(std::int64_t unitId);
    std::optional<FieldInfo> field(std::int64_t id);
    // The field's lines: the track, the strips, the boundaries by k.
    std::vector<FieldShape> shapes(std::int64_t id);
    // The ids of the fields uploaded last, newest first.
    std::vector<std::int64_t> recentlyUploaded(int fields);
    // The fields whose last upload came at or after sinceMs, by id.
    std::vector<FieldInfo> uploadedSince(std::int64_t sinceMs);
    // Every field's measured boundaries.
    std::vector<BoundaryRing> boundaryRings();
    FieldsStamp stamp();
    // The fields worked between fromMs (included) and toMs (not): their
    // track has times in that span, or, without track times, their start
    // and end meet it. Of one unit only when unitId is given. By unit, then start.
    std::vector<FieldInfo> workedIn(std::int64_t fromMs, std::int64_t toMs, std::optional<std::int64_t> unitId = std::nullopt);
    // The field's files as they were uploaded, by kind and k.
    std::vector<FieldFile> files(std::int64_t id);

private:
    Database& db_;
};

} // namespace kv::office
