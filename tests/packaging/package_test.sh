#!/usr/bin/env bash
# The Debian package as a dealer's cab computer gets it: installed with
# `apt install`, run as its kiosk user, removed again. Needs root (CI runs it
# as root on Debian 12); it refuses to touch a machine where the suite is
# installed, and leaves the machine as it found it: the package purged, the
# accounts it made and the installation folder removed.
#   - the package: name, control data, maintainer scripts, lintian (no error);
#   - installed: programs and libkvlib.so in /usr/lib/kv-suite (RUNPATH the
#     package's folder only, no library "not found"), a command in /usr/bin
#     for each; nothing root runs lives in a folder others may write, and the
#     installation folder holds no program; every program answers --version
#     and --help as the kiosk user without acting;
#   - the installation folder: set-group-ID and writable by the operators'
#     group, first-install copies of Settings.ini and gps.ini; a reinstall
#     keeps the dealer's files and repairs modes made under another umask,
#     following no link an operator left there;
#   - two accounts of the group: kvCalendar as an operator with umask 022
#     creates a field, kvWork as the kiosk user records into it;
#   - switching off: polkit lets the kiosk user power off (a private system
#     bus and polkitd ask it), nobody else; a refused switching off shows
#     its reason on the launcher and in the log;
#   - under Xvfb, as the kiosk user: every program starts; kvPanel starts
#     kvHelp and kvWork by its keys and comes back; kvHelp's key 6 closes
#     kvPanel without switching off and runs kvSync_, copied from the
#     package's kvSync, which sends the unsent field to a loopback HTTP
#     server and brings kvPanel back; programs an operator put into the
#     installation folder under the suite's names are never run; Esc with
#     ShutDown=1 switches off; kvPreview replays a recorded field;
#   - removed: the kiosk unit's enabling goes, the fields stay.
#   package_test.sh DEB [SHOTS_DIR]     SHOTS_DIR: screenshots of the launcher and the sync screen
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
BUILD="$(cd "${KV_BUILD_DIR:-$ROOT/build}" 2>/dev/null && pwd || true)"

if [ -z "${KV_PACKAGE_TEST_INNER:-}" ]; then
  DEB="$(readlink -f "${1:?the .deb to test}")"
  SHOTS="${2:+$(mkdir -p "$2" && cd "$2" && pwd)}"
  if [ "$(id -u)" != 0 ]; then
    echo "FAIL: the package test installs the package with apt and makes accounts: run it as root (sudo $0 ...)" >&2
    exit 1
  fi
  # One package test at a time on a machine: they share /var/lib/kv-suite.
  exec 9>/run/lock/kv-suite-package-test.lock
  flock -w 1800 9 || { echo "FAIL: another package test holds the machine" >&2; exit 1; }
  SCRATCH="$(mktemp -d)"
  chmod 0711 "$SCRATCH" # the test's accounts reach their own folders in it
  cp "$DEB" "$SCRATCH/"
  chmod 0644 "$SCRATCH/$(basename "$DEB")"
  export KV_PACKAGE_TEST_INNER=1 KV_SCRATCH="$SCRATCH" KV_DEB="$SCRATCH/$(basename "$DEB")" KV_SHOTS="${SHOTS:-}"
  rc=0
  # The build tree out of reach: a private mount namespace covers it with
  # an empty folder (the package must need nothing from it).
  if [ -n "$BUILD" ] && unshare -m --propagation private true 2>/dev/null; then
    unshare -m --propagation private bash -c 'mount -t tmpfs -o size=1m none "$1" && exec bash "$2"' _ "$BUILD" "$0" || rc=$?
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

