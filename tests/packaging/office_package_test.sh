#!/usr/bin/env bash
# The office server's Debian package, unpacked into a scratch root:
#   - its control data, conffile and maintainer scripts;
#   - kvOffice: no library missing, no RUNPATH, it starts from the unpacked
#     root with the options the service gives it and serves its login page;
#   - the service: systemd-analyze verify finds nothing wrong, and it runs as
#     its own user, sandboxed, writing only to its data folder;
#   - lintian: no error and no warning;
#   - as root: installed with apt (its user and data folder made, the
#     service enabled), kvOffice run as that user on that folder serves its
#     login page and takes a user, then purged; the user and folder the
#     install made are removed again, so the machine is left as found.
#   office_package_test.sh DEB
set -euo pipefail
DEB="$(readlink -f "${1:?the .deb to test}")"
W="$(mktemp -d)"
R="$W/root"
PID=""
cleanup() {
  [ -z "$PID" ] || kill "$PID" 2>/dev/null || true
  rm -rf "$W"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
pass() { echo "ok: $*"; }

# ---- the package ----
[ "$(dpkg-deb -f "$DEB" Package)" = kv-office ] || fail "package name"
depends="$(dpkg-deb -f "$DEB" Depends)"
for d in adduser libjs-leaflet libqt6sql6-sqlite libqt6sql6-psql libpq5 libsodium; do
  grep -q "$d" <<<"$depends" || fail "Depends lacks $d: $depends"
done
dpkg-deb -e "$DEB" "$W/control"
[ "$(cat "$W/control/conffiles")" = /etc/kv-office/kv-office.conf ] || fail "conffiles"
for s in postinst prerm postrm; do
  [ -x "$W/control/$s" ] || fail "$s is missing or not executable"
  sh -n "$W/control/$s" || fail "$s does not parse"
done
grep -q 'adduser --system --group --home /var/lib/kv-office' "$W/control/postinst" || fail "postinst adds no system user"
pass "control data, conffile and maintainer scripts"

# ---- the program ----
dpkg-deb -x "$DEB" "$R"
bin="$R/usr/bin/kvOffice"
[ -x "$bin" ] || fail "no /usr/bin/kvOffice"
! ldd "$bin" | grep -q 'not found' || fail "libraries missing: $(ldd "$bin" | grep 'not found')"
! readelf -d "$bin" | grep -qE 'RPATH|RUNPATH' || fail "kvOffice has a RUNPATH: $(readelf -d "$bin" | grep -E 'RPATH|RUNPATH')"
[ -f "$R/usr/share/man/man1/kvOffice.1.gz" ] || fail "no manual page"
pass "kvOffice finds its libraries"

# As the service starts it: the options of its conffile, here on a free
# loopback port and a scratch data folder.
unit="$R/lib/systemd/system/kv-office.service"
conf="$R/etc/kv-office/kv-office.conf"
# shellcheck disable=SC1090
KV_OFFICE_OPTIONS="$(. "$conf" && echo "$KV_OFFICE_OPTIONS")"
[ "$KV_OFFICE_OPTIONS" = "--listen 127.0.0.1:8080" ] || fail "the default options: $KV_OFFICE_OPTIONS"
exec_start="$(sed -n 's/^ExecStart=//p' "$unit")"
[ "$exec_start" = '/usr/bin/kvOffice --data /var/lib/kv-office $KV_OFFICE_OPTIONS' ] || fail "ExecStart: $exec_start"
mkdir -p "$W/data"
# shellcheck disable=SC2086
"$bin" --data "$W/data" ${KV_OFFICE_OPTIONS/127.0.0.1:8080/127.0.0.1:0} >"$W/office.log" 2>&1 &
PID=$!
port=""
for _ in $(seq 1 100); do
  port="$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$W/office.log")"
  [ -z "$port" ] || break
  kill -0 "$PID" 2>/dev/null || fail "kvOffice ended: $(cat "$W/office.log")"
  sleep 0.1
done
[ -n "$port" ] || fail "kvOffice does not listen: $(cat "$W/office.log")"
code="$(curl -s -o "$W/login.html" -w '%{http_code}' "http://127.0.0.1:$port/login")"
[ "$code" = 200 ] && grep -q '<form' "$W/login.html" || fail "the login page: $code"
kill "$PID"
wait "$PID" 2>/dev/null || true
PID=""
pass "kvOffice from the package serves its login page"

