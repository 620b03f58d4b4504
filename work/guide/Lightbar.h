#pragma once
// The lightbar above the map: the offset label lLine and 20 lamps, sL0 .. sL9
// on the left and sR0 .. sR9 on the right, index 0 next to the label. The
// lit side is the way to steer.
#include <QRgb>
#include <QString>
#include <array>

namespace kv::work {

enum class Lamp { Blank, Off, Green, Red };

namespace lampcolor {
constexpr QRgb Off = 0xff808080;   // grey (128,128,128)
constexpr QRgb Green = 0xff008000; // near (0,128,0)
constexpr QRgb Red = 0xffff0000;   // far (255,0,0)
} // namespace lampcolor

// Lamp sizes and the label (pixels).
namespace lightbar {
constexpr int kLampWidth = 17;
constexpr int kLampHeight = 41;
constexpr int kLabelWidth = 96;
constexpr int kLabelHeight = 31;
constexpr int kLamps = 10; // per side
constexpr double kShowLimit = 100; // metres: a target this far or farther shows "---"
} // namespace lightbar

// Lefts inside pLine, from its width: spacing is the lamps' pitch, from
// the label's edge out; every lamp lies inside the panel at any width.
struct LightbarLayout {
    int spacing = 0;
    int labelLeft = 0;
    std::array<int, lightbar::kLamps> left{};  // sL0 .. sL9
    std::array<int, lightbar::kLamps> right{}; // sR0 .. sR9
};
LightbarLayout lightbarLayout(int panelWidth, int labelWidth = lightbar::kLabelWidth,
                              int lampWidth = lightbar::kLampWidth);

class Lightbar {
public:
    // Colours the lamps: side "L", "R" or "X" (all blank), distance a >= 0 in
    // metres. The side lit gets sX0 green when a > 0; sX0 and sX1 red when
    // a > 1; sXk (k >= 2) red when a > k. Everything else is off.
    void SetLightbar(QChar side, double a);

    // The lamps and the label from the target of this redraw. mode: FuncLine;
    // minLine: metres to the target (100000 when none); width: WIDTH alone;
    // sx: MapToScreenX of the target (< 0: on the left). Returns true when a
    // target is shown (the debug line is drawn then).
    bool Update(int mode, double minLine, double width, int sx);

    // The signed deviation of the last Update that showed a target.
    double offset() const { return offset_; }

    QString lLine = QStringLiteral("00,000"); // design caption
    std::array<Lamp, lightbar::kLamps> left{};  // sL0 .. sL9
    std::array<Lamp, lightbar::kLamps> right{}; // sR0 .. sR9

private:
    double offset_ = 0;
};

// The text of a distance on the label: whole tenths, truncated.
QString lightbarText(double absOffset);

} // namespace kv::work
