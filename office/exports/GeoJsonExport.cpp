/*
 * Writes every field's shapes as features of one GeoJSON layer through OgrDataset, then reads the
 * finished file back from memory. Each feature carries the field's and the unit's attributes.
 * Strips get a geometry made valid and an area computed from it. Boundaries keep their drawn ring
 * and the area the unit measured, and the track becomes a line with lists that hold one entry per
 * point. The dataset is closed before its bytes are read, as the driver finishes the file only on
 * close.
 */
#include "office/exports/GeoJsonExport.h"

#include "office/exports/Coverage.h"
#include "office/exports/OgrDataset.h"
#include "office/exports/WorkReport.h"

#include <QDateTime>

namespace kv::office {
namespace {

// Gives the calendar day in the farm's zone, so a strip begun late in the evening UTC can fall on
// the next day where the zone is ahead of UTC; an absent time gives an empty array, which callers
// take as "leave the date out".
QByteArray day(const std::optional<std::int64_t>& ms, const QTimeZone& zone)
{
    return ms ? QDateTime::fromMSecsSinceEpoch(*ms, zone).date().toString(Qt::ISODate).toLatin1() : QByteArray();
}

} // namespace

QByteArray geoJsonExport(const std::vector<ExportField>& fields, const QTimeZone& zone)
{
    OgrDataset out("GeoJSON", QStringLiteral("coverage.geojson"));
    OGRFieldDefn kind("kind", OFTString), fieldId("field_id", OFTInteger64), field("field", OFTString), number("field_no", OFTInteger),
        unit("unit", OFTString), unitId("unit_id", OFTInteger64), date("date", OFTString), seq("seq", OFTInteger), k("k", OFTInteger),
        areaM2("area_m2", OFTReal), areaHa("area_ha", OFTReal), times("times", OFTStringList), speeds("speeds_kmh", OFTRealList),
        boom("boom_on", OFTIntegerList), widths("widths_m", OFTRealList);
    // wkbUnknown lets polygons and lines share the layer; every attribute is declared here, and
    // each feature leaves unset the ones its kind does not use.
    OGRLayer* layer = out.layer("coverage", wkbUnknown,
                                {&kind, &fieldId, &field, &number, &unit, &unitId, &date, &seq, &k, &areaM2, &areaHa, &times, &speeds,
                                 &boom, &widths},
                                {"RFC7946=YES", "WRITE_NAME=NO"});
    for (const ExportField& f : fields) {
        const FieldHead& head = f.info.head;
        const auto common = [&](OGRFeature& feature, const char* what) {
            feature.SetField("kind", what);
            feature.SetField("field_id", GIntBig(head.id));
            feature.SetField("field", fieldLabel(head).toUtf8().constData());
            feature.SetField("field_no", head.number);
            feature.SetField("unit", unitLabel(f.info.val, f.info.num, f.info.unitDisplayName).toUtf8().constData());
            feature.SetField("unit_id", GIntBig(f.info.unitId));
        };
        // Starts are matched to strips by position: the n-th strip in shape order takes starts[n],
        // and a strip beyond the list takes the field's begin time.
        const auto starts = stripStarts(f.shapes);
        std::size_t strip = 0;
        for (const FieldShape& s : f.shapes) {
            // The track is written once after this loop, so its place among the shapes does not
            // matter.
            if (s.kind == u"track")
                continue;
            OGRFeature feature(layer->GetLayerDefn());
            common(feature, s.kind == u"strip" ? "strip" : "boundary");
            if (s.kind == u"strip") {
                const auto geometry = validPolygon(s.points);
                const double m2 = groundArea(*geometry);
                feature.SetField("seq", s.seq);
                feature.SetField("area_m2", m2);
                feature.SetField("area_ha", m2 / 10000);
                const auto started = strip < starts.size() ? starts[strip] : head.beganAt;
                ++strip;
                if (const QByteArray d = day(started, zone); !d.isEmpty())
                    feature.SetField("date", d.constData());
                feature.SetGeometry(geometry.get());
            } else {
                // The boundary's area is the one the unit measured; its ring is neither made valid
                // nor measured here.
                feature.SetField("k", s.k);
                feature.SetField("area_m2", s.areaM2);
                feature.SetField("area_ha", s.areaM2 / 10000);
                if (const QByteArray d = day(head.beganAt, zone); !d.isEmpty())
                    feature.SetField("date", d.constData());
                const auto drawn = polygonAsDrawn(s.points);
                feature.SetGeometry(drawn.get());
            }
            OgrDataset::write(layer, feature);
        }
        if (const FieldShape* track = trackOf(f.shapes)) {
            OGRFeature feature(layer->GetLayerDefn());
            common(feature, "track");
            // A track with no known time takes the field's begin time for its date.
            if (const QByteArray d = day(firstTime(*track).has_value() ? firstTime(*track) : head.beganAt, zone); !d.isEmpty())
                feature.SetField("date", d.constData());
            OGRLineString line;
            for (const LonLat& p : track->points)
                line.addPoint(p.lon, p.lat);
            feature.SetGeometry(&line);
            feature.SetField("speeds_kmh", int(track->speeds.size()), track->speeds.data());
            if (!track->times.empty()) {
                CPLStringList texts;
                // A point without a time gets an empty string rather than being dropped, so the
                // n-th entries of times, speeds_kmh, boom_on and widths_m all belong to the n-th
                // point of the line; known times are written in UTC with milliseconds.
                for (const std::int64_t t : track->times)
                    texts.AddString(t == kNoTime ? ""
                                                 : QDateTime::fromMSecsSinceEpoch(t, Qt::UTC).toString(Qt::ISODateWithMs).toLatin1().constData());
                feature.SetField("times", texts.List());
                // Fills are copied into ints because OGR's integer-list setter takes an int array.
                std::vector<int> on(track->fills.begin(), track->fills.end());
                feature.SetField("boom_on", int(on.size()), on.data());
                feature.SetField("widths_m", int(track->widths.size()), track->widths.data());
            }
            OgrDataset::write(layer, feature);
        }
    }
    out.close();
    return out.bytes(QStringLiteral("coverage.geojson"));
}

} // namespace kv::office
