#pragma once
// The documents a unit uploads, read back into geometry: the KML documents
// of the export (the strips of lines.kml, the boundary of a measurement)
// and the copy of the track file. The track is read with the calendar's own
// record reader, so a torn last record is left out as the unit leaves it
// out; the KML is read as the export writes it.
#include "common/wire/UploadWire.h"

#include <QString>

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <stdexcept>
#include <vector>

namespace kv::office {

struct LonLat {
    double lon = 0; // degrees, east positive
    double lat = 0; // degrees, north positive
};

struct Placemark {
    QString name;
    QString description;
    std::vector<LonLat> ring; // as written: the first point is not repeated
};

// A point's time that the record does not tell.
constexpr std::int64_t kNoTime = std::numeric_limits<std::int64_t>::min();

struct TrackPoints {
    std::vector<LonLat> points;
    std::vector<double> speeds;        // km/h, one per point
    std::vector<std::int64_t> times;   // the receiver's UTC, ms since 1970; kNoTime when unreadable
    std::vector<std::uint8_t> fills;   // 1 while spraying
    std::vector<double> widths;        // working width, metres (0 when unreadable)
    std::vector<std::uint8_t> qualities; // the receiver's fix quality as GGA gives it (0 when unreadable)
    int skipped = 0;                   // records whose position is not a number
    // The earliest and latest time of the points; nothing when none has one.
    std::optional<std::pair<std::int64_t, std::int64_t>> timeSpan() const;
};

// The receiver's date (ddmmyy) and time (hhmmss with "," or "." and
// fractions) of a track record as UTC ms since 1970; nothing when they do
// not make a date and time.
std::optional<std::int64_t> trackTime(std::string_view date, std::string_view time);

// A document that is not what its name says.
class DocumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using wire::DocumentKind;

// What one document may hold, so that an upload cannot take the server's
// memory (a document of millions of empty coordinates, elements nested a
// million deep, a name of a hundred megabytes). A document past a limit is
// refused as a whole.
struct DocumentLimits {
    std::size_t maxPoints = 4'000'000;   // coordinates of a KML document, points of a track
    int maxDepth = 32;                   // nesting of the KML's elements (the export's is 7)
    std::size_t maxText = 16u << 20;     // one text or tag of the KML, bytes (a coordinates list)
    std::size_t maxLine = 64 * 1024;     // one line of a track (a record is about 150 bytes)
};

// What was read from one document: the placemarks of a KML document, or
// the points of a track.
struct Document {
    DocumentKind kind = DocumentKind::Kml;
    std::vector<Placemark> placemarks; // Kml
    TrackPoints track;                 // Track
};

// Throws DocumentError.
std::vector<Placemark> readKml(const QString& path, const DocumentLimits& limits = {});
TrackPoints readTrack(const QString& path, const DocumentLimits& limits = {});

// Reads the file whole as a document of its kind: an upload is read once,
// when it comes, and what was read is kept for its record. Throws
// DocumentError when the file is not a document of that kind or passes a
// limit.
Document readDocument(const QString& path, DocumentKind kind, const DocumentLimits& limits = {});

} // namespace kv::office
