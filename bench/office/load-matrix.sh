#!/usr/bin/env bash
# kvOffice under a fleet's position reports on both databases: office-load
# at 1,000, 5,000 and 10,000 units (no field upload), one after the other.
#   bench/office/load-matrix.sh [SECONDS] [UNITS...]    (default 30; 1000 5000 10000)
#   THREADS=64 bench/office/load-matrix.sh ...          kvOffice's --threads (default 16)
# Prints each run's figures and the load average before it; the figures mean
# something only on a machine that does nothing else meanwhile.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
LOAD="${KV_BUILD_DIR:-$ROOT/build}/bin/office-load"
SECONDS_EACH="${1:-30}"
shift || true
UNITS=("$@")
[ ${#UNITS[@]} -gt 0 ] || UNITS=(1000 5000 10000)
for units in "${UNITS[@]}"; do
  for store in "" --postgres; do
    echo "== office-load --units $units --seconds $SECONDS_EACH --points 0 --threads ${THREADS:-16} $store (load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores)"
    "$LOAD" --units "$units" --seconds "$SECONDS_EACH" --points 0 --threads "${THREADS:-16}" $store 2>&1 | grep -v '^upload'
  done
done
