#!/usr/bin/env bash
# Runs a command on a display of its own: a fresh Xvfb (first free display
# number) and Qt's X11 platform, so tests can press real keys with XTest.
#   with_xvfb.sh COMMAND [ARGS...]
set -euo pipefail
TMP="$(mktemp -d)"
XVFB=""
cleanup() {
  if [ -n "$XVFB" ]; then kill "$XVFB" 2>/dev/null || true; wait "$XVFB" 2>/dev/null || true; fi
  rm -rf "$TMP"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$TMP/display" >"$TMP/xvfb.log" 2>&1 &
XVFB=$!
for _ in $(seq 200); do [ -s "$TMP/display" ] && break; sleep 0.05; done
[ -s "$TMP/display" ] || { cat "$TMP/xvfb.log" >&2; echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -1 "$TMP/display")"
export QT_QPA_PLATFORM=xcb
"$@"
