/*
 * Builds an ISO 11783-10 TaskData zip. It holds one main XML document with a device per unit and,
 * for each field, a partfield of its measured boundaries and a completed task. Each track with
 * times also gets a time log, written as a header XML and a BIN file. Devices are numbered first,
 * so that each task's time log can name the DET element of its unit. Binary values are written in
 * the host's byte order, which a static assertion pins to little-endian.
 */
#include "office/exports/IsoxmlExport.h"

#include "office/exports/Coverage.h"
#include "office/exports/WorkReport.h"
#include "office/exports/ZipArchive.h"

#include <QDateTime>
#include <QXmlStreamWriter>

#include <cmath>
#include <map>

namespace kv::office {
namespace {

constexpr const char* kWorkState = "008D";    // DDI 141, actual work state: 1 on, 0 off
constexpr const char* kWorkingWidth = "0043"; // DDI 67, actual working width, mm
// Days in the time log are counted from this day, so the day after it is day 1.
const QDate kEpoch(1980, 1, 1);               // the time log's day 0

// Fixed notation with nine decimals, so no exponent appears: 1e-5 becomes 0.000010000.
QString decimal(double v) { return QString::number(v, 'f', 9); }

// Local wall-clock time to the second, with no offset or zone mark; the zone only chooses the
// clock.
QString localTime(std::int64_t ms, const QTimeZone& zone)
{
    return QDateTime::fromMSecsSinceEpoch(ms, zone).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

template <typename T>
void put(QByteArray& out, T v)
{
    static_assert(std::endian::native == std::endian::little, "the time log is little-endian");
    // Copies the value's bytes as they lie in memory; the assertion makes that order
    // little-endian.
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// Degrees in units of 1e-7, rounded to the nearest: 55.75580004 gives 557558000.
std::int32_t degrees7(double degrees) { return std::int32_t(std::llround(degrees * 1e7)); }

// The time log of a track: its header and its binary records.
struct TimeLog {
    QByteArray header, records;
};

// Writes the header that declares which values each record holds, then one record per point that
// has a time. The track's times, qualities, fills and widths are indexed by point, so each must be
// at least as long as points.
TimeLog timeLog(const FieldShape& track, const QString& element, const QTimeZone& zone)
{
    TimeLog log;
    QXmlStreamWriter x(&log.header);
    x.setAutoFormatting(true);
    x.writeStartDocument();
    // Empty values: they are in every binary record, in this order.
    x.writeStartElement(QStringLiteral("TIM"));
    x.writeAttribute(QStringLiteral("A"), QString());
    x.writeAttribute(QStringLiteral("D"), QStringLiteral("4"));
    x.writeEmptyElement(QStringLiteral("PTN"));
    x.writeAttribute(QStringLiteral("A"), QString());
    x.writeAttribute(QStringLiteral("B"), QString());
    x.writeAttribute(QStringLiteral("D"), QString());
    for (const char* ddi : {kWorkState, kWorkingWidth}) {
        x.writeEmptyElement(QStringLiteral("DLV"));
        x.writeAttribute(QStringLiteral("A"), QLatin1String(ddi));
        x.writeAttribute(QStringLiteral("B"), QString());
        x.writeAttribute(QStringLiteral("C"), element);
    }
    x.writeEndElement();
    x.writeEndDocument();

    // Points without a time are skipped, so the BIN file may hold fewer records than the track has
    // points.
    for (std::size_t i = 0; i < track.points.size(); ++i) {
        if (track.times[i] == kNoTime)
            continue;
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(track.times[i], zone);
        // Each record's time is local: milliseconds since local midnight (08:00:00.500 gives
        // 28800500), then the day counted from kEpoch.
        put(log.records, std::uint32_t(local.time().msecsSinceStartOfDay()));
        put(log.records, std::uint16_t(kEpoch.daysTo(local.date())));
        put(log.records, degrees7(track.points[i].lat));
        put(log.records, degrees7(track.points[i].lon));
        put(log.records, std::uint8_t(track.qualities[i])); // GGA's quality and the position status agree
        // The count of logged values that follow (two), then each value behind its index among the
        // header's DLV elements: 0 for the work state, 1 for the width.
        put(log.records, std::uint8_t(2));
        put(log.records, std::uint8_t(0));
        put(log.records, std::int32_t(track.fills[i] ? 1 : 0));
        put(log.records, std::uint8_t(1));
        // Metres to millimetres, rounded: 3.25 m becomes 3250.
        put(log.records, std::int32_t(std::llround(track.widths[i] * 1000)));
    }
    return log;
}

// Writes one measured boundary as a PLN holding a single exterior LSG of its points, latitude
// before longitude, with the area rounded to whole square metres.
void boundary(QXmlStreamWriter& x, const FieldShape& b, bool outer)
{
    x.writeStartElement(QStringLiteral("PLN"));
    x.writeAttribute(QStringLiteral("A"), outer ? QStringLiteral("1") : QStringLiteral("8")); // the field's boundary; other
    x.writeAttribute(QStringLiteral("B"), QStringLiteral("Измерение %1").arg(b.k));
    x.writeAttribute(QStringLiteral("C"), QString::number(std::llround(b.areaM2)));
    x.writeStartElement(QStringLiteral("LSG"));
    x.writeAttribute(QStringLiteral("A"), QStringLiteral("1")); // the polygon's exterior
    for (const LonLat& p : b.points) {
        x.writeEmptyElement(QStringLiteral("PNT"));
        x.writeAttribute(QStringLiteral("A"), QStringLiteral("2"));
        x.writeAttribute(QStringLiteral("C"), decimal(p.lat));
        x.writeAttribute(QStringLiteral("D"), decimal(p.lon));
    }
    x.writeEndElement();
    x.writeEndElement();
}

void device(QXmlStreamWriter& x, const ExportField& f, int n)
{
    x.writeStartElement(QStringLiteral("DVC"));
    // n is the unit's place in first-appearance order; the same n names its DET, which the time
    // log's DLV elements point to.
    x.writeAttribute(QStringLiteral("A"), QStringLiteral("DVC%1").arg(n));
    x.writeAttribute(QStringLiteral("B"), unitLabel(f.info.val, f.info.num, f.info.unitDisplayName));
    // The unit id as sixteen uppercase hex digits, zero-padded: 255 gives 00000000000000FF.
    x.writeAttribute(QStringLiteral("D"), QStringLiteral("%1").arg(qulonglong(f.info.unitId), 16, 16, QLatin1Char('0')).toUpper());
    x.writeAttribute(QStringLiteral("E"), f.info.val + u' ' + f.info.num);
    x.writeAttribute(QStringLiteral("F"), QStringLiteral("00000000000000"));
    x.writeAttribute(QStringLiteral("G"), QStringLiteral("FF000000000000"));
    x.writeStartElement(QStringLiteral("DET"));
    x.writeAttribute(QStringLiteral("A"), QStringLiteral("DET%1").arg(n));
    x.writeAttribute(QStringLiteral("B"), QStringLiteral("1"));
    x.writeAttribute(QStringLiteral("C"), QStringLiteral("1")); // the device itself
    x.writeAttribute(QStringLiteral("D"), QStringLiteral("Опрыскиватель"));
    x.writeAttribute(QStringLiteral("E"), QStringLiteral("0"));
    x.writeAttribute(QStringLiteral("F"), QStringLiteral("0"));
    // These object ids are the ones the DPD entries below reuse, for the work state and the width.
    for (const char* object : {"2", "3"}) {
        x.writeEmptyElement(QStringLiteral("DOR"));
        x.writeAttribute(QStringLiteral("A"), QLatin1String(object));
    }
    x.writeEndElement();
    const struct {
        const char* object;
        const char* ddi;
        const char* name;
    } data[] = {{"2", kWorkState, "Состояние работы"}, {"3", kWorkingWidth, "Рабочая ширина"}};
    for (const auto& d : data) {
        x.writeEmptyElement(QStringLiteral("DPD"));
        x.writeAttribute(QStringLiteral("A"), QLatin1String(d.object));
        x.writeAttribute(QStringLiteral("B"), QLatin1String(d.ddi));
        x.writeAttribute(QStringLiteral("C"), QStringLiteral("1"));
        x.writeAttribute(QStringLiteral("D"), QStringLiteral("1"));
        x.writeAttribute(QStringLiteral("E"), QString::fromUtf8(d.name));
    }
    x.writeEndElement();
}

} // namespace

QByteArray isoxmlExport(const std::vector<ExportField>& fields, const QTimeZone& zone)
{
    ZipArchive zip;
    QByteArray main;
    QXmlStreamWriter x(&main);
    x.setAutoFormatting(true);
    x.writeStartDocument();
    x.writeStartElement(QStringLiteral("ISO11783_TaskData"));
    x.writeAttribute(QStringLiteral("VersionMajor"), QStringLiteral("4"));
    x.writeAttribute(QStringLiteral("VersionMinor"), QStringLiteral("3"));
    x.writeAttribute(QStringLiteral("ManagementSoftwareManufacturer"), QStringLiteral("kvOffice"));
    x.writeAttribute(QStringLiteral("ManagementSoftwareVersion"), QStringLiteral("1.0"));
    x.writeAttribute(QStringLiteral("DataTransferOrigin"), QStringLiteral("1"));

    // One device per unit.
    std::map<std::int64_t, int> devices;
    // Units are numbered from 1 in the order their first field appears, so a unit with several
    // fields gets a single DVC.
    for (const ExportField& f : fields)
        if (!devices.count(f.info.unitId)) {
            const int n = int(devices.size()) + 1;
            devices[f.info.unitId] = n;
            device(x, f, n);
        }

    int logs = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const ExportField& f = fields[i];
        // Partfields and tasks are numbered by the field's position in the list, from 1.
        const QString partfield = QStringLiteral("PFD%1").arg(i + 1);
        const FieldShape* outer = nullptr;
        // The boundary with the largest measured area becomes the partfield's own; on equal areas
        // the first stays, since the test is strict.
        for (const FieldShape& s : f.shapes)
            if (s.kind == u"boundary" && (!outer || s.areaM2 > outer->areaM2))
                outer = &s;
        x.writeStartElement(QStringLiteral("PFD"));
        x.writeAttribute(QStringLiteral("A"), partfield);
        x.writeAttribute(QStringLiteral("C"), fieldLabel(f.info.head));
        // A field without boundaries gets area 0 and no PLN.
        x.writeAttribute(QStringLiteral("D"), QString::number(outer ? std::llround(outer->areaM2) : 0));
        if (outer)
            boundary(x, *outer, true);
        for (const FieldShape& s : f.shapes)
            if (s.kind == u"boundary" && &s != outer)
                boundary(x, s, false);
        x.writeEndElement();

        x.writeStartElement(QStringLiteral("TSK"));
        x.writeAttribute(QStringLiteral("A"), QStringLiteral("TSK%1").arg(i + 1));
        x.writeAttribute(QStringLiteral("B"), fieldLabel(f.info.head));
        x.writeAttribute(QStringLiteral("E"), partfield);
        x.writeAttribute(QStringLiteral("G"), QStringLiteral("4")); // completed
        const FieldShape* track = trackOf(f.shapes);
        std::optional<std::int64_t> first, last;
        // The task's span runs from the earliest to the latest known time of the track, whatever
        // the order of its points.
        if (track)
            for (const std::int64_t t : track->times)
                if (t != kNoTime) {
                    first = first ? std::min(*first, t) : t;
                    last = last ? std::max(*last, t) : t;
                }
        // With no track time, the field's recorded begin and end are used; if the begin is absent
        // too, the task has no TIM, and without an end it has only a start.
        if (!first) {
            first = f.info.head.beganAt;
            last = f.info.head.endedAt;
        }
        if (first) {
            x.writeEmptyElement(QStringLiteral("TIM"));
            x.writeAttribute(QStringLiteral("A"), localTime(*first, zone));
            if (last)
                x.writeAttribute(QStringLiteral("B"), localTime(*last, zone));
            x.writeAttribute(QStringLiteral("D"), QStringLiteral("4")); // effective
        }
        if (track && !track->times.empty()) {
            // Log names run across all fields (TLG00001, TLG00002 and so on) and count only tracks
            // whose times list is not empty.
            const QString name = QStringLiteral("TLG%1").arg(++logs, 5, 10, QLatin1Char('0'));
            // devices already holds every unit from the first pass, so operator[] here only looks
            // up.
            const TimeLog log = timeLog(*track, QStringLiteral("DET%1").arg(devices[f.info.unitId]), zone);
            zip.add(QStringLiteral("TASKDATA/") + name + QStringLiteral(".XML"), log.header);
            zip.add(QStringLiteral("TASKDATA/") + name + QStringLiteral(".BIN"), log.records);
            x.writeEmptyElement(QStringLiteral("TLG"));
            x.writeAttribute(QStringLiteral("A"), name);
            x.writeAttribute(QStringLiteral("C"), QStringLiteral("1")); // binary
        }
        x.writeEndElement();
    }
    x.writeEndElement();
    x.writeEndDocument();
    // The main document is added last, once every task and time log has been written.
    zip.add(QStringLiteral("TASKDATA/TASKDATA.XML"), main);
    return zip.finish();
}

} // namespace kv::office
