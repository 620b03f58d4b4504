/*
 * Finds the field a position lies in from boundary rings held in memory. fieldAt takes the lock
 * and lets refresh rebuild the rings only when the database's fields stamp has moved. It then
 * tests each ring whose bounding box holds the point.
 */
#include "office/drawings/FieldLocator.h"

#include <algorithm>

namespace kv::office {

bool ringContains(const std::vector<LonLat>& ring, double lon, double lat)
{
    // Crossings of a ray to the east; a field is small enough for a plane
    // of degrees.
    bool inside = false;
    const std::size_t n = ring.size();
    // j trails i by one and starts at the last point, so the edge from the last point back to the
    // first closes the ring without repeating it.
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const LonLat& a = ring[i];
        const LonLat& b = ring[j];
        if ((a.lat > lat) != (b.lat > lat) && lon < (b.lon - a.lon) * (lat - a.lat) / (b.lat - a.lat) + a.lon)
            inside = !inside;
    }
    // Fewer than three points enclose nothing, whatever the crossings gave.
    return n >= 3 && inside;
}

FieldLocator::FieldLocator(Database& db)
    : fields_(db)
{
}

void FieldLocator::refresh()
{
    const FieldsStamp now = fields_.stamp();
    if (stamp_ && *stamp_ == now)
        return;
    rings_.clear();
    for (BoundaryRing& b : fields_.boundaryRings()) {
        if (b.points.size() < 3)
            continue;
        // The box is worked out once here, so fieldAt can pass over most rings with four
        // comparisons.
        Ring r{std::move(b), 0, 0, 0, 0};
        const auto [lonLo, lonHi] = std::minmax_element(r.ring.points.begin(), r.ring.points.end(),
                                                        [](const LonLat& x, const LonLat& y) { return x.lon < y.lon; });
        const auto [latLo, latHi] = std::minmax_element(r.ring.points.begin(), r.ring.points.end(),
                                                        [](const LonLat& x, const LonLat& y) { return x.lat < y.lat; });
        r.minLon = lonLo->lon;
        r.maxLon = lonHi->lon;
        r.minLat = latLo->lat;
        r.maxLat = latHi->lat;
        rings_.push_back(std::move(r));
    }
    stamp_ = now;
}

std::optional<std::int64_t> FieldLocator::fieldAt(double lat, double lon)
{
    std::lock_guard guard(lock_);
    refresh();
    const Ring* best = nullptr;
    for (const Ring& r : rings_) {
        if (lon < r.minLon || lon > r.maxLon || lat < r.minLat || lat > r.maxLat)
            continue;
        // The area test runs first, so a ring no smaller than the best so far skips the crossing
        // test; on equal areas the earlier ring stays.
        if ((!best || r.ring.areaM2 < best->ring.areaM2) && ringContains(r.ring.points, lon, lat))
            best = &r;
    }
    return best ? std::optional(best->ring.fieldId) : std::nullopt;
}

} // namespace kv::office
