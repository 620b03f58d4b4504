#pragma once
// The two palettes of the work screen. One switch ("День_и_ночь") sets the
// map, the form around it, the lightbar, the menu and the info tiles together.
#include <QColor>
#include <QRgb>

namespace kv::work {

struct MapPalette {
    QRgb mapBackground;
    QRgb mapFrame;
    QRgb formBackground;  // work form, pLine and lLine background
    QRgb lineText;        // lLine text and lamp outlines
    QRgb menuBackground;  // pMenu
    QRgb tileBackground;
    QRgb tileText;
};

MapPalette dayPalette();
MapPalette nightPalette();
inline MapPalette palette(bool dayMode) { return dayMode ? dayPalette() : nightPalette(); }

// Fixed colours of the map items.
namespace mapcolor {
constexpr QRgb Strip = 0xff008000;        // sprayed strip fill and outline, path with spraying off
constexpr QRgb StripOutOfRange = 0xffff0000; // speed below MinSpeed or above MaxSpeed
constexpr QRgb Measurement = 0xff0000ff;  // area measurement outline, 3 px
constexpr QRgb Vehicle = 0xff800000;      // marker, width circle, boom, course lines
constexpr QRgb FormDay = 0xffcf9429;      // (207,148,41)
} // namespace mapcolor

} // namespace kv::work
