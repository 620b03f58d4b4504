#include "KmlExport.h"

#include "ExportError.h"
#include "ExportText.h"
#include "KmlDocument.h"
#include "calendar/core/TrackText.h"

#include "common/MeasurementNumber.h"
#include "common/FieldFiles.h"
#include "common/IniFile.h"
#include "common/InstallPath.h"
#include "common/InstallSettings.h"
#include "common/NumberForm.h"
#include "common/Platform.h"
#include "common/wire/UploadWire.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <bitset>
#include <cmath>
#include <numbers>
#include <string>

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
        platform().reportError(QString::fromUtf8(e.what()));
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

    // Metres per degree, from the track's own extent.
    if (maxLon - minLon == 0 || maxLat - minLat == 0)
        throw ExportError(QStringLiteral("Трек %1 не имеет протяженности по долготе или широте: масштаб не определен").arg(track));
    const double kx = (maxX - minX) / (maxLon - minLon);
    const double ky = (maxY - minY) / (maxLat - minLat);
    // The boom edges are turned from metres into degrees through these: a
    // track without extent in easting or northing would put INF into the
    // strips' coordinates, a document no map reads.
    if (!strips.empty() && !(kx != 0 && ky != 0 && std::isfinite(kx) && std::isfinite(ky)))
        throw ExportError(QStringLiteral("Трек %1 не имеет протяженности по оси X или Y: масштаб не определен").arg(track));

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

    // The copies for the server and the mail.
    const QString mail = installPath(u"\\_mail");
    QDir().mkpath(mail);
    files_.clear();
    auto addCopy = [&](const QString& from, wire::FileKind kind, int k, const QString& area) {
        const QString fileName = wire::uploadFileName(V, N, n, T, kind, k);
        const QString to = mail + QLatin1Char('/') + fileName;
        platform().copyFile(from, to); // a failed copy still gets its entry
        TFiles e;
        e.file = fileName;
        e.path = to;
        e.type = wire::typeOf(kind);
        e.fileType = wire::fileTypeOf(kind);
        e.val = V;
        e.num = N;
        e.name = SpacesToUnderscores(name);
        e.date_begin = date_begin;
        e.date_end = date_end;
        e.area = area;
        files_.push_back(std::move(e));
    };

    // The track and the strips.
    addCopy(track, wire::FileKind::Track, 0, QStringLiteral("0"));
    addCopy(linesKml, wire::FileKind::Strips, 0, linesArea);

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
        addCopy(polygon, wire::FileKind::Measurement, k, formatGeneral(area));
    }

    IniFile(registryPath()).writeInteger(n, u"SQUARES", M);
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