# ---- inside: root, the build tree out of reach ----
W="$KV_SCRATCH"
P=/usr/lib/kv-suite
I=/var/lib/kv-suite
KIOSK=kvsuite
OPERATOR=kvtestop    # a second operator account of the group
OUTSIDER=kvtestout   # an account outside the group
GROUP=dialout
PIDS=()
MADE_USERS=()
source "$ROOT/tests/support/xvfb.sh"
fail() {
  echo "FAIL: $*" >&2
  if [ -n "$XVFB_PID" ]; then
    echo "--- the windows on $DISPLAY (id, process, name) and the accounts' programs:" >&2
    for w in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
      echo "$w $(xdotool getwindowpid "$w" 2>/dev/null) $(xdotool getwindowname "$w" 2>/dev/null)" >&2
    done
    ps -o pid,user,stat,args -U "$KIOSK" -U "$OPERATOR" >&2 2>/dev/null || true
    xvfb_report
  fi
  exit 1
}
pass() { echo "ok: $*"; }
# A command as one of the unit's accounts: its own ids and groups, its home
# (the kiosk's is the installation folder) and the PATH systemd gives the
# kiosk. setpriv runs the command itself: its process id is the program's.
# as_exec replaces the (sub)shell, so that $! of a background ( ... ) is the
# program's own process id.
account_words() { # USER: the words that run a command as USER, into WORDS
  local u="$1" home
  home="$(getent passwd "$u" | cut -d: -f6)"
  [ -d "$home" ] || home="$W/run-$u"
  WORDS=(setpriv --reuid="$u" --regid="$(id -g "$u")" --init-groups --
         env HOME="$home" USER="$u" LOGNAME="$u" PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin)
}
as() { local WORDS; account_words "$1"; shift; "${WORDS[@]}" "$@"; }
as_exec() { local WORDS; account_words "$1"; shift; exec "${WORDS[@]}" "$@"; }
as_kiosk() { as "$KIOSK" "$@"; }
as_operator() { as "$OPERATOR" "$@"; }
apt_get() { DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=600 "$@"; }

[ -z "${BUILD:-}" ] || [ -z "$(ls -A "$BUILD" 2>/dev/null)" ] || fail "the build tree is still in reach"
if dpkg-query -W -f='${Status}' kv-suite 2>/dev/null | grep -q installed || [ -e "$I" ]; then
  fail "kv-suite is installed here, or $I exists: the package test will not touch a working unit"
fi
for u in "$KIOSK" "$OPERATOR" "$OUTSIDER"; do
  ! getent passwd "$u" >/dev/null || fail "the account $u exists already"
done

cleanup() {
  set +e
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done
  xvfb_stop
  # The test's accounts' programs, by account (never by name).
  for u in "$KIOSK" "$OPERATOR" "$OUTSIDER"; do
    getent passwd "$u" >/dev/null && pkill -KILL -u "$u" 2>/dev/null
  done
  wait 2>/dev/null
  if dpkg-query -W -f='${Status}' kv-suite 2>/dev/null | grep -q 'ok installed\|config-files'; then
    apt_get purge kv-suite >"$W/purge.log" 2>&1 || { cat "$W/purge.log" >&2; }
  fi
  rm -f /etc/systemd/system/graphical.target.wants/kv-suite-kiosk.service
  rm -rf "$I"
  for u in "${MADE_USERS[@]}"; do userdel "$u" 2>/dev/null; done
}
trap cleanup EXIT

# ---- the package ----
name="$(basename "$KV_DEB")"
version="$(dpkg-deb -f "$KV_DEB" Version)"
arch="$(dpkg-deb -f "$KV_DEB" Architecture)"
[ "$name" = "kv-suite_${version}_${arch}.deb" ] || fail "package name $name"
depends="$(dpkg-deb -f "$KV_DEB" Depends)"
for d in libqt6widgets6 libcurl4 adduser systemd polkitd; do
  [[ "$depends" == *"$d"* ]] || fail "Depends lacks $d: $depends"
done
dpkg-deb -e "$KV_DEB" "$W/control"
for s in postinst prerm postrm; do
  [ -x "$W/control/$s" ] || fail "no $s"
  sh -n "$W/control/$s" || fail "$s does not parse"
done
pass "$name, $(du -k "$KV_DEB" | cut -f1) KiB, Depends: $depends"

# Lintian as Debian checks a package: no error (warnings and notes are shown).
lintian_rc=0
lintian --fail-on error --display-info --tag-display-limit 0 "$KV_DEB" >"$W/lintian.txt" 2>&1 || lintian_rc=$?
echo "--- lintian $(lintian --version | awk '{print $2}'):"
grep -v 'running with root privileges' "$W/lintian.txt" || true
echo "---"
[ "$lintian_rc" = 0 ] && ! grep -q '^E: ' "$W/lintian.txt" || fail "lintian found errors (status $lintian_rc)"
pass "lintian: no error"

# ---- installed with apt ----
apt_get install "$KV_DEB" >"$W/install.log" 2>&1 || { cat "$W/install.log" >&2; fail "apt install"; }
MADE_USERS+=("$KIOSK")
getent passwd "$KIOSK" >/dev/null || fail "no kiosk user $KIOSK"
id -nG "$KIOSK" | tr ' ' '\n' | grep -qx "$GROUP" || fail "$KIOSK is not in $GROUP"
useradd -M -N -g users -G "$GROUP" -s /usr/sbin/nologin "$OPERATOR"
MADE_USERS+=("$OPERATOR")
useradd -M -N -g users -s /usr/sbin/nologin "$OUTSIDER"
MADE_USERS+=("$OUTSIDER")
for u in "$KIOSK" "$OPERATOR" "$OUTSIDER"; do
  mkdir -m 0700 "$W/run-$u" && chown "$u" "$W/run-$u"   # a private runtime folder, as a login session has
