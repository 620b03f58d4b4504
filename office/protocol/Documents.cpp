/*
 * Reads an uploaded document into shapes: a KML file into placemarks, each with a name, a
 * description and a ring of lon/lat points, or a track file into per-point vectors of position,
 * speed, time, fill, width and fix quality. readDocument picks the reader by kind. Both readers
 * stream the file and stop at the first malformed input or breach of DocumentLimits by throwing
 * DocumentError, so a caller gets either a whole result or an error. The KML reader feeds
 * QXmlStreamReader 64 KiB at a time and hands coordinate text to RingReader, whose point count
 * spans the whole document. The track reader first checks line lengths, then parses records with
 * the calendar's track readers.
 */
#include "office/protocol/Documents.h"

#include "calendar/export/ExportText.h"
#include "calendar/core/TrackText.h"

#include <QDateTime>
#include <QFile>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>

namespace kv::office {
namespace {

// The trimmed first line must equal this text exactly, or the file is not taken as a track.
constexpr std::string_view kTrackHeader =
    "VERSION;C_SPEED;C_PATH;C_AREA;C_LAT;C_LONG;C_HEIGHT;C_UTM_X;C_UTM_Y;C_AZIMUT;C_FREQ;C_DATE;C_TIME;C_QUALITY;C_WIDTH;C_FILL;"
    "C_VCC;C_SQUARE;C_PDOP;";

// Fields of a track record the calendar's readers have no name for.
constexpr int kSpeed = 2; // km/h
// Indexes into the fields splitRecord yields; trackTime reads "150324" here as day 15, month 3,
// year 2024.
constexpr int kDate = 12; // ddmmyy, the receiver's UTC
constexpr int kTime = 13; // hhmmss,ss
constexpr int kQuality = 14; // GGA's fix quality

// Digits at text[at], at[at + n) as a number; -1 when they are not digits.
int digits(std::string_view text, std::size_t at, std::size_t n)
{
    // A field too short gives -1 rather than a partial number: digits("15", 2, 2) needs four
    // characters and has two.
    if (text.size() < at + n)
        return -1;
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        v = v * 10 + (text[i] - '0');
    }
    return v;
}

// "lon,lat,alt" with "." decimals, as the export writes coordinates.
std::optional<LonLat> readCoordinate(QStringView text)
{
    // Two parts, or three with an altitude that is not read: "30.5,60.1,0" gives lon 30.5 and lat
    // 60.1, while "30.5" or "1,2,3,4" is refused.
    const auto parts = text.split(u',');
    if (parts.size() < 2 || parts.size() > 3)
        return std::nullopt;
    bool okLon = false;
    bool okLat = false;
    const double lon = parts[0].toDouble(&okLon);
    const double lat = parts[1].toDouble(&okLat);
    if (!okLon || !okLat || !std::isfinite(lon) || !std::isfinite(lat) || std::abs(lon) > 180 || std::abs(lat) > 90)
        return std::nullopt;
    return LonLat{lon, lat};
}

// The coordinates of a KML text, read as its pieces come: a tuple cut
// between two pieces waits for the rest.
class RingReader {
public:
    // Holds references to the caller's vector and counter, so it must not outlive them. The
    // counter is shared by every ring of a document, so maxPoints bounds the whole document.
    RingReader(std::vector<LonLat>& ring, std::size_t& points, std::size_t maxPoints)
        : ring_(ring)
        , points_(points)
        , maxPoints_(maxPoints)
    {
    }
    void add(QStringView text)
    {
        // Only text up to the last space is read; the trailing run may be a tuple cut off by the
        // piece's end. With "1,2 3,4 5," the reader takes "1,2 3,4 " and keeps "5,", and a next
        // piece "6" completes it as "5,6".
        carry_ += text;
        qsizetype end = carry_.size();
        while (end > 0 && !carry_[end - 1].isSpace())
            --end;
        read(QStringView(carry_).first(end));
        carry_.remove(0, end);
    }
    // Must be called at the element's end, or the last tuple, which has no space after it, is
    // never read.
    void finish()
    {
        read(carry_);
        carry_.clear();
    }

private:
    void read(QStringView text)
    {
        qsizetype i = 0;
        while (i < text.size()) {
            while (i < text.size() && text[i].isSpace())
                ++i;
            qsizetype j = i;
            while (j < text.size() && !text[j].isSpace())
                ++j;
            if (j > i) {
                const QStringView token = text.mid(i, j - i);
                const auto c = readCoordinate(token);
                if (!c)
                    throw DocumentError("a coordinate of the KML document is not lon,lat,alt: " + token.left(40).toString().toStdString());
                // The count rises before the check: with maxPoints 3, the fourth point makes it 4
                // and throws.
                if (++points_ > maxPoints_)
                    throw DocumentError("the KML document has more than " + std::to_string(maxPoints_) + " points");
                ring_.push_back(*c);
            }
            i = j;
        }
    }

