#!/usr/bin/env bash
# The Debian package as a dealer's cab computer gets it, tested from a
# scratch root with the build tree out of reach (a private mount namespace
# covers it with an empty folder; where that is not allowed, the tree is
# moved aside for the run):
#   - the package's name, control data and maintainer scripts;
#   - every program and libkvlib.so: RUNPATH $ORIGIN only, no library "not found";
#   - the installation folder: links to the programs, first-install-only
#     copies of Settings.ini and gps.ini, nothing replaced by an upgrade;
#   - under Xvfb: every program starts from the installation folder; kvPanel
#     starts kvHelp and kvWork by its keys and comes back when they end;
#     kvHelp's key 6 closes kvPanel without switching anything off and runs
#     kvSync_, which sends the unsent field only to a loopback HTTP server,
#     stamps it and brings kvPanel back; Esc with ShutDown=1 runs the
#     (harmless) power-off command; kvPreview replays a recorded field.
#   package_test.sh DEB [SHOTS_DIR]     SHOTS_DIR: screenshots of the launcher and the sync screen
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
BUILD="$(cd "${KV_BUILD_DIR:-$ROOT/build}" 2>/dev/null && pwd || true)"

if [ -z "${KV_PACKAGE_TEST_INNER:-}" ]; then
  DEB="$(readlink -f "${1:?the .deb to test}")"
  SHOTS="${2:+$(mkdir -p "$2" && cd "$2" && pwd)}"
  SCRATCH="$(mktemp -d)"
  cp "$DEB" "$SCRATCH/"
  export KV_PACKAGE_TEST_INNER=1 KV_SCRATCH="$SCRATCH" KV_DEB="$SCRATCH/$(basename "$DEB")" KV_SHOTS="${SHOTS:-}"
  rc=0
  if [ -n "$BUILD" ] && unshare -rm true 2>/dev/null; then
    unshare -rm bash -c 'mount -t tmpfs -o size=1m none "$1" && exec bash "$2"' _ "$BUILD" "$0" || rc=$?
  elif [ -n "$BUILD" ]; then
    hidden="$BUILD.out-of-reach.$$"
    mv "$BUILD" "$hidden"
    bash "$0" || rc=$?
    mv "$hidden" "$BUILD"
  else
    bash "$0" || rc=$?
  fi
  rm -rf "$SCRATCH"
  exit $rc
fi

# ---- inside: the build tree is out of reach ----
W="$KV_SCRATCH"
R="$W/root"
P="$R/usr/lib/kv-suite"
I="$R/var/lib/kv-suite"
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  pkill -P $$ 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
pass() { echo "ok: $*"; }
[ -z "${BUILD:-}" ] || [ -z "$(ls -A "$BUILD" 2>/dev/null)" ] || fail "the build tree is still in reach"

# ---- the package ----
name="$(basename "$KV_DEB")"
version="$(dpkg-deb -f "$KV_DEB" Version)"
arch="$(dpkg-deb -f "$KV_DEB" Architecture)"
[ "$name" = "kv-suite_${version}_${arch}.deb" ] || fail "package name $name"
depends="$(dpkg-deb -f "$KV_DEB" Depends)"
for d in libqt6widgets6 libcurl4 adduser; do
  [[ "$depends" == *"$d"* ]] || fail "Depends lacks $d: $depends"
done
dpkg-deb -e "$KV_DEB" "$W/control"
for s in postinst postrm; do
  [ -x "$W/control/$s" ] || fail "no $s"
  sh -n "$W/control/$s" || fail "$s does not parse"
done
pass "$name, $(du -k "$KV_DEB" | cut -f1) KiB, Depends: $depends"

dpkg-deb -x "$KV_DEB" "$R"
PROGRAMS=(kvWork kvCalendar kvGPS kvHelp panTiltBench gnss-sim kvPanel kvSync)
for extra in kvPreview kvCheckSettings; do [ -e "$P/$extra" ] && PROGRAMS+=("$extra"); done
for f in "${PROGRAMS[@]}" libkvlib.so; do
  [ -f "$P/$f" ] || fail "$P/$f missing"
  runpath="$(readelf -d "$P/$f" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')"
  [ "$runpath" = '$ORIGIN' ] || fail "$f RUNPATH '$runpath'"
  if ldd "$P/$f" | grep -q 'not found'; then ldd "$P/$f" >&2; fail "$f: library not found"; fi
