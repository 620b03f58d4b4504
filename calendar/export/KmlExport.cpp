#include "KmlExport.h"

#include "DurableFile.h"
#include "ExportError.h"
#include "ExportFailure.h"
#include "ExportText.h"
#include "KmlDocument.h"
#include "calendar/core/DiskErrors.h"
#include "calendar/core/TrackMark.h"
#include "calendar/core/TrackText.h"

#include "work/core/Projection.h"

#include "common/MeasurementNumber.h"
#include "common/FieldFiles.h"
#include "common/FileSync.h"
#include "common/IniFile.h"
#include "common/InstallPath.h"
#include "common/InstallSettings.h"
#include "common/NumberForm.h"
#include "common/Platform.h"
#include "common/wire/UploadWire.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <utility>
#include <cmath>
#include <numbers>
#include <string>
#include <sys/stat.h>

namespace kv::calendar {
namespace {

// One track point as the export keeps it: only what the strips need.
struct TGBASE {
    double Lon = 0;     // degrees
    double Lat = 0;     // degrees
    double LeftDX = 0;  // X - LeftX, metres (LeftX, like every edge, cut to millimetres)
    double LeftDY = 0;  // Y - LeftY
    double RightDX = 0; // X - RightX
    double RightDY = 0; // Y - RightY
    int FillOn = 0;
};

// A stretch of the track with spraying on: indexes into the point list.
struct Strip {
    qsizetype start = 0; // index of its first point with spraying on
    qsizetype end = 0;   // index of the first point with spraying off (0 until known)
};

// Start values of the extents, as the scale factors expect them.
constexpr double kSmallestPlaneStart = 10000000; // metres
constexpr double kSmallestDegreesStart = 180;

QString registryPath() { return installPath(u"\\_base\\base.ini"); }
QString fieldFile(const QString& n, const QString& name) { return installPath(QStringLiteral("\\_base\\%1\\%2").arg(n, name)); }

// Edge points are cut to millimetres, ties to even (rint's default mode);
// in floating point, so a damaged coordinate cannot leave the integer range.
double toMillimetres(double v) { return std::rint(v * 1000) / 1000; }

[[noreturn]] void notANumber(const QString& track, qint64 line, std::string_view text)
{
    throw ExportError(QStringLiteral("Трек %1, строка %2: \"%3\" не является числом")
                          .arg(track)
                          .arg(line)
                          .arg(QString::fromLatin1(text.data(), qsizetype(text.size()))));
}

double realField(const QString& track, qint64 line, std::string_view text)
{
    const std::optional<double> v = readReal(text);
    if (!v)
        notANumber(track, line, text);
    return *v;
}

int integerField(const QString& track, qint64 line, std::string_view text)
{
    const std::optional<int> v = readInteger(text);
    if (!v)
        notANumber(track, line, text);
    return *v;
}

QString cannotRead(const QString& path) { return QStringLiteral("Не удалось прочитать файл %1").arg(path); }

struct LineCounts {
    qint64 text = 0; // lines with text, the header included, a torn last record not
    qint64 all = 0;  // every line
};

LineCounts countLines(const QString& track)
{
    TrackLineReader in(track);
    if (!in.isOpen())
        throw ExportError(cannotRead(track));
    LineCounts c;
    std::string_view line;
    while (in.next(line)) {
        ++c.all;
        const std::string_view t = trimmed(line);
        if (!t.empty() && !isTornTail(t, in.terminated()))
            ++c.text;
    }
    if (in.failed())
        throw ExportError(cannotRead(track));
    return c;
}

QString identification(const QString& configured)
{
    return configured.isEmpty() ? QStringLiteral("0") : configured;
}

// The track as it goes to the server and the mail: its header and its whole
// records, each as the readers take it. A power cut may leave a torn last
// record or zeros at the end of the file (the card held the file's length,
// not its last bytes); neither is passed on.
void copyWholeRecords(const QString& track, const QString& to)
{
    TrackLineReader in(track);
    if (!in.isOpen())
        throw ExportError(cannotRead(track));
    DurableFile out(to);
    out.write(kTrackHeader);
    out.write("\r\n");
    std::string_view line;
    bool header = true;
    while (in.next(line)) {
        if (std::exchange(header, false))
            continue;
        const std::string_view t = trimmed(line);
        if (!isTrackRecord(t, in.terminated()))
            continue;
        out.write(t);
        out.write("\r\n");
    }
    if (in.failed())
        throw ExportError(cannotRead(track));
    out.commit();
}

// A document copied into _mail as it is, on the disk before it is listed.
void copyDocument(const QString& from, const QString& to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        throw ExportError(cannotRead(from));
    DurableFile out(to);
    std::vector<char> buf(std::size_t(1) << 20);
    for (;;) {
        const qint64 n = in.read(buf.data(), qint64(buf.size()));
        if (n < 0)
            throw ExportError(cannotRead(from));
        if (n == 0)
            break;
        out.write(std::string_view(buf.data(), std::size_t(n)));
    }
    out.commit();
}

// Metres per degree of longitude and of latitude at a point of the field,
// from the plane projection the field was recorded in (central difference
// over a few metres).
struct Scale {
    double x = 0; // metres of easting per degree of longitude
    double y = 0; // metres of northing per degree of latitude
};

Scale projectionScale(double lon, double lat, int meridian)
{
    constexpr double h = 0.0005; // degrees
    const auto east = [&](double dLon) { return work::projectToPlane(lon + dLon, lat, meridian).easting; };
    const auto north = [&](double dLat) { return work::projectToPlane(lon, lat + dLat, meridian).northing; };
    return {(east(h) - east(-h)) / (2 * h), (north(h) - north(-h)) / (2 * h)};
}

bool usable(double metresPerDegree) { return metresPerDegree != 0 && std::isfinite(metresPerDegree); }

} // namespace

KmlExport::KmlExport(GaugePanel& panel, PolygonAreaFn polygonArea)
    : panel_(panel)
    , polygonArea_(std::move(polygonArea))
{
}

bool KmlExport::ExportKml()
{
    if (busy_)
        return false;
    busy_ = true;
    bool ok = false;
    try {
        ok = run();
    } catch (const std::exception& e) {
        // Nothing of a failed export may be sent and stamped as the field.
        files_ = {};
        reportFailure(QStringLiteral("Экспорт не выполнен"), errorText(e));
    }
    busy_ = false;
    return ok;
}

bool KmlExport::run()
{
    // The unit and the field.
    const ServerSettings server = readServerSettings();
    // Val and Num become part of file names in _mail and of the request
    // that names them: one path component, the same text in both.
    const QString V = fileNamePart(identification(server.val));
    const QString N = fileNamePart(identification(server.num));
    const IniDocument registry = IniFile(registryPath()).load();
    const auto current = currentFieldNumber(registry);
    if (!current)
        return false;
    const QString n = QString::number(*current);
    const QString name = registry.readString(n, u"Name", QString());
    const QString date_begin = registry.readString(n, u"Date", QString()) + QStringLiteral("%20") + registry.readString(n, u"Time", QString());
    const QString date_end = registry.readString(n, u"EndDate", QString()) + QStringLiteral("%20") + registry.readString(n, u"EndTime", QString());
    const QString linesArea = formatGeneral(registry.readFloat(n, u"Ploshad", 0) * 10000);

    // No track, no export.
    const QString track = fieldFile(n, QStringLiteral("GBASE.txt"));
    if (!QFileInfo::exists(track))
        return false;
    // What the track is before it is read: a stamp made from this export
    // never claims more than the export took.
    const QString mark = trackMark(track).value_or(QString());
    const int zone = registry.readInteger(n, u"Zone", 0);

    // The panel, for the strips.
    panel_.setPosition(0);
    panel_.centre();
    panel_.setText(QStringLiteral("Преобразование линий..."));
    panel_.setColour(GaugePanel::Colour::Green);
    panel_.show();

    // One entry per line with text after the header.
    const LineCounts lines = countLines(track);
    const QFileInfo counted(track);
    counted_ = {track, counted.size(), counted.lastModified(), lines.all};
    const qint64 count = lines.text;
    panel_.setRange(0, count);
    std::vector<TGBASE> points(std::size_t(std::max<qint64>(count - 1, 0)));
    const qint64 listLength = qint64(points.size());

    // The extents start where any real point replaces them.
    double minX = kSmallestPlaneStart, minY = kSmallestPlaneStart, maxX = 0, maxY = 0;
    double minLon = kSmallestDegreesStart, minLat = kSmallestDegreesStart, maxLon = 0, maxLat = 0;
    int M = 0;
    std::bitset<kMaxMeasurement + 1> withPoints; // measurement numbers that tag a record
    std::vector<Strip> strips;

    // The points, the strips, the extents and the measurements.
    {
        TrackLineReader in(track);
        if (!in.isOpen())
            throw ExportError(cannotRead(track));
        std::string_view line;
        in.next(line); // the header
        TrackFields f;
        qint64 i = 0;
        while (in.next(line)) {
            ++i;
            panel_.setPosition(i);
            panel_.processEvents();
            const std::string_view t = trimmed(line);
            if (!isTrackRecord(t, in.terminated()) || i > listLength)
                continue;
            const qint64 lineNo = i + 1;
            TGBASE& P = points[std::size_t(i - 1)];
            splitRecord(t, f);
            const double X = realField(track, lineNo, f[field::UTM_X]);
            const double Y = realField(track, lineNo, f[field::UTM_Y]);
            P.Lon = NmeaToDegrees(realField(track, lineNo, f[field::LONG]));
            P.Lat = NmeaToDegrees(realField(track, lineNo, f[field::LAT]));
            P.FillOn = integerField(track, lineNo, f[field::FILL]);

            if (i > 1) {
                const int before = points[std::size_t(i - 2)].FillOn;
                if (P.FillOn == 1 && before == 0)
                    strips.push_back({i - 1, 0});
                if (P.FillOn == 0 && before == 1 && !strips.empty())
                    strips.back().end = i - 1;
            }
            if (i == 1 && P.FillOn == 1)
                strips.push_back({0, 0});
            if (i >= listLength && P.FillOn == 1 && !strips.empty())
                strips.back().end = i - 1;

            // The boom lies across the direction of travel: turned by 100 gons.
            const double h = P.FillOn == 1 ? realField(track, lineNo, f[field::WIDTH]) / 2 : 0;
            const double a = (realField(track, lineNo, f[field::AZIMUT]) + 100) * std::numbers::pi / 200;
            const double dx = std::sin(a) * h;
            const double dy = std::cos(a) * h;
            P.LeftDX = X - toMillimetres(X - dx);
            P.LeftDY = Y - toMillimetres(Y - dy);
            P.RightDX = X - toMillimetres(X + dx);
            P.RightDY = Y - toMillimetres(Y + dy);

            minX = std::min(minX, X);
            maxX = std::max(maxX, X);
            minY = std::min(minY, Y);
            maxY = std::max(maxY, Y);
            minLon = std::min(minLon, P.Lon);
            maxLon = std::max(maxLon, P.Lon);
            minLat = std::min(minLat, P.Lat);
            maxLat = std::max(maxLat, P.Lat);

            if (!f[field::SQUARE].empty()) {
                const int s = integerField(track, lineNo, f[field::SQUARE]);
                if (isMeasurementNumber(s))
                    M = std::max(M, s);
                if (const int k = measurementTaggedBy(f[field::SQUARE]))
                    withPoints.set(std::size_t(k));
            }
        }
        if (in.failed())
            throw ExportError(cannotRead(track));
    }
    maxSquare_ = M;

    // Metres per degree, from the track's own extent. A field driven as
    // one straight line along a meridian or a parallel (or along a grid
    // line) has no extent to divide by in one of them: there the
    // projection itself says how many metres a degree holds at the field's
    // latitude. The boom edges are turned from metres into degrees through
    // these, so neither may be zero or infinite.
    double kx = (maxX - minX) / (maxLon - minLon);
    double ky = (maxY - minY) / (maxLat - minLat);
    if (listLength > 0 && (!usable(kx) || !usable(ky))) {
        const double lon = (minLon + maxLon) / 2;
        const double lat = (minLat + maxLat) / 2;
        const bool zoneKnown = zone >= -180 && zone <= 180 && zone != 0;
        const Scale s = projectionScale(lon, lat, zoneKnown ? zone : work::zoneMeridianFor(lon));
        if (!usable(kx))
            kx = s.x;
        if (!usable(ky))
            ky = s.y;
    }
    if (!strips.empty() && !(usable(kx) && usable(ky)))
        throw ExportError(QStringLiteral("Трек %1: масштаб не определен (координаты точек вне проекции)").arg(track));

    // The strips: out along one edge, back along the other.
    const QString T = Translit(name);
    const QString linesKml = fieldFile(n, QStringLiteral("lines.kml"));
    {
        KmlDocument doc(linesKml);
        doc.begin();
        for (Strip s : strips) {
            s.start = std::max<qsizetype>(s.start, 1);
            doc.beginPlacemark(6, T, QString());
            for (qsizetype q = s.start; q <= s.end; ++q) {
                const TGBASE& P = points[std::size_t(q - 1)];
                if (P.FillOn == 1)
                    doc.coordinate(P.Lon + P.LeftDX / kx, P.Lat + P.LeftDY / ky, "0");
            }
            for (qsizetype q = s.end; q >= s.start; --q) {
                const TGBASE& P = points[std::size_t(q - 1)];
                if (P.FillOn == 1)
                    doc.coordinate(P.Lon + P.RightDX / kx, P.Lat + P.RightDY / ky, "0");
            }
            doc.endPlacemark();
        }
        doc.finish();
    }
    points = {};
    strips = {};

    // The copies for the server and the mail, each whole and on the disk
    // before it is listed: a field is stamped as sent only when every file
    // of its list went, and a file that could not be written stops the
    // export here, with the file and the reason.
    const QString mail = installPath(u"\\_mail");
    if (::mkdir(QFile::encodeName(mail).constData(), 0777) == 0)
        syncFolderOf(QFile::encodeName(mail)); // the new folder's entry, before files go into it
    else if (errno != EEXIST)
        throw ExportError(QStringLiteral("Не удалось создать папку %1: %2").arg(mail, diskReason(errno)));
    UploadList list;
    list.trackMark = mark;
    auto addEntry = [&](wire::FileKind kind, int k, const QString& area) {
        const QString fileName = wire::uploadFileName(V, N, n, T, kind, k);
        TFiles e;
        e.file = fileName;
        e.path = mail + QLatin1Char('/') + fileName;
        e.type = wire::typeOf(kind);
        e.fileType = wire::fileTypeOf(kind);
        e.val = V;
        e.num = N;
        e.name = SpacesToUnderscores(name);
        e.date_begin = date_begin;
        e.date_end = date_end;
        e.area = area;
        list.push_back(std::move(e));
        return list.back().path;
    };

    // The track and the strips.
    copyWholeRecords(track, addEntry(wire::FileKind::Track, 0, QStringLiteral("0")));
    copyDocument(linesKml, addEntry(wire::FileKind::Strips, 0, linesArea));

    // One document per measurement, sent with its measured area. A number
    // that tags no record (a measurement started and ended without moving)
    // still gets its empty document, without reading the track for it.
    for (int k = 1; k <= M; ++k) {
        const bool hasPoints = withPoints.test(std::size_t(k));
        writePolygon(k, hasPoints);
        const QString polygon = fieldFile(n, QStringLiteral("poligon_%1.kml").arg(k));
        if (!QFileInfo::exists(polygon))
            continue;
        const double area = polygonArea_ && hasPoints ? std::trunc(polygonArea_(k)) : 0;
        copyDocument(polygon, addEntry(wire::FileKind::Measurement, k, formatGeneral(area)));
    }

    IniFile(registryPath()).writeInteger(n, u"SQUARES", M);
    files_ = std::move(list);
    // The caller starts the upload; the panel stays for it.
    return true;
}

qint64 KmlExport::allLines(const QString& track) const
{
    // The export counted this very file a moment ago; the measurement
    // documents of the same export need not count it again.
    const QFileInfo now(track);
    if (track == counted_.path && now.size() == counted_.size && now.lastModified() == counted_.modified)
        return counted_.lines;
    return countLines(track).all;
}

void KmlExport::WritePolygonKml(int k)
{
    writePolygon(k, true);
}

void KmlExport::writePolygon(int k, bool hasPoints)
{
    // The field.
    const IniDocument registry = IniFile(registryPath()).load();
    const auto current = currentFieldNumber(registry);
    if (!current)
        return;
    const QString n = QString::number(*current);
    const QString T = Translit(registry.readString(n, u"Name", QString()));
    const QString D = registry.readString(n, u"Date", QString()).left(10);

    const QString track = fieldFile(n, QStringLiteral("GBASE.txt"));
    if (!QFileInfo::exists(track))
        return;

    panel_.centre();
    panel_.setText(QStringLiteral("Преобразование полигона %1...").arg(k));
    panel_.setColour(GaugePanel::Colour::Green);
    panel_.show();

    // The document up to its coordinates.
    KmlDocument doc(fieldFile(n, QStringLiteral("poligon_%1.kml").arg(k)));
    doc.begin();
    doc.beginPlacemark(8, T + QLatin1Char('_') + QString::number(k), D);

    if (!hasPoints) {
        doc.endPlacemark();
        doc.finish();
        return;
    }

    // The bar counts every line of the track.
    panel_.setRange(0, allLines(track));

    // The measurement's points in file order; "01" is not 1.
    const std::string wanted = std::to_string(k);
    TrackLineReader in(track);
    if (!in.isOpen())
        throw ExportError(cannotRead(track));
    std::string_view line;
    in.next(line); // the header
    TrackFields f;
    std::string alt;
    qint64 i = 0;
    while (in.next(line)) {
        ++i;
        panel_.setPosition(i);
        panel_.processEvents();
        const std::string_view t = trimmed(line);
        if (!isTrackRecord(t, in.terminated()))
            continue;
        if (recordField(t, field::SQUARE) != wanted)
            continue;
        splitRecord(t, f);
        const qint64 lineNo = i + 1;
        const double lat = NmeaToDegrees(realField(track, lineNo, f[field::LAT]));
        const double lon = NmeaToDegrees(realField(track, lineNo, f[field::LONG]));
        alt.assign(f[field::HEIGHT]);
        std::replace(alt.begin(), alt.end(), ',', '.');
        doc.coordinate(lon, lat, alt);
    }
    if (in.failed())
        throw ExportError(cannotRead(track));

    // The rest of the document; only now does it replace the old one.
    doc.endPlacemark();
    doc.finish();
}

} // namespace kv::calendar