    std::vector<LonLat>& ring_;
    std::size_t& points_;
    std::size_t maxPoints_;
    QString carry_;
};

// A track whose lines are all within the limit (a line of a hundred
// megabytes would be held whole by the line reader).
void checkTrackLines(const QString& path, std::size_t maxLine)
{
    // Reads raw 256 KiB blocks and counts bytes since the last '\n', carrying the count across
    // blocks. With maxLine 4, "abcd\n" passes and "abcde" throws at the e.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw DocumentError("cannot read the track");
    std::vector<char> buf(256 * 1024);
    std::size_t line = 0;
    for (;;) {
        const qint64 n = f.read(buf.data(), qint64(buf.size()));
        if (n < 0)
            throw DocumentError("cannot read the track");
        if (n == 0)
            return;
        for (qint64 i = 0; i < n; ++i) {
            if (buf[std::size_t(i)] == '\n')
                line = 0;
            else if (++line > maxLine)
                throw DocumentError("a line of the track is longer than " + std::to_string(maxLine) + " bytes");
        }
    }
}

// The degrees of "ddmm.mmmm" with "," as the track writes it.
std::optional<double> degrees(std::string_view text)
{
    // Non-finite values are refused before conversion, so NaN or infinity never reaches the degree
    // conversion.
    const auto v = calendar::readReal(text);
    if (!v || !std::isfinite(*v))
        return std::nullopt;
    return calendar::NmeaToDegrees(*v);
}

} // namespace

// Takes the minimum and maximum rather than the first and last time, so points out of order still
// give the right span. Points with kNoTime are skipped, and a track with no time at all gives
// nullopt.
std::optional<std::pair<std::int64_t, std::int64_t>> TrackPoints::timeSpan() const
{
    std::optional<std::pair<std::int64_t, std::int64_t>> span;
    for (const std::int64_t t : times) {
        if (t == kNoTime)
            continue;
        if (!span)
            span.emplace(t, t);
        span->first = std::min(span->first, t);
        span->second = std::max(span->second, t);
    }
    return span;
}

