#!/usr/bin/env python3
"""make_field.py FILE RECORDS: a sprayer's track as the field-work program
records it: passes 120 m long and 18 m apart at 10 fixes a second, spraying
off in the headland turns, a stretch driven too fast in every pass, and an
area measurement over the first passes' corner."""
import math
import sys

path, count = sys.argv[1], int(sys.argv[2])
header = ("VERSION;C_SPEED;C_PATH;C_AREA;C_LAT;C_LONG;C_HEIGHT;C_UTM_X;C_UTM_Y;C_AZIMUT;C_FREQ;C_DATE;"
          "C_TIME;C_QUALITY;C_WIDTH;C_FILL;C_VCC;C_SQUARE;C_PDOP;")


def num(v, places=3):
    text = f"{v:.{places}f}".rstrip("0").rstrip(".")
    return (text if text not in ("", "-0") else "0").replace(".", ",")


def cut(v):
    return math.trunc(v * 10) / 10


width, length, step = 18.0, 120.0, 0.35  # metres; 12.6 km/h at 10 fixes a second
x0, y0 = 411500.0, 6153700.0
lines = [header]
x, y, heading, pass_no, along = x0, y0, 0.0, 0, 0.0
turn_left = 0.0  # metres of the headland half-circle still to drive
path_m = area_ha = 0.0
t0 = 8 * 3600
for i in range(count):
    fill = 0 if turn_left > 0 else 1
    fast = 40 < along < 55
    speed = 14.2 if fast else 12.6 - (i % 5) * 0.1
    if turn_left > 0:
        # Half a circle of radius width/2 onto the next pass.
        turn_left -= step
        heading += step / (width / 2) * (200 / math.pi) * (1 if pass_no % 2 else -1)
        if turn_left <= 0:
            heading = 0.0 if pass_no % 2 == 0 else 200.0
    else:
        along += step
        if along >= length:
            along, pass_no, turn_left = 0.0, pass_no + 1, math.pi * width / 2
    a = heading * math.pi / 200
    x += step * math.sin(a)
    y += step * math.cos(a)
    path_m += step
    if fill:
        area_ha += step * width / 10000
    secs = t0 + i // 10
    hh, mm, ss = secs // 3600, secs // 60 % 60, secs % 60
    square = 1 if pass_no < 2 and 20 < along < 70 else 0
    fields = [num(cut(speed), 1), num(cut(path_m), 1), num(cut(area_ha), 1), "5530,0001", "3736", "149",
              num(x), num(y), str(int(heading % 400)), "10", "120626", f"{hh:02d}{mm:02d}{ss:02d},{i % 10}0",
              "4", num(width), str(fill), "0", str(square), "0,9"]
    lines.append("$GBASE;V4;" + "".join(f + ";" for f in fields) + "*00")
with open(path, "w", newline="") as f:
    f.write("\r\n".join(lines) + "\r\n")
