#pragma once
// The coverage of fields as a shapefile for farm software, written by
// GDAL's shapefile driver and zipped: the layer "coverage" holds every
// sprayed strip as a polygon (field, unit, day, area in ha), the layer
// "boundaries" every measured boundary (the area the unit measured); both
// in WGS 84, text in UTF-8 (the .cpg says so).
#include "office/exports/FieldExport.h"

namespace kv::office {

QByteArray shapefileExport(const std::vector<ExportField>& fields, const QTimeZone& zone);

} // namespace kv::office
