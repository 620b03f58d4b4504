#!/usr/bin/env bash
# Screenshots of kvCalendar's screens from a real window under Xvfb, driven
# with real key presses and touches, into docs/screenshots.
#   calendar/tools/screenshots.sh [BUILD_DIR]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BIN="$(cd "${1:-$ROOT/build}" && pwd)/bin"
OUT="$ROOT/docs/screenshots"
mkdir -p "$OUT"
DEMO="$(mktemp -d)"
trap 'rm -rf "$DEMO"' EXIT
python3 "$ROOT/calendar/tools/demo-folder.py" "$DEMO"
cd "$DEMO"

# Key centres on the keyboard form: "< X" and "2" in the top row.
BACK=756,324
TWO=148,324
xvfb-run -a -s "-screen 0 1280x800x24" bash -c "
  '$BIN/kvCalendar' & P=\$!
  '$BIN/x11shot' kvCalendar sleep:1500 shot:'$OUT/calendar-list.png' \
    key:5 sleep:400 shot:'$OUT/calendar-delete-prompt.png' sleep:3300 \
    key:4 sleep:1500 click:$BACK sleep:300 click:$BACK sleep:300 click:$BACK sleep:300 click:$BACK sleep:300 \
    click:$TWO sleep:300 key:3 key:3 key:4 sleep:300 shot:'$OUT/calendar-keyboard.png' \
    key:Escape sleep:700 key:1 sleep:700 shot:'$OUT/calendar-renamed-and-new.png' \
    key:2 sleep:300 key:5 sleep:300 key:5 sleep:700 shot:'$OUT/calendar-after-hiding.png' key:Escape
  wait \$P
"
echo "registry after the run:"
iconv -f cp1251 -t utf-8 "$DEMO/_base/base.ini" | grep -E "^\[|Count|Current|Name|Visible"
iconv -f cp1251 -t utf-8 "$DEMO/logFile.txt"
ls -la "$OUT"
