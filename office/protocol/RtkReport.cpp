/*
 * Reads a position report into a PositionRecord for the database. Every field is first checked for
 * NUL bytes and then decoded from the unit's code page. The two coordinates must parse, or the
 * whole report is refused. The other parts only fill what they can: the date and time become
 * fixTime, the RMC sentence gives status, speed, course and mode, and each GSV summary's ending
 * gives a satellite count. The map overload gathers the parts into ReportFields and then takes the
 * same path.
 */
#include "office/protocol/RtkReport.h"

#include "calendar/export/ExportText.h"
#include "core/NmeaSplitter.h"

#include "common/Cp1251.h"
#include "common/NumberForm.h"

#include <QDateTime>

#include <cmath>
#include <stdexcept>

namespace kv::office {
namespace {

// The count a summary ends with: "...,*02;" gives 2; 0 for an empty one.
int summaryCount(const QByteArray& summary)
{
    const qsizetype star = summary.lastIndexOf(",*");
    if (star < 0 || !summary.endsWith(';'))
        return 0;
    bool ok = false;
    // The slice runs from just after ",*" up to, but not including, the final ';'. In "...,*02;"
    // (size 8, star 3) that is mid(5, 2) = "02", which gives 2. A text that is not a number also
    // gives 0.
    const int n = summary.mid(star + 2, summary.size() - star - 3).toInt(&ok);
    return ok && n >= 0 ? n : 0;
}

std::optional<double> realOf(QByteArrayView text)
{
    // Infinity and NaN are refused as well, so a coordinate or a speed is always a finite number.
    const auto v = kv::parseReal(std::string_view(text.data(), std::size_t(text.size())));
    if (!v || !std::isfinite(*v))
        return std::nullopt;
    return v;
}

// Text as stored: never null (an empty field is empty text, not a missing one).
QString text(const QString& s) { return s.isNull() ? QStringLiteral("") : s; }

} // namespace

std::optional<double> reportDegrees(const QByteArray& text, bool latitude)
{
    const qsizetype blank = text.indexOf(' ');
    // The blank must stand exactly one character before the end, so the form is number, one blank,
    // one hemisphere letter. "5502,1234 N" has its blank at 9 and size 11.
    if (blank <= 0 || blank + 2 != text.size())
        return std::nullopt;
    const char hemisphere = text.back();
    const bool negative = latitude ? hemisphere == 'S' : hemisphere == 'W';
    const bool positive = latitude ? hemisphere == 'N' : hemisphere == 'E';
    if (!negative && !positive)
        return std::nullopt;
    const auto v = realOf(QByteArrayView(text).first(blank));
    // The hemisphere carries the sign, so a written minus is refused.
    if (!v || *v < 0)
        return std::nullopt;
    const double d = calendar::NmeaToDegrees(*v);
    // The range is checked after the conversion to degrees, against 90 for a latitude and 180 for
    // a longitude.
    if (d > (latitude ? 90.0 : 180.0))
        return std::nullopt;
    return negative ? -d : d;
}

PositionRecord readRtkReport(const std::map<std::string, QByteArray>& parts)
{
    return readRtkReport(wire::readReportParts(parts));
}

PositionRecord readRtkReport(const wire::ReportFields& report)
{
    // A NUL byte is in no text a unit sends; the database would refuse it.
    const std::pair<const char*, const QByteArray*> fields[] = {
        {"val", &report.val}, {"num", &report.num}, {"wgs84_lat", &report.wgs84_lat}, {"wgs84_long", &report.wgs84_long},
        {"wgs84_date", &report.wgs84_date}, {"wgs84_time", &report.wgs84_time}, {"nmea_rmc", &report.nmea_rmc},
        {"nmea_gpgsv", &report.nmea_gpgsv}, {"nmea_glgsv", &report.nmea_glgsv}};
    // The check runs on the raw bytes, before any decoding.
    for (const auto& [name, value] : fields)
        if (value->contains('\0'))
            throw std::invalid_argument(std::string("a NUL byte in ") + name);
    PositionRecord r;
    r.unit = {fromCp1251(report.val), fromCp1251(report.num)};
    // A unit is only identified by both val and num, so an empty one refuses the report.
    if (r.unit.val.isEmpty() || r.unit.num.isEmpty())
        throw std::invalid_argument("empty val or num");
    const auto lat = reportDegrees(report.wgs84_lat, true);
    const auto lon = reportDegrees(report.wgs84_long, false);
    if (!lat)
        throw std::invalid_argument("wgs84_lat is not a latitude (ddmm,mmmm N)");
    if (!lon)
        throw std::invalid_argument("wgs84_long is not a longitude (dddmm,mmmm E)");
    r.lat = *lat;
    r.lon = *lon;
    r.wgs84Lat = text(fromCp1251(report.wgs84_lat));
    r.wgs84Long = text(fromCp1251(report.wgs84_long));
    r.wgs84Date = text(fromCp1251(report.wgs84_date));
    r.wgs84Time = text(fromCp1251(report.wgs84_time));
    r.rmc = text(fromCp1251(report.nmea_rmc));
    r.gpgsv = text(fromCp1251(report.nmea_gpgsv));
    r.glgsv = text(fromCp1251(report.nmea_glgsv));

    // If either part does not parse, the QDateTime is invalid and fixTime stays empty; this does
    // not refuse the report.
    const QDateTime fix(QDate::fromString(r.wgs84Date, QStringLiteral("dd.MM.yyyy")),
                        QTime::fromString(r.wgs84Time, QStringLiteral("HH:mm:ss")), Qt::UTC);
    if (fix.isValid())
        r.fixTime = fix.toMSecsSinceEpoch();

    // The RMC sentence through the monitor's own splitter ("." is stored as ",").
    gps::NmeaSplitter rmc;
    QByteArray sentence = report.nmea_rmc;
    // A line ending is added so that the splitter sees a complete line even when the unit sent
    // none.
    if (!sentence.endsWith('\r') && !sentence.endsWith("\r\n"))
        sentence += "\r\n";
    rmc.append(sentence);
    // RMC fields used: 2 is the status, 7 the speed in knots, 8 the course, 12 the mode. For
    // example, 10 knots × 1.852 = 18.52 km/h. A missing or unreadable speed or course stays empty.
    if (rmc.next()) {
        r.status = QString::fromLatin1(rmc.value(2).toByteArray());
        if (const auto knots = realOf(rmc.value(7)))
            r.speedKmh = *knots * 1.852;
        r.courseDeg = realOf(rmc.value(8));
        r.mode = QString::fromLatin1(rmc.value(12).toByteArray());
    }
    // A receiver of NMEA 2.1 sends no mode, and a sentence may be missing.
    r.status = text(r.status);
    r.mode = text(r.mode);
    // A missing or malformed summary counts 0 satellites and does not refuse the report.
    r.gpsSats = summaryCount(report.nmea_gpgsv);
    r.glonassSats = summaryCount(report.nmea_glgsv);
    return r;
}

} // namespace kv::office
