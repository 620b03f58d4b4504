#!/usr/bin/env bash
# Runs a command on a display of its own: a fresh Xvfb (tests/support/xvfb.sh:
# first free display, no reset between clients, the US layout in force) and
# Qt's X11 platform, so tests can press real keys with XTest. When the
# command fails, Xvfb's own log follows its output: a program that found no
# display says why.
#   with_xvfb.sh COMMAND [ARGS...]
set -euo pipefail
TMP="$(mktemp -d)"
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
cleanup() {
  xvfb_stop
  rm -rf "$TMP"
}
trap cleanup EXIT
xvfb_start 1280x1024x24 "$TMP/xvfb.log"
xvfb_layout us
export QT_QPA_PLATFORM=xcb
rc=0
"$@" || rc=$?
if [ "$rc" != 0 ]; then
  echo "with_xvfb.sh: the command ended with status $rc" >&2
  xvfb_report
fi
exit "$rc"