done
pass "programs and libkvlib.so in one folder, RUNPATH \$ORIGIN: ${PROGRAMS[*]}"
[ -f "$R/lib/systemd/system/kv-suite-kiosk.service" ] || fail "no kiosk unit"
grep -q "^ExecStart=/usr/bin/xinit /usr/lib/kv-suite/kv-kiosk-session" "$R/lib/systemd/system/kv-suite-kiosk.service" || fail "kiosk unit ExecStart"
sh -n "$P/kv-kiosk-session" || fail "kiosk session does not parse"

# ---- the installation folder ----
for f in "${PROGRAMS[@]}" libkvlib.so; do
  [ -L "$I/$f" ] && [ -f "$I/$f" ] || fail "installation folder: $f is not a working link"
done
for d in _imgs/Manual/_scr _imgs/forms _imgs/fon/AN2; do
  [ -n "$(ls -A "$I/$d" 2>/dev/null)" ] || fail "no pictures in $d"
done
[ -f "$I/_imgs/fon/Empty.bmp" ] || fail "no _imgs/fon/Empty.bmp"
"$P/kv-suite-setup-folder" "$I"
[ -d "$I/_base" ] && [ -d "$I/_mail" ] || fail "_base and _mail not created"
iconv -f CP1251 -t UTF-8 "$I/gps.ini" | grep -q 'NAME=NMEA 0183, 1 Гц' || fail "gps.ini: no generic NMEA entry in Windows-1251"
grep -q 'NAME=Simulated receiver' "$I/gps.ini" || fail "gps.ini: no simulator entry"
grep -q 'PowerOffCommand=systemctl poweroff' "$I/Settings.ini" || fail "Settings.ini: no power-off command"
# An upgrade: the dealer's files stay as they are, the package's are renewed.
printf '[Settings]\r\nWidth=24\r\n' >"$I/Settings.ini"
printf '[RECEIVER]\r\nCOUNT=0\r\n' >"$I/gps.ini"
mkdir -p "$I/_base/0"; printf '[Fields]\r\nCount=1\r\n' >"$I/_base/base.ini"; printf 'track\r\n' >"$I/_base/0/GBASE.txt"
sums="$(cd "$I" && md5sum Settings.ini gps.ini _base/base.ini _base/0/GBASE.txt)"
dpkg-deb -x "$KV_DEB" "$R"
"$P/kv-suite-setup-folder" "$I"
[ "$(cd "$I" && md5sum Settings.ini gps.ini _base/base.ini _base/0/GBASE.txt)" = "$sums" ] || fail "an upgrade replaced the dealer's files"
pass "installation folder: links, pictures, first-install copies, upgrade keeps Settings.ini, gps.ini, _base"

# ---- under Xvfb, from the installation folder ----
# Xvfb picks a free display itself: other test runs may hold some.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$W/display" >/dev/null 2>&1 &
PIDS+=($!)
for _ in $(seq 100); do [ -s "$W/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -1 "$W/display")"
xdpyinfo >/dev/null 2>&1 || fail "no Xvfb"

# A window of process $1 (at least $3 pixels wide) within $2 seconds; prints its id.
window_of() {
  local pid="$1" w width
  for _ in $(seq $(( ${2:-20} * 10 ))); do
    for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null || true); do
      width="$(xdotool getwindowgeometry --shell "$w" 2>/dev/null | sed -n 's/^WIDTH=//p')"
      [ "${width:-0}" -ge "${3:-1}" ] && { echo "$w"; return 0; }
    done
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
# Real key presses (XTest) into window $1.
keys() {
  local wid="$1"; shift
  xdotool windowfocus --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
  for k in "$@"; do xdotool key "$k"; sleep 0.05; done
}
ended() { for _ in $(seq $(( ${2:-10} * 10 ))); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done; return 1; }
pid_of() { for _ in $(seq $(( ${2:-20} * 10 ))); do pgrep -n -x "$1" && return 0; sleep 0.1; done; return 1; }
shot() { [ -z "$KV_SHOTS" ] || import -window root "$KV_SHOTS/$1" 2>/dev/null || true; }

cd "$I"
# Every program starts from the installation folder (gnss-sim: --help).
"$P/gnss-sim" --help >/dev/null || fail "gnss-sim --help"
for prog in "${PROGRAMS[@]}"; do
  case "$prog" in gnss-sim|kvSync|kvPanel) continue ;; esac   # run below
  "$I/$prog" >"$W/$prog.out" 2>&1 &
  pid=$!
  if window_of "$pid" 20 >/dev/null; then
    kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
  else
    # Programs of the suite that may end at once in an empty folder (the
    # preview without a track, the settings check) must still have loaded.
    rc=0; wait "$pid" 2>/dev/null || rc=$?
    case "$prog" in kvPreview|kvCheckSettings) [ "$rc" -ne 127 ] ;; *) false ;; esac \
      || { cat "$W/$prog.out" >&2; fail "$prog shows no window (exit $rc)"; }
  fi
  ! grep -q 'error while loading shared libraries' "$W/$prog.out" || fail "$prog: $(cat "$W/$prog.out")"
