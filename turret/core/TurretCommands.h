#pragma once
// The turret's text commands: "$" + fields separated by "," + ";", no line
// end. The V axis turns left and right, the H axis up and down.
#include <QString>

namespace kv::turret {

enum class Arrow { Left, Right, Up, Down };

// "$TURN_V,STEP,<speed>,<steps>,<direction>;"
QString turnV(int speed, int steps, int direction);
// "$TURN_H,STEP,<speed>,<steps>,<direction>;"
QString turnH(int speed, int steps, int direction);
QString stopV(); // "$TURN_V,STEP,0,0,0;"
QString stopH(); // "$TURN_H,STEP,0,0,0;"
QString fire();  // "$TURN_H,FIRE,100;"

// An arrow button with the sliders' speed and step count.
QString arrowCommand(Arrow arrow, int speed, int steps);

// Speed code of a pad offset d (px from the pad's centre, clamped to -50..50):
// the farther from the centre, the lower the code, except at the clamped edge.
int padSpeedCode(int d);
// The pad's command for a vertical offset dy != 0 (100 steps; below the centre is direction 0).
QString padCommandH(int dy);
// The pad's command for a horizontal offset dx != 0 (1 step; right of the centre is direction 0).
QString padCommandV(int dx);

} // namespace kv::turret
