#!/usr/bin/env python3
"""Writes an installation folder as the field-work program leaves it after a
season: a field registry (_base/base.ini, Windows-1251) and track files
(_base/<n>/GBASE.txt) with work records and two area measurements.

    demo-folder.py DIR
"""
import math
import os
import sys

HEADER = ("VERSION;C_SPEED;C_PATH;C_AREA;C_LAT;C_LONG;C_HEIGHT;C_UTM_X;C_UTM_Y;C_AZIMUT;C_FREQ;C_DATE;C_TIME;"
          "C_QUALITY;C_WIDTH;C_FILL;C_VCC;C_SQUARE;C_PDOP;")


def num(v):
    """The general number form: shortest text, ',' as the separator."""
    t = ("%.3f" % v).rstrip("0").rstrip(".")
    return t.replace(".", ",")


def record(x, y, square, t):
    hh, mm, ss = t // 3600, t // 60 % 60, t % 60
    return ("$GBASE;V4;12,3;%s;0,4;5530,1234;3859,8;152,4;%s;%s;103;10;150626;%02d%02d%02d,00;4;18;%d;0;%d;0,9;*00"
            % (num(t * 3.4), num(x), num(y), hh, mm, ss, 1 if square == 0 else 0, square))


def track(x0, y0):
    lines, t = [HEADER], 8 * 3600
    # Passes up and down the field, 18 m apart.
    for p in range(12):
        for i in range(40):
            y = y0 + (i if p % 2 == 0 else 39 - i) * 10
            lines.append(record(x0 + p * 18, y, 0, t))
            t += 3
    # Measurement 1: round the field; measurement 2: a wet corner.
    for i in range(120):
        a = 2 * math.pi * i / 120
        lines.append(record(x0 + 100 + 160 * math.cos(a), y0 + 200 + 210 * math.sin(a) * (1 + 0.1 * math.cos(3 * a)), 1, t))
        t += 2
    for x, y in ((20, 20), (90, 25), (85, 80), (15, 70)):
        lines.append(record(x0 + x, y0 + y, 2, t))
        t += 2
    return "\r\n".join(lines) + "\r\n"


FIELDS = [
    # name, date, time, end date, end time, Put m, Ploshad ha, SIZE, Sync, visible
    ("Поле", "14.04.2026", None, "15.04.2026", "18:02:11", 18350, 21.468, 5230, "", "true"),
    ("ОЗИМЫЕ У ДОРОГИ", "20.04.2026", "7:41:05", "22.04.2026", "16:20:47", 23120, 27.051, 6891, "22.04.2026 19:05:33", "true"),
    ("СТАРОЕ", "02.05.2026", "9:00:00", "02.05.2026", "9:40:00", 1200, 1.3, 310, "", "false"),
    ("КЛИН ЗА ФЕРМОЙ", "12.05.2026", "6:55:40", "13.05.2026", "11:30:02", 9870, 11.512, 2904, "11.05.2026 20:00:00", "true"),
    ("ЛУГ У РЕКИ", "26.06.2026", "8:00:00", "26.06.2026", "8:29:56", 1632, 1.958, 484, "26.06.2026 21:14:09", "true"),
    ("ПОЛЕ", "11.07.2026", "5:58:20", None, None, 0, 0, None, "", "true"),
]


def main():
    root = sys.argv[1]
    os.makedirs(os.path.join(root, "_base"), exist_ok=True)
    ini = ["[Fields]", "Count=%d" % len(FIELDS), "Current=4"]
    for n, (name, date, time, end_date, end_time, put, ploshad, size, sync, visible) in enumerate(FIELDS):
        os.makedirs(os.path.join(root, "_base", str(n)), exist_ok=True)
        ini += ["[%d]" % n, "Name=" + name, "Date=" + date]
        if time:
            ini.append("Time=" + time)
        ini += ["Put=%d" % put, "Ploshad=" + num(ploshad), "Visible=" + visible]
        if time:
            ini.append("Sync=" + sync)
        if size is not None:
            ini += ["Spray=0", "Zone=39", "SIZE=%d" % size, "ZOOM=4", "EndDate=" + end_date, "EndTime=" + end_time]
        if n == 4:
            ini.append("SQUARES=2")
            with open(os.path.join(root, "_base", "4", "GBASE.txt"), "w", newline="") as f:
                f.write(track(499500, 6153000))
    with open(os.path.join(root, "_base", "base.ini"), "wb") as f:
        f.write(("\r\n".join(ini) + "\r\n").encode("cp1251"))


if __name__ == "__main__":
    main()
