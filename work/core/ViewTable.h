#pragma once
// The parameter table aView: the field-work program's one record of what is
// known at this moment. The reader and the fix pipeline write it, the track
// writer serialises it, the info tiles, map and guidance read it.
//
// Entries are addressed by position (view::SPEED ...), never by key at run
// time; the order is also the column order of the track file.
#include "common/IniFile.h"

#include <QString>
#include <vector>

namespace kv::work {

namespace view {
enum Index : int {
    SPEED,   // km/h
    PATH,    // metres driven in this field
    AREA,    // hectares sprayed in this field
    LAT,     // NMEA ddmm.mmmm
    LONG,    // NMEA dddmm.mmmm
    HEIGHT,  // metres above mean sea level
    UTM_X,   // easting, metres, cut to 0.001
    UTM_Y,   // northing, metres, cut to 0.001
    AZIMUT,  // heading, gons [0, 400), 0 = grid north, clockwise
    FREQ,    // RMC sentences per second
    DATE,    // Text: ddmmyy
    TIME,    // Text: hhmmss,ss (receiver UTC)
    QUALITY, // GGA fix quality, 0 = no fix
    WIDTH,   // working width of the boom, metres
    FILL,    // 1 while spraying
    VCC,     // supply voltage; nothing writes it
    SQUARE,  // number of the area measurement in progress, 0 = none
    PDOP,    // Text: GGA HDOP as received
};
constexpr int kCount = 18;
} // namespace view

// One entry of aView. An entry is a text entry when Text is not empty; every
// consumer then takes Text, otherwise Value. Only DATE, TIME and PDOP ever
// get a Text.
struct TView {
    QString Key;     // key word: [View] key, "C_" + Key in the track header
    QString Caption; // title of the info tile
    bool Show = false;
    QString Text;
    double Value = 0;

    bool isText() const { return !Text.isEmpty(); }
};

// Where one info tile stands in the work form, pixels. Hidden tiles take no
// place in the column.
struct TileRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool visible = false;
};

namespace tile {
constexpr int kLeft = 8;
constexpr int kFirstTop = 8;
constexpr int kGap = 6;          // below each shown tile
constexpr int kWidth = 171;
constexpr int kHeight = 58;
constexpr int kBigWidth = 342;   // BigButtons
constexpr int kBigHeight = 116;
} // namespace tile

class ViewTable {
public:
    static constexpr int kCount = view::kCount;

    // Length 0 until BuildViewTable.
    ViewTable() = default;

    // Appends the 18 entries with their keys and captions, zero values and
    // empty texts, Show from [View] <Key> (boolean, default false), and lays
    // out the tiles (BigButtons doubles them).
    void BuildViewTable(const IniDocument& settings, bool bigButtons);
    // The same, reading the current directory's Settings.ini.
    void BuildViewTable(bool bigButtons);

    int size() const { return int(entries_.size()); }
    bool empty() const { return entries_.empty(); }
    TView& operator[](int i) { return entries_[std::size_t(i)]; }
    const TView& operator[](int i) const { return entries_[std::size_t(i)]; }
    const TileRect& tile(int i) const { return tiles_[std::size_t(i)]; }

    // Empties the table (the work form's close).
    void clear();

    // Fixed key and caption of entry i.
    static QString key(int i);
    static QString caption(int i);

private:
    std::vector<TView> entries_;
    std::vector<TileRect> tiles_;
};

} // namespace kv::work