# ---- the service ----
# In the unpacked root, with the system's targets beside it (a scratch root
# has none) and its manual page where man looks.
for t in /lib/systemd/system/*.target; do [ -e "$R$t" ] || cp "$t" "$R$t"; done
out="$(MANPATH="$R/usr/share/man" systemd-analyze verify --root="$R" /lib/systemd/system/kv-office.service 2>&1)" ||
  fail "systemd-analyze verify: $out"
[ -z "$out" ] || fail "systemd-analyze verify: $out"
for line in User=kv-office ProtectSystem=strict NoNewPrivileges=yes PrivateTmp=yes ReadWritePaths=/var/lib/kv-office \
  StateDirectory=kv-office EnvironmentFile=/etc/kv-office/kv-office.conf WantedBy=multi-user.target; do
  grep -qx "$line" "$unit" || fail "the service lacks $line"
done
pass "the service verifies and is sandboxed"

# ---- lintian ----
if command -v lintian >/dev/null; then
  out="$(lintian --fail-on error,warning "$DEB" 2>&1)" || fail "lintian: $out"
  pass "lintian: ${out:-nothing to say}"
else
  echo "lintian is not installed: not run"
fi
# ---- installed (root only) ----
if [ "$(id -u)" != 0 ]; then
  echo "not root: not installed with apt"
  echo "PASS"
  exit 0
fi
if dpkg-query -W -f='${Status}' kv-office 2>/dev/null | grep -q installed || [ -e /var/lib/kv-office ] || getent passwd kv-office >/dev/null; then
  fail "kv-office is installed here, or its user or folder exists: the test will not touch a working server"
fi
apt_get() { DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=600 "$@"; }
uninstall() {
  apt_get purge kv-office >"$W/purge.log" 2>&1 || cat "$W/purge.log" >&2
  getent passwd kv-office >/dev/null && deluser --quiet --system kv-office >/dev/null 2>&1 || true
  getent group kv-office >/dev/null && delgroup --quiet --system kv-office >/dev/null 2>&1 || true
  rm -rf /var/lib/kv-office
}
trap 'uninstall; cleanup' EXIT
apt_get install "$DEB" >"$W/install.log" 2>&1 || { cat "$W/install.log" >&2; fail "apt install"; }
getent passwd kv-office | grep -q ':/var/lib/kv-office:/usr/sbin/nologin$' || fail "the user: $(getent passwd kv-office)"
[ "$(stat -c '%U:%G %a' /var/lib/kv-office)" = "kv-office:kv-office 750" ] || fail "the data folder: $(stat -c '%U:%G %a' /var/lib/kv-office)"
[ -L /etc/systemd/system/multi-user.target.wants/kv-office.service ] || fail "the service is not enabled"
printf 'kv-office-test\n' | runuser -u kv-office -- /usr/bin/kvOffice --data /var/lib/kv-office --add-user manager >"$W/add.log" 2>&1 ||
  fail "--add-user as kv-office: $(cat "$W/add.log")"
runuser -u kv-office -- /usr/bin/kvOffice --data /var/lib/kv-office ${KV_OFFICE_OPTIONS/127.0.0.1:8080/127.0.0.1:0} >"$W/installed.log" 2>&1 &
PID=$!
port=""
for _ in $(seq 1 100); do
  port="$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$W/installed.log")"
  [ -z "$port" ] || break
  kill -0 "$PID" 2>/dev/null || fail "installed kvOffice ended: $(cat "$W/installed.log")"
  sleep 0.1
done
[ -n "$port" ] || fail "installed kvOffice does not listen: $(cat "$W/installed.log")"
[ "$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/login")" = 200 ] || fail "installed: the login page"
kill "$PID"
wait "$PID" 2>/dev/null || true
PID=""
[ "$(stat -c %U /var/lib/kv-office/office.sqlite)" = kv-office ] || fail "the database is not the service user's"
pass "installed with apt: user kv-office, /var/lib/kv-office 0750, service enabled, kvOffice runs as its user"
echo "PASS"