done
pass "installed with apt; accounts: kiosk $KIOSK, operator $OPERATOR (group $GROUP), outsider $OUTSIDER"

PROGRAMS=(kvWork kvCalendar kvGPS kvHelp panTiltBench gnss-sim kvPanel kvSync kvPreview kvCheckSettings)
for f in "${PROGRAMS[@]}" libkvlib.so; do
  [ -f "$P/$f" ] || fail "$P/$f missing"
  runpath="$(readelf -d "$P/$f" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')"
  # kvSync runs as the copy kvSync_ from the installation folder: it takes
  # libkvlib.so from the package's folder by name, never from beside itself.
  want='$ORIGIN'
  [ "$f" = kvSync ] && want="$P"
  [ "$runpath" = "$want" ] || fail "$f RUNPATH '$runpath', not '$want'"
  if ldd "$P/$f" | grep -q 'not found'; then ldd "$P/$f" >&2; fail "$f: library not found"; fi
done
for f in "${PROGRAMS[@]}"; do
  [ -x "/usr/bin/$f" ] || fail "no command /usr/bin/$f"
  [ "$f" = gnss-sim ] && continue
  grep -qx "cd \"$I\" || exit 1" "/usr/bin/$f" && grep -qx "exec \"$P/$f\" \"\$@\"" "/usr/bin/$f" \
    || fail "/usr/bin/$f does not start $P/$f in $I"
done
[ "$(readlink -f /usr/bin/gnss-sim)" = "$P/gnss-sim" ] || fail "/usr/bin/gnss-sim"
grep -q "^ExecStart=/usr/bin/xinit $P/kv-kiosk-session" /lib/systemd/system/kv-suite-kiosk.service || fail "kiosk unit ExecStart"
sh -n "$P/kv-kiosk-session" || fail "kiosk session does not parse"
pass "programs and libkvlib.so in $P (RUNPATH the package's folder), a command in /usr/bin for each"