// The year is taken as 2000 plus two digits. A field that is not digits, or a date or time QDate
// or QTime rejects such as month 13, gives nullopt.
std::optional<std::int64_t> trackTime(std::string_view date, std::string_view time)
{
    const int day = digits(date, 0, 2), month = digits(date, 2, 2), year = digits(date, 4, 2);
    const int hour = digits(time, 0, 2), minute = digits(time, 2, 2), second = digits(time, 4, 2);
    if (day < 0 || month < 0 || year < 0 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    const QDate d(2000 + year, month, day);
    const QTime t(hour, minute, second);
    if (!d.isValid() || !t.isValid())
        return std::nullopt;
    // Fractions of a second, to the millisecond: a unit stores up to ten points a second.
    int ms = 0;
    // At least one digit must follow ',' or '.'. Up to three digits are weighted 100, 10 and 1,
    // and a non-digit stops them: "123456,25" adds 200 + 50 = 250 ms.
    if (time.size() > 7 && (time[6] == ',' || time[6] == '.')) {
        int scale = 100;
        for (std::size_t i = 7; i < time.size() && i < 10 && time[i] >= '0' && time[i] <= '9'; ++i, scale /= 10)
            ms += (time[i] - '0') * scale;
    }
    // The date and time are taken as UTC before the milliseconds are added.
    return QDateTime(d, t, Qt::UTC).toMSecsSinceEpoch() + ms;
}

std::vector<Placemark> readKml(const QString& path, const DocumentLimits& limits)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw DocumentError("cannot read the document");
    // Fed a piece at a time, so that what the reader holds is known: it
    // keeps a text whole until its end, and that is bounded here.
    QXmlStreamReader xml;
    std::vector<char> piece(64 * 1024);
    std::size_t sinceToken = 0; // bytes given since the reader's last token
    std::vector<Placemark> out;
    bool root = false;
    int depth = 0;
    std::size_t points = 0;
    Placemark* current = nullptr;
    enum class Text { None, Name, Description, Coordinates } text = Text::None;
    QString value;                     // of a name or a description
    std::optional<RingReader> ring;    // of a coordinates list
    std::vector<LonLat> coordinates;
    for (bool more = true;;) {
        xml.readNext();
        // The reader asks for more only when its buffer runs dry. The bytes given since its last
        // token are summed, so one text or tag that spans many pieces is refused once it passes
        // maxText, before the reader holds all of it. After the file ends, more is false and the
        // same error breaks the loop.
        if (xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && more) {
            const qint64 n = f.read(piece.data(), qint64(piece.size()));
            if (n < 0)
                throw DocumentError("cannot read the document");
            more = n > 0;
            sinceToken += std::size_t(n);
            if (sinceToken > limits.maxText)
                throw DocumentError("a text or tag of the KML document is longer than " + std::to_string(limits.maxText) + " bytes");
            if (more)
                xml.addData(QByteArray(piece.data(), qsizetype(n)));
            continue;
        }
        if (xml.hasError() || xml.atEnd())
            break;
        sinceToken = 0;
        switch (xml.tokenType()) {
        // Any DTD is refused, whatever it declares.
        case QXmlStreamReader::DTD:
            throw DocumentError("not a KML document: it declares a DTD");
        case QXmlStreamReader::StartElement: {
            if (++depth > limits.maxDepth)
                throw DocumentError("the KML document nests elements deeper than " + std::to_string(limits.maxDepth));
            // The text of a name, description or coordinates must be flat; an element inside one
            // is refused.
            if (text != Text::None)
                throw DocumentError("not a KML document: an element inside <" + xml.name().toString().toStdString() + ">");
            const QStringView name = xml.name();
            // The first element must be kml. name() is the local name, so a namespace prefix does
            // not matter.
            if (!root) {
                if (name != u"kml")
                    throw DocumentError("not a KML document: the root element is <" + name.toString().toStdString() + ">");
                root = true;
            } else if (name == u"Placemark") {
                out.emplace_back();
                current = &out.back();
            } else if (current && name == u"name") {
                text = Text::Name;
            } else if (current && name == u"description") {
                text = Text::Description;
            } else if (current && name == u"coordinates") {
                text = Text::Coordinates;
                // Each coordinates element gets a fresh reader, and its points are appended to the
                // placemark's ring, so several coordinates elements in one placemark join into one
                // ring.
                coordinates.clear();
                ring.emplace(coordinates, points, limits.maxPoints);
            }
            // Cleared at every start, so a name holds only its own text.
            value.clear();
            break;
        }
        case QXmlStreamReader::Characters:
            if (text == Text::Coordinates) {
                ring->add(xml.text());
            } else if (text != Text::None) {
                // The limit is checked on each piece as it is gathered, so an overlong name stops
                // the read at once.
                value += xml.text();
                if (std::size_t(value.size()) > limits.maxText)
                    throw DocumentError("a text of the KML document is longer than " + std::to_string(limits.maxText) + " bytes");
            }
            break;
        case QXmlStreamReader::EndElement:
            // Depth falls at every end. The text state is reset whatever the element was.
            --depth;
            if (text == Text::Coordinates) {
                ring->finish();
                ring.reset();
                current->ring.insert(current->ring.end(), coordinates.begin(), coordinates.end());
            } else if (text == Text::Name) {
                current->name = value;
            } else if (text == Text::Description) {
                current->description = value;
            } else if (xml.name() == u"Placemark") {
                current = nullptr;
            }
            text = Text::None;
            break;
        default:
            break;
        }
    }
    // Any parse error, including a file that ends inside an element, is reported with the reader's
    // line number.
    if (xml.hasError())
        throw DocumentError("not a KML document: " + xml.errorString().toStdString() + " at line "
                            + std::to_string(xml.lineNumber()));
    if (!root)
        throw DocumentError("not a KML document: it is empty");
    return out;
}

