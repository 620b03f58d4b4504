#pragma once
// Writes one KML document line by line, exactly as the server and the mail
// peer read it: fixed leading blanks, CR LF line ends, the Google Earth form
// of the KML 2.2 namespace, a ring's coordinates on one line. The text goes
// to a temporary file in the same folder that replaces the document only
// when it is complete and on the disk, so a failed export leaves the
// previous one intact.
#include "DurableFile.h"

#include <QString>

#include <string_view>

namespace kv::calendar {

class KmlDocument {
public:
    // Opens the temporary file; throws ExportError when it cannot.
    explicit KmlDocument(const QString& path);
    ~KmlDocument(); // an uncommitted document is discarded
    KmlDocument(const KmlDocument&) = delete;
    KmlDocument& operator=(const KmlDocument&) = delete;

    // The declaration, the root tag and "<Document>".
    void begin();
    // "<Placemark>" with its name and description lines, up to "<coordinates>".
    // indentName: leading blanks of the name line (6 in the strips document,
    // 8 in a measurement document). Texts are written as UTF-8.
    void beginPlacemark(int indentName, const QString& name, const QString& description);
    // One "lon,lat,alt " of the ring; degrees in the general form with ".".
    void coordinate(double lon, double lat, std::string_view alt);
    // Closes the ring's line and the Placemark.
    void endPlacemark();
    // "</Document>", "</kml>"; then the document replaces the file at path,
    // on the disk. Throws ExportError when anything could not be written.
    void finish();

private:
    void put(std::string_view text) { file_.write(text); }
    void line(int blanks, std::string_view text);

    DurableFile file_;
};

} // namespace kv::calendar
