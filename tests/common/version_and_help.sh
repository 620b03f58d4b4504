#!/usr/bin/env bash
# Every program answers --version and --help and ends without acting: run
# in an installation folder with an unsent field, a server address and a
# receiver port, and with no display to open (a program that went on would
# fail on it, send the field, or write its log), each must exit 0 at once
# with its answer on standard output, nothing on standard error, and leave
# the folder as it was.
#   version_and_help.sh VERSION PROGRAM...
set -euo pipefail
VERSION="$1"; shift
W="$(mktemp -d)"
trap 'rm -rf "$W"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

I="$W/install"
mkdir -p "$I/_base/0"
printf '[Settings]\r\nShutDown=1\r\nPowerOffCommand=touch %s/switched-off\r\n[Server]\r\nUrl=http://127.0.0.1:9\r\n[CommPort]\r\nPort=%s/no-receiver\r\n' "$W" "$W" >"$I/Settings.ini"
printf '[Fields]\r\nCount=1\r\nCurrent=0\r\n[0]\r\nName=FIELD\r\nEndDate=11.12.2026\r\nEndTime=9:00:00\r\nVisible=true\r\nSync=\r\n' >"$I/_base/base.ini"
printf 'VERSION;C_SPEED;\r\n' >"$I/_base/0/GBASE.txt"
before="$(cd "$I" && find . | sort && find . -type f -exec md5sum {} + | sort)"

for exe in "$@"; do
  name="$(basename "$exe")"
  for option in --version --help; do
    rc=0
    (cd "$I" && exec env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb timeout 20 "$exe" "$option") \
      >"$W/out" 2>"$W/err" </dev/null || rc=$?
    [ "$rc" = 0 ] || { cat "$W/err" >&2; fail "$name $option: exit status $rc"; }
    [ ! -s "$W/err" ] || { cat "$W/err" >&2; fail "$name $option wrote to standard error"; }
    case "$option" in
      --version) [ "$(cat "$W/out")" = "$name $VERSION" ] || fail "$name --version: $(cat "$W/out")" ;;
      --help) head -1 "$W/out" | grep -qi "^usage: $name\b" || fail "$name --help: $(head -3 "$W/out")"
              grep -q -- '--version' "$W/out" || fail "$name --help does not name --version" ;;
    esac
    after="$(cd "$I" && find . | sort && find . -type f -exec md5sum {} + | sort)"
    [ "$after" = "$before" ] || fail "$name $option changed the installation folder"
    [ ! -e "$W/switched-off" ] || fail "$name $option ran the power-off command"
  done
  echo "ok: $name --version, --help"
done
echo "$# programs: --version and --help answered without acting"