TrackPoints readTrack(const QString& path, const DocumentLimits& limits)
{
    // Runs first because the line reader would otherwise hold an overlong line whole; the file is
    // then opened a second time.
    checkTrackLines(path, limits.maxLine);
    calendar::TrackLineReader reader(path);
    if (!reader.isOpen())
        throw DocumentError("cannot read the track");
    TrackPoints t;
    std::string_view line;
    bool first = true;
    calendar::TrackFields fields;
    while (reader.next(line)) {
        const std::string_view trimmed = calendar::trimmed(line);
        if (first) {
            if (trimmed != kTrackHeader)
                throw DocumentError("not a track file: its first line is not the track header");
            first = false;
            continue;
        }
        // Lines that are not records are skipped. isTornTail also gets whether the reader's last
        // line ended, and a line it calls torn is skipped too.
        if (!calendar::isRecord(trimmed) || calendar::isTornTail(trimmed, reader.terminated()))
            continue;
        calendar::splitRecord(trimmed, fields);
        const auto lat = degrees(fields[calendar::field::LAT]);
        const auto lon = degrees(fields[calendar::field::LONG]);
        // A record with unreadable or out-of-range coordinates is counted in skipped and adds
        // nothing to any vector.
        if (!lat || !lon || std::abs(*lat) > 90 || std::abs(*lon) > 180) {
            ++t.skipped;
            continue;
        }
        // Checked before the push, so exactly maxPoints points are allowed.
        if (t.points.size() == limits.maxPoints)
            throw DocumentError("the track has more than " + std::to_string(limits.maxPoints) + " points");
        // Every vector gets one entry per point, so an index means the same point in each. An
        // unreadable field gets a default: speed 0, time kNoTime, fill 1 only for exactly "1",
        // width 0 when negative or not finite, and quality 0 outside 0 to 255.
        t.points.push_back({*lon, *lat});
        t.speeds.push_back(calendar::readReal(fields[kSpeed]).value_or(0.0));
        t.times.push_back(trackTime(fields[kDate], fields[kTime]).value_or(kNoTime));
        t.fills.push_back(fields[calendar::field::FILL] == "1" ? 1 : 0);
        const auto width = calendar::readReal(fields[calendar::field::WIDTH]);
        t.widths.push_back(width && std::isfinite(*width) && *width >= 0 ? *width : 0.0);
        const auto quality = calendar::readInteger(fields[kQuality]);
        t.qualities.push_back(quality && *quality >= 0 && *quality <= 255 ? std::uint8_t(*quality) : 0);
    }
    if (reader.failed())
        throw DocumentError("cannot read the track");
    // A file with no line at all never passed the header check and is refused here.
    if (first)
        throw DocumentError("not a track file: it is empty");
    return t;
}

Document readDocument(const QString& path, DocumentKind kind, const DocumentLimits& limits)
{
    Document d;
    d.kind = kind;
    // Only the member for the kind is filled; any kind other than Kml is read as a track.
    if (kind == DocumentKind::Kml)
        d.placemarks = readKml(path, limits);
    else
        d.track = readTrack(path, limits);
    return d;
}

} // namespace kv::office
