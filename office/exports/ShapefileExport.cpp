/*
 * Builds the shapefile export as a zip. For each field, every strip shape becomes a polygon in the
 * "coverage" layer and every other shape that is not a track becomes one in the "boundaries"
 * layer. Each feature carries the field's label and number, the unit's label, a day and an area in
 * hectares. The two layers share the same attributes except the last integer one, named "strip" or
 * "k". When all features are written, the dataset is closed, and each of its files is copied into
 * an in-memory zip whose bytes are returned.
 */
#include "office/exports/ShapefileExport.h"

#include "office/exports/Coverage.h"
#include "office/exports/OgrDataset.h"
#include "office/exports/WorkReport.h"
#include "office/exports/ZipArchive.h"

#include <QDateTime>

namespace kv::office {
namespace {

// The attributes both layers share; dBASE names are ten letters at most.
struct Attributes {
    OGRFieldDefn field{"field", OFTString};
    OGRFieldDefn number{"field_no", OFTInteger};
    OGRFieldDefn unit{"unit", OFTString};
    OGRFieldDefn date{"date", OFTDate};
    OGRFieldDefn area{"area_ha", OFTReal};
    OGRFieldDefn seq;
    // seqName names the sixth attribute, the only one that differs between the two layers.
    explicit Attributes(const char* seqName)
        : seq(seqName, OFTInteger)
    {
        field.SetWidth(120);
        unit.SetWidth(120);
        area.SetWidth(14);
        area.SetPrecision(4);
    }
    std::vector<OGRFieldDefn*> all() { return {&field, &number, &unit, &date, &area, &seq}; }
};

// Without a time the date stays unset. The day is the calendar day of the instant in the given
// zone, so an instant late in the UTC evening can fall on the next day in a zone east of UTC.
void setDay(OGRFeature& feature, const std::optional<std::int64_t>& ms, const QTimeZone& zone)
{
    if (!ms)
        return;
    const QDate d = QDateTime::fromMSecsSinceEpoch(*ms, zone).date();
    feature.SetField("date", d.year(), d.month(), d.day());
}

} // namespace

QByteArray shapefileExport(const std::vector<ExportField>& fields, const QTimeZone& zone)
{
    OgrDataset out("ESRI Shapefile", QStringLiteral("shp"));
    Attributes strips("strip"), boundaries("k");
    OGRLayer* coverage = out.layer("coverage", wkbPolygon, strips.all(), {"ENCODING=UTF-8"});
    OGRLayer* measured = out.layer("boundaries", wkbPolygon, boundaries.all(), {"ENCODING=UTF-8"});
    for (const ExportField& f : fields) {
        const FieldHead& head = f.info.head;
        const QByteArray field = fieldLabel(head).toUtf8();
        const QByteArray unit = unitLabel(f.info.val, f.info.num, f.info.unitDisplayName).toUtf8();
        const auto starts = stripStarts(f.shapes);
        std::size_t strip = 0;
        for (const FieldShape& s : f.shapes) {
            // Tracks have no layer in this export and are skipped.
            if (s.kind == u"track")
                continue;
            const bool isStrip = s.kind == u"strip";
            OGRFeature feature((isStrip ? coverage : measured)->GetLayerDefn());
            feature.SetField("field", field.constData());
            feature.SetField("field_no", head.number);
            feature.SetField("unit", unit.constData());
            if (isStrip) {
                const auto geometry = validPolygon(s.points);
                // The strip's area is computed on the ground from its validated polygon in square
                // metres; dividing by 10000 gives hectares, so 25000 m² is written as 2.5. Strip
                // numbers are written one-based.
                feature.SetField("area_ha", groundArea(*geometry) / 10000);
                feature.SetField("strip", s.seq + 1);
                // The n-th strip in shape order takes the n-th start from stripStarts. When there
                // are fewer starts than strips, the remaining strips take the field's start time.
                setDay(feature, strip < starts.size() ? starts[strip] : head.beganAt, zone);
                ++strip;
                feature.SetGeometry(geometry.get());
                OgrDataset::write(coverage, feature);
            } else {
                // A boundary keeps the area the unit measured rather than recomputing it, and its
                // geometry is the polygon as drawn.
                feature.SetField("area_ha", s.areaM2 / 10000);
                feature.SetField("k", s.k);
                setDay(feature, head.beganAt, zone);
                const auto drawn = polygonAsDrawn(s.points);
                feature.SetGeometry(drawn.get());
                OgrDataset::write(measured, feature);
            }
        }
    }
    // The dataset is closed before its files are listed and read into the zip.
    out.close();
    ZipArchive zip;
    for (const QString& name : out.files())
        zip.add(name, out.bytes(name));
    return zip.finish();
}

} // namespace kv::office