# Nothing root runs (the maintainer scripts' programs, the kiosk's, the
# commands) lives where anyone but root may write, in the file or a folder
# above it; the installation folder holds no program and no link.
root_safe() {
  local p="$1"
  while :; do
    local st
    st="$(stat -L -c '%u %a' "$p")" || return 1
    set -- $st
    [ "$1" = 0 ] && (( (8#$2 & 8#022) == 0 )) || { echo "$p: owner $1, mode $2" >&2; return 1; }
    [ "$p" = / ] && return 0
    p="$(dirname "$p")"
  done
}
for f in "${PROGRAMS[@]}" libkvlib.so kv-kiosk-session kv-suite-setup-folder; do root_safe "$P/$f" || fail "$P/$f is not root's alone"; done
for f in "${PROGRAMS[@]}"; do root_safe "/usr/bin/$f" || fail "/usr/bin/$f is not root's alone"; done
root_safe /usr/lib/tmpfiles.d/kv-suite.conf || fail "the folder's tmpfiles rules are not root's alone"
found="$(find "$I" \( -type l -o \( -type f -perm /111 \) -o -name '*.so*' \) -print)"
[ -z "$found" ] || fail "programs or links in the installation folder: $found"
pass "nothing root runs is writable by others; no program or link in $I"

# ---- the installation folder ----
mode_of() { stat -c '%a %G' "$1"; }
[ "$(mode_of "$I")" = "2775 $GROUP" ] || fail "$I: $(mode_of "$I")"
for d in _base _mail; do [ "$(mode_of "$I/$d")" = "2775 $GROUP" ] || fail "$I/$d: $(mode_of "$I/$d")"; done
for f in Settings.ini gps.ini; do [ "$(mode_of "$I/$f")" = "664 $GROUP" ] || fail "$I/$f: $(mode_of "$I/$f")"; done
for d in _imgs/Manual/_scr _imgs/forms _imgs/fon/AN2; do
  [ -n "$(ls -A "$I/$d" 2>/dev/null)" ] || fail "no pictures in $d"
done
[ -f "$I/_imgs/fon/Empty.bmp" ] || fail "no _imgs/fon/Empty.bmp"
iconv -f CP1251 -t UTF-8 "$I/gps.ini" | grep -q 'NAME=NMEA 0183, 1 Гц' || fail "gps.ini: no generic NMEA entry in Windows-1251"
grep -q 'NAME=Simulated receiver' "$I/gps.ini" || fail "gps.ini: no simulator entry"
grep -q 'PowerOffCommand=systemctl poweroff' "$I/Settings.ini" || fail "Settings.ini: no power-off command"
pass "installation folder: 2775 $GROUP, first-install copies of Settings.ini and gps.ini, pictures"

# Every program answers --version and --help through its command, as the
# kiosk user, without a display, without acting (no log line, no file).
sums_of_folder() { (cd "$I" && find . -path ./_imgs -prune -o -print | sort && find . -path ./_imgs -prune -o -type f -exec md5sum {} + | sort); }
before="$(sums_of_folder)"
for f in "${PROGRAMS[@]}"; do
  out="$(cd / && as_kiosk env -u DISPLAY "/usr/bin/$f" --version 2>&1)" || fail "$f --version: $out"
  [ "$out" = "$f $version" ] || fail "$f --version: $out"
  out="$(cd / && as_kiosk env -u DISPLAY "/usr/bin/$f" --help 2>&1)" || fail "$f --help: $out"
  head -1 <<<"$out" | grep -qi "^usage: $f\b" || fail "$f --help: $out"
done
[ "$(sums_of_folder)" = "$before" ] || fail "--version or --help acted on the installation folder"
pass "every command answers --version ($version) and --help as $KIOSK, and acts on nothing"

# A reinstall (an upgrade in place): the dealer's files stay; what another
# umask made is repaired for the group; links an operator left are not
# followed (their targets keep owner, group and mode).
printf '[Settings]\r\nWidth=24\r\n' >"$I/Settings.ini"
printf '[RECEIVER]\r\nCOUNT=0\r\n' >"$I/gps.ini"
mkdir -p "$I/_base/0"; printf '[Fields]\r\nCount=1\r\n' >"$I/_base/base.ini"; printf 'track\r\n' >"$I/_base/0/GBASE.txt"
as_operator sh -c "umask 022; mkdir '$I/_base/9' && echo x >'$I/_base/9/GBASE.txt' && echo y >'$I/logFile.txt'"
chmod 0644 "$I/Settings.ini" "$I/gps.ini"
echo "not for the group" >"$W/target"; chmod 0600 "$W/target"
as_operator ln -s "$W/target" "$I/_base/9/link"
as_operator ln -s "$W/target" "$I/Settings.ini.link.ini"
sums="$(cd "$I" && md5sum Settings.ini gps.ini _base/base.ini _base/0/GBASE.txt)"
apt_get install --reinstall "$KV_DEB" >"$W/reinstall.log" 2>&1 || { cat "$W/reinstall.log" >&2; fail "apt install --reinstall"; }
[ "$(cd "$I" && md5sum Settings.ini gps.ini _base/base.ini _base/0/GBASE.txt)" = "$sums" ] || fail "a reinstall replaced the dealer's files"
[ "$(mode_of "$I/_base/9")" = "2775 $GROUP" ] || fail "_base/9 made with umask 022 not repaired: $(mode_of "$I/_base/9")"
for f in _base/9/GBASE.txt logFile.txt Settings.ini gps.ini; do
  [ "$(mode_of "$I/$f")" = "664 $GROUP" ] || fail "$f not repaired: $(mode_of "$I/$f")"
done
[ "$(stat -c '%a %U %G' "$W/target")" = "600 root root" ] || fail "a link in the folder was followed: $(stat -c '%a %U %G' "$W/target")"
rm -f "$I/_base/9/link" "$I/Settings.ini.link.ini"
rm -rf "$I/_base/0" "$I/_base/9" "$I/_base/base.ini" "$I/logFile.txt"
pass "reinstall: the dealer's files kept, modes from umask 022 repaired for the group, no link followed"

# ---- switching off: polkit ----
# A private system bus with polkitd on it (the machine's own bus is left
# alone): polkit answers for the kiosk user's process and another's.
cat >"$W/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$W/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/><allow own="*"/>
    <allow send_type="method_call"/><allow send_type="signal"/>
    <allow send_requested_reply="true" send_type="method_return"/>
    <allow send_requested_reply="true" send_type="error"/>
    <allow receive_type="method_call"/><allow receive_type="method_return"/>
    <allow receive_type="error"/><allow receive_type="signal"/>
  </policy>
</busconfig>
EOF
dbus-daemon --config-file="$W/bus.conf" --nofork --nopidfile >"$W/dbus.log" 2>&1 &
PIDS+=($!)
for _ in $(seq 100); do [ -S "$W/system_bus_socket" ] && break; sleep 0.05; done
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$W/system_bus_socket"
/usr/lib/polkit-1/polkitd --no-debug >"$W/polkitd.log" 2>&1 &
PIDS+=($!)
polkit_answer() { # USER: pkcheck's exit status for power-off by a process of USER
  local rc=0
  (as_exec "$1" sleep 30) &
  local subject=$!
  for _ in $(seq 50); do [ "$(stat -c %U "/proc/$subject")" = "$1" ] && break; sleep 0.02; done
  pkcheck --action-id org.freedesktop.login1.power-off --process "$subject" >"$W/pkcheck-$1.txt" 2>&1 || rc=$?
  kill "$subject" 2>/dev/null; wait "$subject" 2>/dev/null || true
  echo "$rc"
}
for _ in $(seq 100); do
  busctl --system status org.freedesktop.PolicyKit1 >/dev/null 2>&1 && break
  sleep 0.1
done
[ "$(polkit_answer "$KIOSK")" = 0 ] || { cat "$W/polkitd.log" >&2; fail "polkit does not let $KIOSK power off"; }
[ "$(polkit_answer "$OPERATOR")" != 0 ] || fail "polkit lets $OPERATOR power off too"
[ "$(polkit_answer "$OUTSIDER")" != 0 ] || fail "polkit lets $OUTSIDER power off too"
for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
wait "${PIDS[@]}" 2>/dev/null || true
PIDS=()
unset DBUS_SYSTEM_BUS_ADDRESS
pass "polkit: $KIOSK may power off, $OPERATOR and $OUTSIDER may not"

# ---- under Xvfb, as the accounts of the unit ----
xvfb_start 1024x768x24 "$W/xvfb.log" || fail "no Xvfb"
xvfb_layout us || fail "no keyboard layout"
# USER COMMAND... &: in the installation folder, on the test's display. Only
# in the background (&), whose subshell it replaces: $! is the program's id.
on_screen() {
  local u="$1"; shift
  cd "$I" && as_exec "$u" env DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="$W/run-$u" QT_QPA_PLATFORM=xcb "$@"
}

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
# Real key presses (XTest) into window $1, once the US layout is in force.
keys() {
  local wid="$1"; shift
  xvfb_layout_is us || fail "the keyboard layout is not US before keys: $(setxkbmap -query | tr '\n' ' ')"
  # Without a window manager nothing gives a window the keyboard but the
  # programs themselves: the test never focuses one, it waits for the window
  # it types into to have the keyboard, and fails if it does not get it.
  local f=""
  for _ in $(seq 50); do f="$(xdotool getwindowfocus 2>/dev/null)"; [ "$f" = "$wid" ] && break; sleep 0.1; done
  [ "$f" = "$wid" ] || fail "window $wid does not have the keyboard before keys $* (focus $f)"
  for k in "$@"; do xdotool key "$k"; sleep 0.05; done
}
ended() { for _ in $(seq $(( ${2:-10} * 10 ))); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done; return 1; }
pid_of() { for _ in $(seq $(( ${2:-20} * 10 ))); do pgrep -u "$KIOSK" -n -x "$1" && return 0; sleep 0.1; done; return 1; }
shot() { [ -z "$KV_SHOTS" ] || import -window root "$KV_SHOTS/$1" 2>/dev/null || true; }
records() { [ -f "$1" ] && grep -c '^\$GBASE;' "$1" || echo 0; }
log_text() { iconv -f cp1251 -t utf-8 "$I/logFile.txt" 2>/dev/null || true; }

# Two accounts of the group, as a dealer sets a unit up: an operator with
# umask 022 creates a field in kvCalendar (key 1); the kiosk's kvWork
# records into it from a receiver (the simulator on a pseudo-terminal).
mkdir -m 0755 "$W/receiver" && chown "$KIOSK" "$W/receiver"
printf '[CommPort]\r\nPort=%s/receiver/gps\r\nBaudRate=9600\r\n[GPS]\r\nCURRENT=0\r\n[Settings]\r\nWidth=18\r\n[Mode]\r\nDebug=1\r\n' "$W" >"$I/Settings.ini"
on_screen "$OPERATOR" sh -c 'umask 022; exec /usr/bin/kvCalendar' >"$W/calendar.out" 2>&1 &
CAL=$!
CW="$(window_of "$CAL")" || { cat "$W/calendar.out" >&2; fail "kvCalendar shows no window"; }
keys "$CW" 1
# The field key 1 creates is the one with a time of creation, made current.
for _ in $(seq 50); do tr -d '\r' <"$I/_base/base.ini" 2>/dev/null | grep -q '^Time=' && break; sleep 0.1; done
keys "$CW" Escape
ended "$CAL" || fail "kvCalendar did not end on Esc"
FIELD="$(tr -d '\r' <"$I/_base/base.ini" | sed -n 's/^Current=//p')"
tr -d '\r' <"$I/_base/base.ini" | grep -q '^Time=' && [ -n "$FIELD" ] && [ -d "$I/_base/$FIELD" ] \
  || fail "kvCalendar (as $OPERATOR) created no field: $(cat "$I/_base/base.ini" 2>/dev/null)"
[ "$(stat -c '%U %a' "$I/_base/$FIELD")" = "$OPERATOR 2775" ] || fail "the field folder: $(stat -c '%U %a' "$I/_base/$FIELD")"
(cd "$W/receiver" && as_exec "$KIOSK" /usr/bin/gnss-sim --pty gps --baud 9600 --rate 1 --scenario straight --speed 12) >/dev/null 2>"$W/sim.err" &
PIDS+=($!)
for _ in $(seq 100); do [ -e "$W/receiver/gps" ] && break; sleep 0.05; done
[ -e "$W/receiver/gps" ] || fail "the simulator made no line: $(cat "$W/sim.err")"
on_screen "$KIOSK" sh -c 'umask 022; exec /usr/bin/kvWork' >"$W/work.out" 2>&1 &
WORK=$!
WW="$(window_of "$WORK" 30 700)" || { cat "$W/work.out" >&2; fail "kvWork shows no work screen"; }
TRACK="$I/_base/$FIELD/GBASE.txt"
for _ in $(seq 200); do (( $(records "$TRACK") >= 4 )) && break; kill -0 "$WORK" || break; sleep 0.1; done
keys "$WW" Escape
ended "$WORK" 20 || { kill "$WORK"; fail "kvWork did not end on Esc"; }
n="$(records "$TRACK")"
(( n >= 4 )) || fail "kvWork (as $KIOSK) stored $n points in the field $OPERATOR created; log: $(log_text | tail -3)"
[ "$(stat -c '%U' "$TRACK")" = "$KIOSK" ] || fail "the track is not the kiosk's"
log_text | grep -q 'Включение программы обработки' || fail "kvWork wrote no line into the log $OPERATOR's kvCalendar began: $(log_text)"
for f in _base/base.ini "_base/$FIELD/GBASE.txt" logFile.txt; do
  [ "$(stat -c '%a' "$I/$f")" = 664 ] || fail "$f: mode $(stat -c '%a' "$I/$f") under umask 022"
done
kill "${PIDS[-1]}"; wait "${PIDS[-1]}" 2>/dev/null || true; unset 'PIDS[-1]'
pass "$OPERATOR (umask 022) created field $FIELD in kvCalendar; $KIOSK's kvWork stored $n points in it; files 664, folders 2775"

# Every program starts through its command as the kiosk user.
for prog in "${PROGRAMS[@]}"; do
  case "$prog" in gnss-sim|kvSync|kvPanel) continue ;; esac   # run below
  on_screen "$KIOSK" "/usr/bin/$prog" >"$W/$prog.out" 2>&1 &
  pid=$!
  if window_of "$pid" 20 >/dev/null; then
    kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
  else
    # Programs of the suite that may end at once in this folder (the
    # preview without a track, the settings check) must still have loaded.
    rc=0; wait "$pid" 2>/dev/null || rc=$?
    case "$prog" in kvPreview|kvCheckSettings) [ "$rc" -ne 127 ] ;; *) false ;; esac \
      || { cat "$W/$prog.out" >&2; fail "$prog shows no window (exit $rc)"; }
  fi
  ! grep -q 'error while loading shared libraries' "$W/$prog.out" || fail "$prog: $(cat "$W/$prog.out")"
