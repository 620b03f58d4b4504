#pragma once
// Points of interest of the current field: the list aPOI and its file
// POI.ini in the field's folder.
//
// File layout: [POIs] COUNT = points ever written; section [i] per point,
// keys ACTIVE, NAME, NOTE, DATE, TIME, LAT, LONG, HEIGHT, UTM_X, UTM_Y, TYPE
// in that order. Points are only ever added; a section with ACTIVE 0
// (written by hand) is skipped when loading.
#include <QString>
#include <optional>
#include <vector>

namespace kv::work {

class ViewTable;

struct TPOI {
    bool ACTIVE = false;
    QString NAME;      // pin label: "A", "B" or the point's number
    QString NOTE;      // the point's number
    QString DATE;      // ddmmyy as received
    QString TIME;      // as received
    double LAT = 0;    // NMEA ddmm.mmmm
    double LONG = 0;   // NMEA dddmm.mmmm
    double HEIGHT = 0; // metres
    double UTM_X = 0;  // easting, metres
    double UTM_Y = 0;  // northing, metres
    QString TYPE;      // "A", "B" or empty
};

using PoiList = std::vector<TPOI>;

// Fills aPOI with the active points of the file. A missing file or a COUNT
// of 0 or less leaves aPOI unchanged. Only sections that exist are visited,
// so a COUNT far beyond the file's sections costs nothing.
void LoadPois(const QString& path, PoiList& aPOI);

// Appends the current position (aView) to the file as point COUNT of the
// given kind ("A", "B" or empty) and raises COUNT. Returns the index used,
// or nullopt when the file's COUNT leaves no number to give.
// Throws IniWriteError when the file cannot be written.
std::optional<int> AppendPoi(const QString& path, const QString& kind, const ViewTable& aView);

// The label of a new point: the kind for "A" and "B", else index + 1.
QString poiName(const QString& kind, int index);

} // namespace kv::work