done
pass "every program starts from the installation folder"

# The unit: ShutDown set, a harmless power-off command, a loopback server,
# field 0 sent after its work, field 1 never sent; field 1 is current.
python3 "$ROOT/tests/support/http_recorder.py" "$W/requests.jsonl" >"$W/port.txt" &
PIDS+=($!)
for _ in $(seq 100); do [ -s "$W/port.txt" ] && break; sleep 0.05; done
PORT="$(head -1 "$W/port.txt")"
printf '[Settings]\r\nShutDown=1\r\nPowerOffCommand=touch %s/switched-off\r\n[Mode]\r\nDebug=1\r\n[Server]\r\nUrl=http://127.0.0.1:%s\r\n[Install]\r\nVal=KV\r\nNum=7\r\n' "$W" "$PORT" >"$I/Settings.ini"
rec() { printf '$GBASE;V4;12,3;10,4;0,1;%s;%s;150;%s;%s;0;10;150612;123519,00;4;18;1;0;0;0,9;*00\r\n' "$@"; }
mkdir -p "$I/_base/0" "$I/_base/1" "$I/_base/2"
{
  printf 'VERSION;C_SPEED;C_PATH;C_AREA;C_LAT;C_LONG;C_HEIGHT;C_UTM_X;C_UTM_Y;C_AZIMUT;C_FREQ;C_DATE;C_TIME;C_QUALITY;C_WIDTH;C_FILL;C_VCC;C_SQUARE;C_PDOP;\r\n'
  rec 5530,1 3700,1 500000 6152000; rec 5530,2 3700,2 500010 6152010; rec 5530,3 3700,3 500020 6152020
} | tee "$I/_base/0/GBASE.txt" "$I/_base/2/GBASE.txt" >"$I/_base/1/GBASE.txt"
rec 5530,4 3700,4 500030.5 6152030 >>"$I/_base/2/GBASE.txt"   # "." is no decimal separator here: the export stops
{
  printf '[Fields]\r\nCount=3\r\nCurrent=1\r\n'
  printf '[0]\r\nName=SENT\r\nDate=10.12.2026\r\nTime=8:00:00\r\nEndDate=10.12.2026\r\nEndTime=9:00:00\r\nVisible=true\r\nSync=10.12.2026 9:30:00\r\n'
  # sent with the track it has: its whole records' length (the last line end
  # not counted) and the digest of their end (docs/export.md, SyncTrack)
  whole=$(($(stat -c %s "$I/_base/0/GBASE.txt") - 2))
  printf 'SyncTrack=%s:%s\r\n' "$whole" "$(head -c "$whole" "$I/_base/0/GBASE.txt" | sha256sum | cut -c1-32)"
  printf '[1]\r\nName=NEW\r\nDate=11.12.2026\r\nTime=8:00:00\r\nEndDate=11.12.2026\r\nEndTime=9:00:00\r\nVisible=true\r\nSync=\r\n'
  printf '[2]\r\nName=BROKEN\r\nDate=11.12.2026\r\nTime=10:00:00\r\nEndDate=11.12.2026\r\nEndTime=11:00:00\r\nVisible=true\r\nSync=\r\n'
} >"$I/_base/base.ini"

"$I/kvPanel" >"$W/panel1.out" 2>&1 &
PANEL=$!
PIDS+=($PANEL)
PW="$(window_of "$PANEL")" || fail "kvPanel shows no window"
# kvHelp finds the launcher by this class to send it Esc.
xdotool search --class '^TfmPanel$' 2>/dev/null | grep -qx "$PW" || fail "kvPanel's window class"
sleep 0.3
shot panel.png

# Key 3 three times (to kvHelp), 6: kvHelp runs; Esc ends it; the panel is back.
keys "$PW" 3 3 3 6
HELP="$(pid_of kvHelp)" || fail "kvPanel did not start kvHelp"
HW="$(window_of "$HELP")" || fail "kvHelp shows no window"
keys "$HW" Escape
ended "$HELP" || fail "kvHelp did not end on Esc"
for _ in $(seq 50); do [ "$(xdotool getwindowfocus)" = "$PW" ] && break; sleep 0.1; done
[ "$(xdotool getwindowfocus)" = "$PW" ] || fail "kvPanel did not come back after kvHelp (focus $(xdotool getwindowfocus), panel $PW, help $HW)"
pass "kvPanel: key 6 on СПРАВКА ran kvHelp, the panel came back when it ended"

