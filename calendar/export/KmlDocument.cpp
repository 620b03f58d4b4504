/*
 * Emits the KML text through a DurableFile: begin, then for each ring beginPlacemark, coordinate
 * calls and endPlacemark, then finish, which commits. Every line goes out as blanks, text and CR
 * LF; coordinates go out without line ends.
 */
#include "KmlDocument.h"

#include "common/NumberForm.h"

#include "calendar/core/TrackText.h"

namespace kv::calendar {
namespace {
constexpr std::string_view kCrLf = "\r\n";
} // namespace

KmlDocument::KmlDocument(const QString& path)
    : file_(path)
{
}

// Destroying file_ discards the temporary when finish never committed it.
KmlDocument::~KmlDocument() = default;

void KmlDocument::line(int blanks, std::string_view text)
{
    // Sixteen blanks; callers ask for 0 to 14, a prefix of them.
    static constexpr std::string_view kBlanks = "                ";
    put(kBlanks.substr(0, std::size_t(blanks)));
    put(text);
    put(kCrLf);
}

void KmlDocument::begin()
{
    line(0, R"(<?xml version="1.0" encoding="UTF-8"?>)");
    line(0, R"(<kml xmlns="http://earth.google.com/kml/2.2">)");
    line(2, "<Document>");
}

void KmlDocument::beginPlacemark(int indentName, const QString& name, const QString& description)
{
    line(6, "<Placemark>");
    const QByteArray n = "<name>" + name.toUtf8() + "</name>";
    line(indentName, std::string_view(n.constData(), std::size_t(n.size())));
    const QByteArray d = "<description>" + description.toUtf8() + "</description>";
    line(8, std::string_view(d.constData(), std::size_t(d.size())));
    line(8, "<Polygon>");
    line(10, "<outerBoundaryIs>");
    line(12, "<LinearRing>");
    line(14, "<extrude>1</extrude>");
    line(14, "<coordinates>");
}

void KmlDocument::coordinate(double lon, double lat, std::string_view alt)
{
    char text[112];
    int n = kv::formatGeneralTo(text, lon, '.');
    text[n++] = ',';
    n += kv::formatGeneralTo(text + n, lat, '.');
    text[n++] = ',';
    put(std::string_view(text, std::size_t(n)));
    put(alt);
    // The trailing blank separates one triple from the next.
    put(" ");
}

void KmlDocument::endPlacemark()
{
    // The indent and tag follow the last "lon,lat,alt " on the same text line, since coordinate
    // writes no CR LF.
    line(14, "</coordinates>");
    line(12, "</LinearRing>");
    line(10, "</outerBoundaryIs>");
    line(8, "</Polygon>");
    line(6, "</Placemark>");
}

void KmlDocument::finish()
{
    line(2, "</Document>");
    line(0, "</kml>");
    // The complete document takes the old one's place in one step.
    file_.commit();
}

} // namespace kv::calendar
