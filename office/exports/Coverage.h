#pragma once
// The geometry the GeoJSON and the shapefile share: a sprayed strip as a
// valid polygon with its area, the day each strip was sprayed, and a field's
// names and units as the attributes show them.
#include "office/exports/FieldExport.h"

#include <ogr_geometry.h>

#include <memory>

namespace kv::office {

// A polygon of lon, lat (a ring as the unit drew it, not closed) made
// valid: a strip that turns over itself becomes the area it covers.
std::unique_ptr<OGRGeometry> validPolygon(const std::vector<LonLat>& ring);

// The ring as the unit drew it (a measured boundary is shown as measured).
std::unique_ptr<OGRPolygon> polygonAsDrawn(const std::vector<LonLat>& ring);

// Square metres of a polygon of lon, lat, on the ground (an equal-area
// projection around it).
double groundArea(const OGRGeometry& polygon);

// The time each strip of the field began (the first point of each run of
// the boom switched on, in the track's order, as the unit cut its strips);
// nothing where the track does not tell.
std::vector<std::optional<std::int64_t>> stripStarts(const std::vector<FieldShape>& shapes);

// The field's track, or null.
const FieldShape* trackOf(const std::vector<FieldShape>& shapes);
// The track's first time; nothing without one.
std::optional<std::int64_t> firstTime(const FieldShape& track);

} // namespace kv::office
