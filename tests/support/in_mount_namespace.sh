#!/usr/bin/env bash
# Runs a command in a mount namespace of its own, where it may mount a small
# file system (a tmpfs to fill up) without touching the machine's mounts.
# Root gets a plain mount namespace; anyone else a user namespace as well.
# Exits 77, which CTest reports as skipped, when the machine allows neither.
#   in_mount_namespace.sh COMMAND [ARGS...]
set -uo pipefail
if [ "$(id -u)" = 0 ]; then
  ns=(unshare --mount --propagation private)
else
  ns=(unshare --map-root-user --mount --propagation private)
fi
if ! why="$("${ns[@]}" sh -c 'mount -t tmpfs -o size=64k tmpfs /mnt' 2>&1)"; then
  echo "skipped: no mount namespace with a tmpfs here (${ns[*]}: $why)"
  exit 77
fi
exec "${ns[@]}" "$@"
