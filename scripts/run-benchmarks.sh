#!/usr/bin/env bash
# Runs every benchmark program in BUILD/bench, then every bench/*.sh script, printing their
# figures as "name: value unit" lines.
set -uo pipefail
build=${1:-build}
status=0
for exe in "$build"/bench/*_bench; do
  [ -x "$exe" ] || continue
  echo "== $(basename "$exe")"
  "$exe" || status=1
done
for script in bench/*.sh; do
  [ -f "$script" ] || continue
  echo "== $(basename "$script")"
  bash "$script" "$build" || status=1
done
exit $status
