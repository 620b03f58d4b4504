#pragma once
// A field's coverage handed to farm software, or the coverage of every
// field worked in a period in one file: the KML documents the unit sent,
// GeoJSON, a shapefile (through GDAL/OGR) and ISO 11783-10 TaskData.
#include "office/store/FieldQueries.h"

#include <QByteArray>
#include <QString>
#include <QTimeZone>

#include <optional>
#include <string>
#include <vector>

namespace kv::office {

enum class ExportFormat { Kml, GeoJson, Shapefile, IsoXml };

// "kml", "geojson", "shp", "isoxml".
std::optional<ExportFormat> exportFormatOf(const std::string& name);

// An uploaded document of a field, where the file store keeps it.
struct ExportDocument {
    FieldFile file;
    QString path;
};

// A field with all that is exported of it.
struct ExportField {
    FieldInfo info;
    std::vector<FieldShape> shapes;
    std::vector<ExportDocument> documents;
};

struct ExportFile {
    QByteArray bytes;
    QString fileName;
    std::string mime;
};

// The fields in format; stem names the file ("field-12",
// "work-2026-12-11_2026-12-12"); zone: the farm's, for dates and the time
// logs. Throws std::runtime_error when it cannot be made.
ExportFile exportFields(ExportFormat format, const std::vector<ExportField>& fields, const QString& stem, const QTimeZone& zone);

} // namespace kv::office
