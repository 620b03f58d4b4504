#!/usr/bin/env bash
# Regenerates the seed corpora of the programs' fuzz targets from the
# simulator's output and the tests' fixtures.
#   tests/fuzz/make-seeds.sh <dir holding gnss-sim>
# The receiver targets take one mode byte (reading piece size, debug mode,
# terminal, operating mode) before the port bytes.
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
SIM="${1:?dir of gnss-sim}/gnss-sim"
C="$HERE/corpus"
mkdir -p "$C/fuzz_work_reader" "$C/fuzz_gps_monitor" "$C/fuzz_track_work" "$C/fuzz_track_calendar" "$C/fuzz_registry"

sim() { "$SIM" --stdout --start-time 2026-12-11T09:05:07Z "$@"; }
n=0
seed() { # name mode-byte-hex simulator-args...
  local name="$1" mode="$2"; shift 2
  for t in fuzz_work_reader fuzz_gps_monitor; do
    { printf "\\x$mode"; sim "$@" | head -c 6000; } >"$C/$t/$name"
  done
}
seed straight-5hz     f8 --duration 4 --rate 5 --scenario straight --speed 12
seed serpentine-gn    04 --duration 6 --rate 1 --scenario serpentine --speed 15 --talker GN
seed static-gsv       83 --duration 3 --rate 1
seed noise            22 --duration 8 --rate 1 --scenario straight --fault noise=200@random:0.3
seed badsum-lower     41 --duration 8 --rate 1 --scenario straight --fault badsum@random:0.3 --fault lowercase@random:0.3
seed split-nocrlf     0a --duration 8 --rate 1 --scenario straight --fault split@random:0.3 --fault nocrlf@random:0.3
seed long-empty-nofix 13 --duration 8 --rate 1 --scenario straight --fault long@random:0.3 --fault empty@2 --fault nofix@4+2
seed decimals8-rtk    02 --duration 3 --rate 1 --scenario straight --decimals 8 --quality 4
seed modern-rtk       f2 --duration 3 --rate 1 --scenario straight --sentence-set modern

cp "$HERE/../data/calendar-export/GBASE.txt" "$C/fuzz_track_work/calendar-fixture.txt"
cp "$HERE/../data/calendar-export/GBASE.txt" "$C/fuzz_track_calendar/calendar-fixture.txt"

printf '[Fields]\r\nCount=2\r\nCurrent=1\r\n[0]\r\nName=Поле 0\r\nDate=11.12.2026\r\nTime=9:05:07\r\nPut=120\r\nPloshad=0,216\r\nSpray=1\r\nZone=39\r\nSIZE=12\r\nZOOM=4\r\nVisible=1\r\n[1]\r\nName=Второе\r\nDate=12.12.2026\r\nTime=8:00:00\r\nEndDate=12.12.2026\r\nEndTime=9:00:00\r\nSync=12.12.2026 9:30:00\r\nSquares=2\r\nVisible=1\r\n' \
  | iconv -f UTF-8 -t CP1251 >"$C/fuzz_registry/two-fields.ini"
printf '[Fields]\r\nCount=2000000000\r\nCurrent=1999999999\r\n[0]\r\nName=x\r\n' >"$C/fuzz_registry/huge-count.ini"
printf '[Fields]\r\nCount=-3\r\nCurrent=../../etc\r\n[0]\r\nZOOM=1e308\r\nPut=abc\r\n' >"$C/fuzz_registry/damaged.ini"
# fuzz_poi seeds (three.ini, huge-count.ini) are written by hand.