done
pass "every program starts through its command as $KIOSK"

# The unit: ShutDown set, a harmless power-off command, a loopback server,
# field 0 sent after its work, field 1 never sent; field 1 is current.
python3 "$ROOT/tests/support/http_recorder.py" "$W/requests.jsonl" >"$W/port.txt" &
PIDS+=($!)
for _ in $(seq 100); do [ -s "$W/port.txt" ] && break; sleep 0.05; done
PORT="$(head -1 "$W/port.txt")"
mkdir -m 1777 "$W/marks"
printf '[Settings]\r\nShutDown=1\r\nPowerOffCommand=touch %s/marks/switched-off\r\n[Mode]\r\nDebug=1\r\n[Server]\r\nUrl=http://127.0.0.1:%s\r\n[Install]\r\nVal=KV\r\nNum=7\r\n' "$W" "$PORT" >"$I/Settings.ini"
rec() { printf '$GBASE;V4;12,3;10,4;0,1;%s;%s;150;%s;%s;0;10;150612;123519,00;4;18;1;0;0;0,9;*00\r\n' "$@"; }
rm -rf "$I/_base"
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
chown -R "$KIOSK:$GROUP" "$I/_base" "$I/Settings.ini"

# What an operator's account could put into the shared folder under the
# suite's names (and the power-off command's): none of it may ever run.
for f in kvHelp kvWork kvSync kvPanel kvSync_ libkvlib.so touch; do
  as_operator sh -c "umask 022; printf '#!/bin/sh\ntouch $W/marks/planted-$f\n' >'$I/$f' && chmod 755 '$I/$f'"
