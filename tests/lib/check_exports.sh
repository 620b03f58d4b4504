#!/bin/sh
# The library exports exactly WriteLog and GetFonPath.
set -e
got=$(nm -D --defined-only "$1" | awk '$2 ~ /^[TDBRW]$/ {print $3}' | sort | tr '\n' ' ')
if [ "$got" != "GetFonPath WriteLog " ]; then
  echo "exported: $got"
  exit 1
fi
echo "exports: $got"
