/*
 * Builds the parameter table's entries and the layout of their info tiles from one settings
 * document. Each entry gets a fixed key and caption from a static name table indexed by position,
 * a zero value, and a Show flag read from the [View] section. Tiles stack in one column, and only
 * shown tiles push the next one down. Each rebuild or clear empties both vectors, so entries and
 * tiles always have the same length.
 */
#include "ViewTable.h"

#include "common/InstallPath.h"

namespace kv::work {
namespace {

struct EntryName {
    const char* key;
    const char* caption; // UTF-8
};

// The row order must match view::Index, because key(i) and caption(i) index this array by that
// position.
constexpr EntryName kNames[view::kCount] = {
    {"SPEED", "СКОРОСТЬ (КМ/Ч)"},
    {"PATH", "ПУТЬ (КМ)"},
    {"AREA", "ПЛОЩАДЬ (ГА)"},
    {"LAT", "ШИРОТА"},
    {"LONG", "ДОЛГОТА"},
    {"HEIGHT", "ВЫСОТА"},
    {"UTM_X", "UTM_X"},
    {"UTM_Y", "UTM_Y"},
    {"AZIMUT", "НАПРАВЛЕНИЕ"},
    {"FREQ", "ЧАСТОТА"},
    {"DATE", "ДАТА"},
    {"TIME", "ВРЕМЯ"},
    {"QUALITY", "КАЧЕСТВО"},
    {"WIDTH", "ЗАХВАТ"},
    {"FILL", "ЗАЛИВКА"},
    {"VCC", "НАПРЯЖЕНИЕ"},
    {"SQUARE", "ИЗМЕРЕНИЕ"},
    {"PDOP", "ТОЧНОСТЬ (HDOP)"},
};

} // namespace

// i must lie in 0 .. kCount-1, since the array is indexed without a check.
QString ViewTable::key(int i)
{
    return QString::fromLatin1(kNames[i].key);
}

QString ViewTable::caption(int i)
{
    return QString::fromUtf8(kNames[i].caption);
}

void ViewTable::BuildViewTable(const IniDocument& settings, bool bigButtons)
{
    // Emptying first makes a rebuild replace the earlier table rather than append to it.
    entries_.clear();
    tiles_.clear();
    entries_.reserve(kCount);
    tiles_.reserve(kCount);
    const int width = bigButtons ? tile::kBigWidth : tile::kWidth;
    const int height = bigButtons ? tile::kBigHeight : tile::kHeight;
    // With small tiles, SPEED shown, PATH hidden and AREA shown, SPEED sits at top 8. PATH and
    // AREA both get 72 (8 + 58 + 6), and the next tile gets 136.
    int top = tile::kFirstTop;
    for (int i = 0; i < kCount; ++i) {
        TView v;
        v.Key = key(i);
        v.Caption = caption(i);
        v.Value = 0;
        v.Show = settings.readBool(u"View", v.Key, false);
        TileRect r;
        r.left = tile::kLeft;
        r.top = top;
        r.width = width;
        r.height = height;
        r.visible = v.Show;
        if (v.Show)
            top += height + tile::kGap;
        entries_.push_back(std::move(v));
        tiles_.push_back(r);
    }
}

void ViewTable::BuildViewTable(bool bigButtons)
{
    // Reads Settings.ini from the install path.
    BuildViewTable(IniFile(installPath(u"\\Settings.ini")).load(), bigButtons);
}

void ViewTable::clear()
{
    entries_.clear();
    tiles_.clear();
}

} // namespace kv::work