# Back to РАБОТА (key 2 three times), 6: kvWork runs; its Esc ends it.
keys "$PW" 2 2 2 6
WORK="$(pid_of kvWork)" || fail "kvPanel did not start kvWork"
WW="$(window_of "$WORK" 30 700)" || fail "kvWork shows no work screen"   # wider than its splash
keys "$WW" Escape
ended "$WORK" 20 || { kill "$WORK"; fail "kvWork did not end on Esc"; }
for _ in $(seq 50); do [ "$(xdotool getwindowfocus)" = "$PW" ] && break; sleep 0.1; done
[ "$(xdotool getwindowfocus)" = "$PW" ] || fail "kvPanel did not come back after kvWork"
pass "kvPanel: key 6 on РАБОТА ran kvWork, the panel came back when it ended"

# kvHelp's key 6: the panel ends without switching off, kvSync_ runs.
keys "$PW" 3 3 3 6
HELP="$(pid_of kvHelp)" || fail "kvPanel did not start kvHelp again"
HW="$(window_of "$HELP")" || fail "kvHelp shows no window"
keys "$HW" 6
ended "$PANEL" || fail "kvPanel did not close on kvHelp's Esc"
[ ! -e "$W/switched-off" ] || fail "kvHelp's key 6 switched the unit off"
SYNC="$(pid_of kvSync_)" || fail "kvSync_ did not start"
[ -f "$I/kvSync_" ] && [ ! -L "$I/kvSync_" ] || fail "kvSync_ is not a copy in the installation folder"
tr -d '\r' <"$I/Settings.ini" | grep -qx 'ShutDown=1' || fail "ShutDown not restored"
window_of "$SYNC" >/dev/null || fail "kvSync_ shows no window"
sleep 1
shot sync.png
ended "$SYNC" 20 || fail "kvSync_ did not end"
PANEL="$(pid_of kvPanel)" || fail "kvSync_ did not bring kvPanel back"
PIDS+=($PANEL)
PW="$(window_of "$PANEL")" || fail "the new kvPanel shows no window"
python3 - "$W/requests.jsonl" "$I/_base/base.ini" <<'PY'
import json, sys
reqs = [json.loads(l) for l in open(sys.argv[1]) if l.strip()]
works = [r["target"] for r in reqs if r["target"].startswith("/trek_addWork.php")]
assert works and all("file=KV_7_1_" in t for t in works), works
reg = open(sys.argv[2], "rb").read().decode("cp1251").replace("\r", "")
sections = {}
cur = None
for line in reg.split("\n"):
    if line.startswith("["): cur = line.strip("[]"); sections[cur] = {}
    elif "=" in line and cur is not None:
        k, v = line.split("=", 1); sections[cur][k] = v
assert sections["0"]["Sync"] == "10.12.2026 9:30:00", sections["0"]
assert sections["1"]["Sync"], sections["1"]
assert sections["2"]["Sync"] == "", sections["2"]   # failed: left unsent
assert sections["Fields"]["Current"] == "1", sections["Fields"]
print(f"ok: kvSync_ sent field 1 only ({len(reqs)} requests), stamped it ({sections['1']['Sync']}), left the failed field 2 unsent")
PY
pass "kvHelp's key 6: kvPanel ended without switching off, kvSync_ ran and brought kvPanel back"

# Esc with ShutDown=1: the power-off command runs.
keys "$PW" Escape
ended "$PANEL" || fail "kvPanel did not close on Esc"
for _ in $(seq 30); do [ -e "$W/switched-off" ] && break; sleep 0.1; done
[ -e "$W/switched-off" ] || fail "Esc with ShutDown=1 did not run the power-off command"
pass "Esc with ShutDown=1 ran the power-off command"

# The packaged preview on a recorded field of its own installation: keys
# play and speed it up, Esc ends it, it writes only its two log lines.
"$ROOT/tests/preview/run_xvfb.sh" - "$I" >"$W/preview.txt" 2>&1 || { cat "$W/preview.txt" >&2; fail "the packaged kvPreview"; }
pass "kvPreview from the installation folder replays a recorded field and writes nothing but its log lines"
echo "PASS"
