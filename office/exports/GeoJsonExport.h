#pragma once
// The coverage of fields as one GeoJSON FeatureCollection (RFC 7946, WGS 84
// longitude, latitude), written by GDAL's GeoJSON driver: each sprayed
// strip a polygon with its area and day, each measured boundary with the
// area the unit measured, and the track as a line with the time, speed,
// boom state and working width of every point.
#include "office/exports/FieldExport.h"

namespace kv::office {

QByteArray geoJsonExport(const std::vector<ExportField>& fields, const QTimeZone& zone);

} // namespace kv::office
