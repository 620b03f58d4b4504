#include "Lightbar.h"

#include "common/NumberForm.h"

#include <algorithm>
#include <cmath>

namespace kv::work {

LightbarLayout lightbarLayout(int panelWidth, int labelWidth, int lampWidth)
{
    LightbarLayout l;
    l.spacing = (panelWidth - labelWidth - 2 * lightbar::kLamps * lampWidth) / 9;
    l.labelLeft = (panelWidth - labelWidth) / 2;
    // The spacing grows faster than the room beside the label: past about
    // 690 px the outer lamps would stand outside the panel. There the pitch
    // shrinks until the outermost lamps end at the panel's edges.
    const int roomLeft = l.labelLeft - lampWidth;
    const int roomRight = panelWidth - (l.labelLeft + labelWidth) - lampWidth;
    const int fits = std::max(0, std::min(roomLeft, roomRight) / lightbar::kLamps); // the widest pitch on the panel
    l.spacing = std::min(l.spacing, fits);
    // Below about 600 px the formula lays the lamps over each other, and
    // narrower still over the label and past the panel's edges: there they
    // stand side by side, a pixel apart, where the room beside the label
    // allows it, and as close as that room needs where it does not.
    l.spacing = std::max(l.spacing, std::min(lampWidth + 1, fits));
    for (int k = 0; k < lightbar::kLamps; ++k) {
        l.left[std::size_t(k)] = l.labelLeft - (k + 1) * l.spacing - lampWidth;
        l.right[std::size_t(k)] = l.labelLeft + labelWidth + (k + 1) * l.spacing;
    }
    return l;
}

namespace {

void colourSide(std::array<Lamp, lightbar::kLamps>& side, bool lit, double a)
{
    for (auto& lamp : side)
        lamp = Lamp::Off;
    if (!lit)
        return;
    if (a > 0)
        side[0] = Lamp::Green;
    if (a > 1)
        side[0] = side[1] = Lamp::Red;
    for (int k = 2; k < lightbar::kLamps; ++k)
        if (a > k)
            side[std::size_t(k)] = Lamp::Red;
}

} // namespace

void Lightbar::SetLightbar(QChar side, double a)
{
    if (side == QLatin1Char('X')) {
        left.fill(Lamp::Blank);
        right.fill(Lamp::Blank);
        return;
    }
    colourSide(left, side == QLatin1Char('L'), a);
    colourSide(right, side == QLatin1Char('R'), a);
}

QString lightbarText(double absOffset)
{
    return formatGeneral(std::trunc(absOffset * 10) / 10);
}

bool Lightbar::Update(int mode, double minLine, double width, int sx)
{
    if (mode <= 0)
        return false;
    // A NaN distance is no target either.
    if (!(minLine < lightbar::kShowLimit)) {
        lLine = QStringLiteral("---");
        SetLightbar(QLatin1Char('X'), 0);
        return false;
    }
    offset_ = mode == 1 ? minLine - width : minLine;
    const double a = std::fabs(offset_);
    lLine = lightbarText(a);
    // Farther than the ideal distance: steer towards the target; nearer:
    // away from it. Straight ahead (sx 0) leaves the lamps as they were.
    if (sx < 0)
        SetLightbar(offset_ > 0 ? QLatin1Char('L') : QLatin1Char('R'), a);
    else if (sx > 0)
        SetLightbar(offset_ > 0 ? QLatin1Char('R') : QLatin1Char('L'), a);
    return true;
}

} // namespace kv::work
