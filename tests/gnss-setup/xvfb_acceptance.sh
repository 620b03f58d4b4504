#!/usr/bin/env bash
# Acceptance run of kvGPS as the dealer uses it, under Xvfb: the receiver
# simulator on a pseudo-terminal mapped to COM3, the program started on COM1
# (nothing there), key F to search, the search finds COM3 and configures the
# receiver with the catalogue's bytes, the monitor shows its satellites, the
# mode row is set to RTK and the program reports to a loopback HTTP server
# once a second. Leaves a screenshot of the screen.
#   xvfb_acceptance.sh BUILD_DIR [SCREENSHOT.png]
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
BUILD="$(cd "${1:?build directory}" && pwd)"
SHOT="${2:-$ROOT/docs/screenshots/kvgps.png}"
BIN="$BUILD/bin"
DRIVE="$BIN/kvgps-xdrive"
WORK="$(mktemp -d)"
PIDS=()
source "$ROOT/tests/support/xvfb.sh"
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  xvfb_stop
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; [ -z "$XVFB_PID" ] || xvfb_report; exit 1; }

xvfb_start 800x600x24 "$WORK/xvfb.log" || fail "no Xvfb"
xvfb_layout us || fail "no keyboard layout"

"$BIN/gnss-sim" --pty "$WORK/gps" --baud 9600 --rate 1 --listen "$WORK/heard.bin" \
  --start-time 2026-12-11T09:05:07Z --scenario straight --speed 8 >/dev/null 2>"$WORK/sim.err" &
PIDS+=($!)
python3 "$ROOT/tests/support/http_recorder.py" "$WORK/requests.jsonl" >"$WORK/port.txt" &
PIDS+=($!)
for _ in $(seq 100); do [ -e "$WORK/gps" ] && [ -s "$WORK/port.txt" ] && break; sleep 0.05; done
[ -e "$WORK/gps" ] || fail "simulator pty"
PORT="$(head -1 "$WORK/port.txt")"

{
  printf '[CommPort]\r\nPort=COM1\r\nBaudRate=9600\r\n'
  printf '[GPS]\r\nCURRENT=1\r\nFREQ=1\r\nMODE=0\r\n'
  printf '[Server]\r\nUrl=http://127.0.0.1:%s\r\n' "$PORT"
  printf '[Install]\r\nVal=demo\r\nNum=1\r\n'
  printf '[Ports]\r\n'
  for n in $(seq 29); do
    if [ "$n" = 3 ]; then printf 'COM3=%s\r\n' "$WORK/gps"; else printf 'COM%s=/nonexistent/COM%s\r\n' "$n" "$n"; fi
  done
} >"$WORK/Settings.ini"
printf '[RECEIVER]\r\nCOUNT=1\r\n[1]\r\nNAME=SIM-1\r\nFREQ=1,5\r\nFREQ_CONFIG[1]=#B5#62#06#08#06#00#E8#03#01#00#01#00#01#39\r\nBASE_CONFIG[0]=$PSIM,BASE\r\nBASE_CONFIG[4]=#24PSIM#2CHEX#0D#0A\r\nTEST_CONFIG[1]=$PSIM,TEST\r\n' >"$WORK/gps.ini"
EXPECTED_HEX="b56206080600e803010001000139$(printf '$PSIM,BASE\r\n$PSIM,HEX\r\n$PSIM,TEST\r\n' | od -An -tx1 | tr -d ' \n')"

(cd "$WORK" && exec "$BIN/kvGPS") >"$WORK/kvgps.out" 2>&1 &
KVGPS=$!
PIDS+=($KVGPS)
"$DRIVE" wait kvGPS 10000 || { cat "$WORK/kvgps.out" >&2; fail "no kvGPS window"; }
sleep 1.5   # tSetPort: COM1 opens nowhere, the port row turns red

xvfb_layout_is us || fail "the keyboard layout was lost"
"$DRIVE" key kvGPS F
for _ in $(seq 100); do grep -q 'Port=COM3' "$WORK/Settings.ini" && grep -q 'BaudRate=4800' "$WORK/Settings.ini" && break; sleep 0.1; done
sleep 2     # the search's listening second, then the monitor runs
grep -q 'Port=COM3' "$WORK/Settings.ini" || fail "the search did not settle on COM3"

"$DRIVE" key kvGPS 3 3 3 3 5   # mode row, right arrow: RTK
sleep 3.6
"$DRIVE" shot kvGPS "$WORK/shot.png" || fail "screenshot"
"$DRIVE" key kvGPS Escape
for _ in $(seq 50); do kill -0 "$KVGPS" 2>/dev/null || break; sleep 0.1; done
kill -0 "$KVGPS" 2>/dev/null && fail "kvGPS did not close on Esc"

python3 - "$WORK" "$EXPECTED_HEX" <<'PY'
import json, sys, pathlib
work = pathlib.Path(sys.argv[1]); expected = bytes.fromhex(sys.argv[2])
heard = (work / "heard.bin").read_bytes()
# The search applies COM3 twice (the port step, then 4800 baud): the
# catalogue is sent once per apply, byte for byte.
assert heard == expected * 2, f"receiver heard {heard.hex(' ')}"
reqs = [json.loads(l) for l in (work / "requests.jsonl").read_text().splitlines() if l.strip()]
assert 3 <= len(reqs) <= 5, f"{len(reqs)} reports in about 3.6 s"
for r in reqs:
    assert r["method"] == "POST" and r["target"] == "/trek_addRtk.php", r["target"]
    body = bytes.fromhex(r["body_hex"])
    for name in ("val", "num", "wgs84_lat", "wgs84_long", "wgs84_date", "wgs84_time", "nmea_rmc", "nmea_gpgsv", "nmea_glgsv"):
        assert f'name="{name}"'.encode() in body, name
    assert b"11.12.2026" in body and b"5530," in body
settings = (work / "Settings.ini").read_bytes()
assert b"MODE=1" in settings and b"BaudRate=4800" in settings
log = (work / "logFile.txt").read_bytes().decode("cp1251")
assert "Установлен ПОРТ: COM3 СКОРОСТЬ: 4800" in log, log
print(f"receiver heard {len(heard)} bytes (catalogue x2), {len(reqs)} reports, {len(log.splitlines())} log lines")
PY
mkdir -p "$(dirname "$SHOT")"
cp "$WORK/shot.png" "$SHOT"
echo "PASS; screenshot: $SHOT"
