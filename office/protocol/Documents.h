#pragma once
// The documents a unit uploads, read back into geometry: the KML documents
// of the export (the strips of lines.kml, the boundary of a measurement)
// and the copy of the track file. The track is read with the calendar's own
// record reader, so a torn last record is left out as the unit leaves it
// out; the KML is read as the export writes it.
#include "common/wire/UploadWire.h"

#include <QString>

#include <optional>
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

struct TrackPoints {
    std::vector<LonLat> points;
    std::vector<double> speeds; // km/h, one per point
    int skipped = 0;            // records whose position is not a number
};

// A document that is not what its name says.
class DocumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using wire::DocumentKind;

// What was read from one document: the placemarks of a KML document, or
// the points of a track.
struct Document {
    DocumentKind kind = DocumentKind::Kml;
    std::vector<Placemark> placemarks; // Kml
    TrackPoints track;                 // Track
};

// Throws DocumentError.
std::vector<Placemark> readKml(const QString& path);
TrackPoints readTrack(const QString& path);

// Reads the file whole as a document of its kind: an upload is read once,
// when it comes, and what was read is kept for its record. Throws
// DocumentError when the file is not a document of that kind.
Document readDocument(const QString& path, DocumentKind kind);

} // namespace kv::office