done

on_screen "$KIOSK" /usr/bin/kvPanel >"$W/panel1.out" 2>&1 &
PANEL=$!
PIDS+=($PANEL)
PW="$(window_of "$PANEL")" || { cat "$W/panel1.out" >&2; fail "kvPanel shows no window"; }
# kvHelp finds the launcher by this class to send it Esc.
xdotool search --class '^TfmPanel$' 2>/dev/null | grep -qx "$PW" || fail "kvPanel's window class"
sleep 0.3
shot panel.png

# Key 3 three times (to kvHelp), 6: kvHelp runs; Esc ends it; the panel is back.
keys "$PW" 3 3 3 6
HELP="$(pid_of kvHelp)" || fail "kvPanel did not start kvHelp"
[ "$(readlink -f "/proc/$HELP/exe")" = "$P/kvHelp" ] || fail "kvPanel started $(readlink -f "/proc/$HELP/exe"), not the package's kvHelp"
[ "$(readlink -f "/proc/$HELP/cwd")" = "$I" ] || fail "kvHelp does not work in $I"
HW="$(window_of "$HELP")" || fail "kvHelp shows no window"
keys "$HW" Escape
ended "$HELP" || fail "kvHelp did not end on Esc"
for _ in $(seq 50); do [ "$(xdotool getwindowfocus)" = "$PW" ] && break; sleep 0.1; done
[ "$(xdotool getwindowfocus)" = "$PW" ] || fail "kvPanel did not come back after kvHelp (focus $(xdotool getwindowfocus), panel $PW, help $HW)"
pass "kvPanel: key 6 on СПРАВКА ran the package's kvHelp in $I, the panel came back when it ended"

