#!/usr/bin/env bash
# The README's first command as CI runs it: scripts/demo headless (its own
# Xvfb) for a short tour, into a scratch installation folder. Passes when
# kvWork recorded the simulated receiver's fixes into the field and the demo
# wrote its screenshots (the periodic ones and the tour's), each a real
# 1024 x 768 picture that is not one flat colour.
#   short_tour.sh [SECONDS]    default 30: the tour's first steps (A, B, a point, the measurement)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
SECONDS_ON="${1:-30}"
W="$(mktemp -d)"
trap 'rm -rf "$W"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

rc=0
"$ROOT/scripts/demo" --headless --duration "$SECONDS_ON" --install "$W/install" --shots "$W/shots" --every 5 \
  >"$W/demo.out" 2>&1 || rc=$?
[ "$rc" = 0 ] || { cat "$W/demo.out" >&2; fail "scripts/demo ended with status $rc"; }
cat "$W/demo.out"

field="$(tr -d '\r' <"$W/install/_base/base.ini" | sed -n 's/^Current=//p' | head -1)"
track="$W/install/_base/${field:-0}/GBASE.txt"
records="$(grep -c '^\$GBASE;V4;' "$track" 2>/dev/null || true)"
# 10 fixes a second, a point per fix above 3 km/h: at least 3 a second even
# on a busy machine.
(( ${records:-0} >= 3 * SECONDS_ON )) || fail "kvWork recorded ${records:-0} points in $SECONDS_ON s ($track)"
tr -d '\r' <"$W/install/_base/base.ini" | grep -q '^Spray=' || fail "no spraying state in the registry"

shots=("$W"/shots/*.png)
tours=("$W"/shots/tour-*.png)
[ -e "${tours[0]}" ] || fail "no tour screenshot in $W/shots: $(ls "$W/shots" 2>/dev/null | tr '\n' ' ')"
(( ${#shots[@]} - ${#tours[@]} >= SECONDS_ON / 5 - 2 )) || fail "$(( ${#shots[@]} - ${#tours[@]} )) periodic screenshots in $SECONDS_ON s"
for f in "${shots[@]}"; do
  read -r w h colours < <(identify -format '%w %h %k\n' "$f" 2>/dev/null | head -1) || fail "$f is no picture"
  [ "$w" = 1024 ] && [ "$h" = 768 ] || fail "$f is ${w}x${h}"
  (( colours > 8 )) || fail "$f holds $colours colours: an empty screen"
done
log="$(iconv -f cp1251 -t utf-8 "$W/install/logFile.txt")"
grep -q 'Включение программы обработки' <<<"$log" && grep -q 'Завершение программы обработки' <<<"$log" \
  || fail "kvWork's start and end are not in the log: $log"
echo "demo: $records points recorded, ${#shots[@]} screenshots (${#tours[@]} of the tour): ok"
