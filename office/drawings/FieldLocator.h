#pragma once
// Which field a position lies in: inside one of the field's measured
// boundaries. Where boundaries nest or overlap, the smallest measurement
// that holds the point wins (a part of a field measured inside the whole).
// The boundaries are read once and again only when a field was recorded
// since (by this server or another one on the same database).
#include "office/store/FieldQueries.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace kv::office {

// Whether the point lies inside the ring (its first point need not be
// repeated at the end); a point on the outline may go either way.
bool ringContains(const std::vector<LonLat>& ring, double lon, double lat);

class FieldLocator {
public:
    explicit FieldLocator(Database& db);

    // The field at lat, lon (degrees), if any.
    std::optional<std::int64_t> fieldAt(double lat, double lon);

private:
    struct Ring {
        BoundaryRing ring;
        double minLon, maxLon, minLat, maxLat;
    };
    void refresh(); // under lock_

    FieldQueries fields_;
    std::mutex lock_;
    std::optional<FieldsStamp> stamp_;
    std::vector<Ring> rings_;
};

} // namespace kv::office