# Back to РАБОТА (key 2 three times), 6: kvWork runs; its Esc ends it.
keys "$PW" 2 2 2 6
WORK="$(pid_of kvWork)" || fail "kvPanel did not start kvWork"
[ "$(readlink -f "/proc/$WORK/exe")" = "$P/kvWork" ] || fail "kvPanel started $(readlink -f "/proc/$WORK/exe"), not the package's kvWork"
WW="$(window_of "$WORK" 30 700)" || fail "kvWork shows no work screen"   # wider than its splash
keys "$WW" Escape
ended "$WORK" 20 || { kill "$WORK"; fail "kvWork did not end on Esc"; }
for _ in $(seq 50); do [ "$(xdotool getwindowfocus)" = "$PW" ] && break; sleep 0.1; done
[ "$(xdotool getwindowfocus)" = "$PW" ] || fail "kvPanel did not come back after kvWork"
pass "kvPanel: key 6 on РАБОТА ran the package's kvWork, the panel came back when it ended"

# kvHelp's key 6: the panel ends without switching off, kvSync_ runs.
keys "$PW" 3 3 3 6
HELP="$(pid_of kvHelp)" || fail "kvPanel did not start kvHelp again"
HW="$(window_of "$HELP")" || fail "kvHelp shows no window"
keys "$HW" 6
ended "$PANEL" || fail "kvPanel did not close on kvHelp's Esc"
[ ! -e "$W/marks/switched-off" ] || fail "kvHelp's key 6 switched the unit off"
SYNC="$(pid_of kvSync_)" || fail "kvSync_ did not start"
[ -f "$I/kvSync_" ] && [ ! -L "$I/kvSync_" ] || fail "kvSync_ is not a copy in the installation folder"
cmp -s "$I/kvSync_" "$P/kvSync" || fail "kvSync_ is not a copy of the package's kvSync"
[ "$(stat -c %U "$I/kvSync_")" = "$KIOSK" ] || fail "kvSync_ was not made anew by the kiosk's kvHelp"
tr -d '\r' <"$I/Settings.ini" | grep -qx 'ShutDown=1' || fail "ShutDown not restored"
window_of "$SYNC" >/dev/null || fail "kvSync_ shows no window"
sleep 1
shot sync.png
ended "$SYNC" 20 || fail "kvSync_ did not end"
PANEL="$(pid_of kvPanel)" || fail "kvSync_ did not bring kvPanel back"
PIDS+=($PANEL)
[ "$(readlink -f "/proc/$PANEL/exe")" = "$P/kvPanel" ] || fail "kvSync_ started $(readlink -f "/proc/$PANEL/exe"), not the package's kvPanel"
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
pass "kvHelp's key 6: kvPanel ended without switching off, kvSync_ (the package's kvSync, copied anew) ran and brought the package's kvPanel back"

