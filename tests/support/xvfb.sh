# An Xvfb display for the scripts that start programs on it one after
# another (source this file; bash).
#
# Xvfb runs with -noreset: by default the server resets itself whenever its
# last client leaves, which happens between two programs started one after
# another. A program that starts during the reset finds no display, and the
# reset drops a keyboard layout set before (setxkbmap).
#
#   xvfb_start GEOMETRY LOG   Xvfb on the first free display, its own output
#                             in LOG; exports DISPLAY, sets XVFB_PID. With
#                             XVFB_SETSID=1 it runs in a session of its own
#                             (Ctrl-C in a terminal does not reach it).
#   xvfb_layout LAYOUT        sets the keyboard layout and checks it is in force
#   xvfb_layout_is LAYOUT     whether LAYOUT is in force (before sending keys)
#   xvfb_report               Xvfb's own log and whether it still runs: what
#                             to print when a program found no display
#   xvfb_stop

XVFB_PID=""
XVFB_LOG=""

xvfb_report() {
  {
    if [ -n "$XVFB_PID" ] && kill -0 "$XVFB_PID" 2>/dev/null; then
      echo "--- Xvfb (pid $XVFB_PID, display ${DISPLAY:-none}) still runs; its log $XVFB_LOG:"
    else
      echo "--- Xvfb (pid ${XVFB_PID:-none}, display ${DISPLAY:-none}) is gone; its log $XVFB_LOG:"
    fi
    [ -n "$XVFB_LOG" ] && cat "$XVFB_LOG" 2>/dev/null
    echo "--- end of the Xvfb log"
  } >&2
}

xvfb_start() {
  local geometry="$1"
  XVFB_LOG="$2"
  local numberFile="$XVFB_LOG.display"
  rm -f "$numberFile"
  # -displayfd: Xvfb picks a free display itself (other runs may hold some)
  # and writes its number once it accepts clients.
  if [ "${XVFB_SETSID:-0}" = 1 ]; then
    setsid Xvfb -displayfd 3 -noreset -screen 0 "$geometry" -nolisten tcp 3>"$numberFile" >"$XVFB_LOG" 2>&1 &
  else
    Xvfb -displayfd 3 -noreset -screen 0 "$geometry" -nolisten tcp 3>"$numberFile" >"$XVFB_LOG" 2>&1 &
  fi
  XVFB_PID=$!
  for _ in $(seq 200); do
    [ -s "$numberFile" ] && break
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.05
  done
  if [ ! -s "$numberFile" ]; then
    echo "Xvfb did not start" >&2
    xvfb_report
    return 1
  fi
  export DISPLAY=":$(head -1 "$numberFile")"
  if ! xdpyinfo >/dev/null 2>&1; then
    echo "Xvfb started, yet display $DISPLAY does not answer" >&2
    xvfb_report
    return 1
  fi
}

xvfb_layout_is() {
  [ "$(setxkbmap -query 2>/dev/null | sed -n 's/^layout: *//p')" = "$1" ]
}

xvfb_layout() {
  setxkbmap -layout "$1" 2>&1 || true
  if ! xvfb_layout_is "$1"; then
    echo "keyboard layout '$1' is not in force: $(setxkbmap -query 2>&1 | tr '\n' ' ')" >&2
    xvfb_report
    return 1
  fi
}

xvfb_stop() {
  if [ -n "$XVFB_PID" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=""
  fi
}
