#!/usr/bin/env bash
# The track preview on an X display of its own (tests/support/with_xvfb.sh
# starts Xvfb and sets DISPLAY):
#  1. test_preview_xvfb: the screen as a real window, keys through XTest, the
#     replayed point's values against the track's records;
#  2. the kvPreview program as kvCalendar starts it (no arguments, in the
#     installation folder): a recorded field, keys through xdotool, Esc; it
#     leaves the track, the registry and the settings as they were and writes
#     only its start and end lines to the log. With SHOT, a screenshot.
#   with_xvfb.sh run_xvfb.sh TEST_BINARY BIN_DIR [SHOT.png]
# TEST_BINARY "-": the program alone (the package test, on the packaged one).
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
TEST_BIN="$1"
BIN="$(cd "$2" && pwd)"
SHOT="${3:-}"
WORK="$(mktemp -d)"
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

[ -n "${DISPLAY:-}" ] || fail "no X display (run through tests/support/with_xvfb.sh)"
if [ "$TEST_BIN" != "-" ]; then "$TEST_BIN"; fi

# The program itself.
INST="$WORK/inst"
mkdir -p "$INST/_base/1"
python3 "$HERE/make_field.py" "$INST/_base/1/GBASE.txt" 4000
printf '[Fields]\r\nCount=2\r\nCurrent=1\r\n[1]\r\nName=Demo\r\nZOOM=4\r\n' >"$INST/_base/base.ini"
printf '[Mode]\r\nMode=Demo\r\n[Settings]\r\nTimeShift=3\r\n[Functions]\r\nMAX_SPEED=13\r\nSQUARE=1\r\n' >"$INST/Settings.ini"
BEFORE="$(cd "$INST" && find . -type f | sort | xargs md5sum)"
(cd "$INST" && exec "$BIN/kvPreview") >"$WORK/out.txt" 2>&1 &
PV=$!
PIDS+=($PV)
WIN=""
for _ in $(seq 100); do WIN="$(xdotool search --class kvPreview 2>/dev/null | head -1)" && [ -n "$WIN" ] && break; sleep 0.1; done
[ -n "$WIN" ] || fail "no kvPreview window"
xdotool windowfocus --sync "$WIN" 2>/dev/null || true
xdotool key --delay 50 5 5 5 5 6
sleep 2
if [ -n "$SHOT" ]; then import -window root "$SHOT"; fi
xdotool key Escape
for _ in $(seq 50); do kill -0 "$PV" 2>/dev/null || break; sleep 0.1; done
kill -0 "$PV" 2>/dev/null && fail "kvPreview did not end on Esc"
wait "$PV" || fail "kvPreview exit status $?"

AFTER="$(cd "$INST" && find . -type f ! -name logFile.txt | sort | xargs md5sum)"
[ "$BEFORE" = "$AFTER" ] || fail "files changed: $AFTER"
LOG="$(iconv -f cp1251 -t utf-8 "$INST/logFile.txt")"
[ "$(printf '%s\n' "$LOG" | wc -l)" = 2 ] || fail "log: $LOG"
printf '%s\n' "$LOG" | head -1 | grep -q '"Включение просмотра трека";' || fail "log start: $LOG"
printf '%s\n' "$LOG" | tail -1 | grep -q '"Завершение просмотра трека";' || fail "log end: $LOG"
echo "kvPreview under Xvfb: ok"
