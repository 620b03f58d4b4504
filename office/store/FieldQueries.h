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
    std::optional<double> workedM2;
};

// A line of a field's geometry.
struct FieldShape {
    QString kind; // "track", "strip" or "boundary"
    int k = 0, seq = 0;
    double areaM2 = 0; // of the file it came from
    std::vector<LonLat> points;
    std::vector<double> speeds; // km/h per point (track)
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

private:
    Database& db_;
};

} // namespace kv::office
