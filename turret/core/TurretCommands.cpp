/*
 * Builds the turret's command strings; arrowCommand and the pad commands choose the axis,
 * direction and speed code and hand them to turnV or turnH, which fill the shared template.
 */
#include "TurretCommands.h"

#include <cstdlib>

namespace kv::turret {
namespace {

QString step(const char* axis, int speed, int steps, int direction)
{
    return QStringLiteral("$TURN_%1,STEP,%2,%3,%4;").arg(QLatin1String(axis)).arg(speed).arg(steps).arg(direction);
}

} // namespace

QString turnV(int speed, int steps, int direction) { return step("V", speed, steps, direction); }
QString turnH(int speed, int steps, int direction) { return step("H", speed, steps, direction); }
QString stopV() { return QStringLiteral("$TURN_V,STEP,0,0,0;"); }
QString stopH() { return QStringLiteral("$TURN_H,STEP,0,0,0;"); }
QString fire() { return QStringLiteral("$TURN_H,FIRE,100;"); }

QString arrowCommand(Arrow arrow, int speed, int steps)
{
    switch (arrow) {
    // Left and Down use direction 1, Right and Up direction 0.
    case Arrow::Left: return turnV(speed, steps, 1);
    case Arrow::Right: return turnV(speed, steps, 0);
    case Arrow::Up: return turnH(speed, steps, 0);
    case Arrow::Down: return turnH(speed, steps, 1);
    }
    return {};
}

int padSpeedCode(int d)
{
    // The tens of pixels pick the code: an offset of -23 gives 2, so code 5, and the edge at 50
    // gives 5, so the default 2.
    switch (std::abs(d) / 10) {
    case 0: return 20;
    case 1: return 10;
    case 2: return 5;
    case 3: return 2;
    case 4: return 1;
    default: return 2; // the clamped edge, 50
    }
}

QString padCommandH(int dy)
{
    return turnH(padSpeedCode(dy), 100, dy > 0 ? 0 : 1);
}

QString padCommandV(int dx)
{
    return turnV(padSpeedCode(dx), 1, dx > 0 ? 0 : 1);
}

} // namespace kv::turret
