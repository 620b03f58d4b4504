/*
 * Turns drawn rings into GDAL polygons, repairs invalid ones, measures their ground area, and
 * reads strip start times off a field's track. A ring becomes a one-ring polygon in lon, lat
 * order. validPolygon keeps only the area parts of a repair, and groundArea projects a copy onto
 * an equal-area plane centred on the shape. The track helpers treat kNoTime as a point without a
 * time.
 */
#include "office/exports/Coverage.h"

#include <ogr_spatialref.h>

#include <stdexcept>

namespace kv::office {

std::unique_ptr<OGRPolygon> polygonAsDrawn(const std::vector<LonLat>& ring)
{
    auto polygon = std::make_unique<OGRPolygon>();
    auto* r = new OGRLinearRing();
    for (const LonLat& p : ring)
        r->addPoint(p.lon, p.lat);
    // Adds the first point again at the end when the ring does not already end on it; from the
    // next line on, the polygon owns the ring.
    r->closeRings();
    polygon->addRingDirectly(r);
    return polygon;
}

std::unique_ptr<OGRGeometry> validPolygon(const std::vector<LonLat>& ring)
{
    std::unique_ptr<OGRPolygon> polygon = polygonAsDrawn(ring);
    // Rings under three points are not repaired; an invalid polygon is also returned as drawn when
    // MakeValid gives nothing.
    if (ring.size() < 3 || polygon->IsValid())
        return polygon;
    std::unique_ptr<OGRGeometry> valid(polygon->MakeValid());
    if (!valid)
        return polygon;
    // Only the areas: a part that collapsed to a line covers nothing.
    auto areas = std::make_unique<OGRMultiPolygon>();
    const auto take = [&](const OGRGeometry* g) {
        const OGRwkbGeometryType t = wkbFlatten(g->getGeometryType());
        if (t == wkbPolygon)
            areas->addGeometry(g);
        else if (t == wkbMultiPolygon)
            for (const OGRPolygon* p : *g->toMultiPolygon())
                areas->addGeometry(p);
    };
    if (wkbFlatten(valid->getGeometryType()) == wkbGeometryCollection)
        for (const OGRGeometry* g : *valid->toGeometryCollection())
            take(g);
    else
        take(valid.get());
    // A single area part comes back as a plain polygon; several, or none, come back as a
    // multipolygon.
    if (areas->getNumGeometries() == 1)
        return std::unique_ptr<OGRGeometry>(areas->getGeometryRef(0)->clone());
    return areas;
}

double groundArea(const OGRGeometry& polygon)
{
    OGREnvelope e;
    polygon.getEnvelope(&e);
    OGRSpatialReference wgs84;
    wgs84.SetWellKnownGeogCS("WGS84");
    // Longitude first, matching the x, y order that polygonAsDrawn writes.
    wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    OGRSpatialReference local;
    // A Lambert azimuthal equal-area plane centred on the envelope keeps areas, so the plane area
    // in m² is the ground area.
    const QByteArray laea = QStringLiteral("+proj=laea +lat_0=%1 +lon_0=%2 +datum=WGS84 +units=m +no_defs")
                                .arg((e.MinY + e.MaxY) / 2, 0, 'f', 9)
                                .arg((e.MinX + e.MaxX) / 2, 0, 'f', 9)
                                .toLatin1();
    if (local.importFromProj4(laea.constData()) != OGRERR_NONE)
        throw std::runtime_error("no projection for the areas");
    std::unique_ptr<OGRCoordinateTransformation> toLocal(OGRCreateCoordinateTransformation(&wgs84, &local));
    if (!toLocal)
        throw std::runtime_error("no projection for the areas");
    std::unique_ptr<OGRGeometry> g(polygon.clone());
    if (g->transform(toLocal.get()) != OGRERR_NONE)
        throw std::runtime_error("cannot project a polygon for its area");
    const OGRwkbGeometryType t = wkbFlatten(g->getGeometryType());
    if (t == wkbPolygon)
        return g->toPolygon()->get_Area();
    if (t == wkbMultiPolygon)
        return g->toMultiPolygon()->get_Area();
    // Any other geometry type left after projecting counts as no area.
    return 0;
}

const FieldShape* trackOf(const std::vector<FieldShape>& shapes)
{
    for (const FieldShape& s : shapes)
        if (s.kind == u"track")
            return &s;
    return nullptr;
}

std::optional<std::int64_t> firstTime(const FieldShape& track)
{
    for (const std::int64_t t : track.times)
        if (t != kNoTime)
            return t;
    return std::nullopt;
}

std::vector<std::optional<std::int64_t>> stripStarts(const std::vector<FieldShape>& shapes)
{
    std::vector<std::optional<std::int64_t>> out;
    const FieldShape* track = trackOf(shapes);
    if (!track || track->times.empty())
        return out;
    // A strip starts where fills turns on: fills 0, 1, 1, 0, 1 give starts at points 1 and 4, each
    // with its time or nullopt.
    for (std::size_t i = 0; i < track->fills.size(); ++i)
        if (track->fills[i] && (i == 0 || !track->fills[i - 1]))
            out.push_back(track->times[i] == kNoTime ? std::nullopt : std::optional(track->times[i]));
    return out;
}

} // namespace kv::office