# Esc with ShutDown=1: the power-off command runs, the launcher ends.
keys "$PW" Escape
ended "$PANEL" || fail "kvPanel did not close on Esc"
for _ in $(seq 30); do [ -e "$W/marks/switched-off" ] && break; sleep 0.1; done
[ -e "$W/marks/switched-off" ] || fail "Esc with ShutDown=1 did not run the power-off command"
log_text | tail -1 | grep -q '"Выключение";' || fail "switching off is not in the log: $(log_text | tail -1)"
pass "Esc with ShutDown=1 ran the power-off command and logged it"

# A refused switching off (as systemctl says it when polkit says no): the
# launcher stays and shows why, and the log keeps it.
refusal='Failed to power off system via logind: Access denied'
printf '[Settings]\r\nShutDown=0\r\nPowerOffCommand=sh -c "echo %s >&2; exit 1"\r\n' "$refusal" >"$I/Settings.ini"
on_screen "$KIOSK" /usr/bin/kvPanel >"$W/panel2.out" 2>&1 &
PANEL=$!
PIDS+=($PANEL)
PW="$(window_of "$PANEL")" || fail "kvPanel shows no window"
keys "$PW" 3 3 3 3 6 6
sleep 1
kill -0 "$PANEL" 2>/dev/null || fail "kvPanel ended on a refused switching off"
log_text | tail -1 | grep -qF "\"Выключение не удалось: $refusal\";" || fail "the refusal is not in the log: $(log_text | tail -1)"
shot panel-refused.png
keys "$PW" 2 Escape
ended "$PANEL" || fail "kvPanel did not close on Esc"
pass "a refused switching off: the launcher stayed, its reason is in the log ($refusal)"

# Nothing an operator planted in the installation folder ran.
planted="$(ls "$W/marks" | grep '^planted-' || true)"
[ -z "$planted" ] || fail "programs an operator put into the installation folder ran: $planted"
pass "nothing an operator put into $I under the suite's names ran"

# The packaged preview on a recorded field, as the kiosk user: keys play and
# speed it up, Esc ends it, it writes only its two log lines.
mkdir -m 0755 "$W/preview" && cp "$ROOT/tests/preview/run_xvfb.sh" "$ROOT/tests/preview/make_field.py" "$W/preview/"
mkdir -m 0700 "$W/preview/tmp" && chown "$KIOSK" "$W/preview/tmp"
as_kiosk env DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="$W/run-$KIOSK" TMPDIR="$W/preview/tmp" QT_QPA_PLATFORM=xcb \
  bash "$W/preview/run_xvfb.sh" - "$P" >"$W/preview.txt" 2>&1 || { cat "$W/preview.txt" >&2; fail "the packaged kvPreview"; }
pass "the package's kvPreview, as $KIOSK, replays a recorded field and writes nothing but its log lines"
xvfb_stop

# ---- removed ----
systemctl --no-reload enable kv-suite-kiosk.service >/dev/null 2>&1 || fail "systemctl enable kv-suite-kiosk"
[ -L /etc/systemd/system/graphical.target.wants/kv-suite-kiosk.service ] || fail "the kiosk unit was not enabled"
apt_get remove kv-suite >"$W/remove.log" 2>&1 || { cat "$W/remove.log" >&2; fail "apt remove"; }
[ ! -e /etc/systemd/system/graphical.target.wants/kv-suite-kiosk.service ] || fail "removing the package left the kiosk unit enabled"
[ ! -e "$P/kvWork" ] && [ ! -e /usr/bin/kvWork ] || fail "programs left after removal"
[ ! -e "$I/kvSync_" ] || fail "kvSync_ left after removal"
[ -f "$I/_base/base.ini" ] && [ -f "$I/_base/1/GBASE.txt" ] && [ -f "$I/Settings.ini" ] || fail "removal took the fields or the settings"
apt_get purge kv-suite >"$W/purge.log" 2>&1 || { cat "$W/purge.log" >&2; fail "apt purge"; }
[ -f "$I/_base/1/GBASE.txt" ] || fail "purging took the fields"
pass "removed: the kiosk unit's enabling went, the fields and settings stayed (also after purge)"
echo "PASS"
