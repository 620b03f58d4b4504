/*
 * Turns a press into an offset from the pad's centre; settle then clamps it to ±50 px and builds
 * one step per axis, H from the vertical offset and V from the horizontal, with a delayed stop for
 * an axis at zero.
 */
#include "TouchPad.h"

#include "TurretCommands.h"

#include <algorithm>

namespace kv::turret {

QPoint TouchPad::press(QPoint at)
{
    // A press at (100, 60) gives (20, -20).
    offset_ = at - QPoint(kHalf, kHalf);
    return offset_;
}

void TouchPad::release()
{
    offset_ = QPoint();
}

std::vector<PadStep> TouchPad::settle()
{
    offset_.setX(std::clamp(offset_.x(), -kLimit, kLimit));
    offset_.setY(std::clamp(offset_.y(), -kLimit, kLimit));
    if (offset_ == lastSent_)
        return {};
    const int dx = offset_.x();
    const int dy = offset_.y();
    std::vector<PadStep> steps;
    if (dy != 0)
        steps.push_back({0, padCommandH(dy)});
    else
        steps.push_back({kStopWaitMs, stopH()});
    if (dx != 0)
        steps.push_back({0, padCommandV(dx)});
    else
        steps.push_back({kStopWaitMs, stopV()});
    if (dx == 0 && dy == 0) {
        // Back at the centre: both axes get a second stop.
        steps.push_back({kStopWaitMs, stopH()});
        steps.push_back({kStopWaitMs, stopV()});
    }
    return steps;
}

} // namespace kv::turret
