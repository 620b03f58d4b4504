/*
 * Maps a format's name to its kind, and turns a list of fields into one downloadable file by
 * handing the work to that format's exporter and naming the file after the stem.
 */
#include "office/exports/FieldExport.h"

#include "office/exports/GeoJsonExport.h"
#include "office/exports/IsoxmlExport.h"
#include "office/exports/KmlArchive.h"
#include "office/exports/ShapefileExport.h"

namespace kv::office {

std::optional<ExportFormat> exportFormatOf(const std::string& name)
{
    // Matching is exact and case-sensitive; any other name, such as "KML" or an empty one, gives
    // nothing.
    if (name == "kml")
        return ExportFormat::Kml;
    if (name == "geojson")
        return ExportFormat::GeoJson;
    if (name == "shp")
        return ExportFormat::Shapefile;
    if (name == "isoxml")
        return ExportFormat::IsoXml;
    return std::nullopt;
}

ExportFile exportFields(ExportFormat format, const std::vector<ExportField>& fields, const QString& stem, const QTimeZone& zone)
{
    switch (format) {
    case ExportFormat::Kml:
        return {kmlArchive(fields), stem + QStringLiteral("-kml.zip"), "application/zip"};
    case ExportFormat::GeoJson:
        return {geoJsonExport(fields, zone), stem + QStringLiteral(".geojson"), "application/geo+json"};
    case ExportFormat::Shapefile:
        return {shapefileExport(fields, zone), stem + QStringLiteral("-shp.zip"), "application/zip"};
    case ExportFormat::IsoXml:
        break;
    }
    // IsoXml breaks out of the switch and is built here, so every path returns a file; the KML
    // archive takes no zone, as it copies the uploaded documents unchanged.
    return {isoxmlExport(fields, zone), stem + QStringLiteral("-isoxml.zip"), "application/zip"};
}

} // namespace kv::office
