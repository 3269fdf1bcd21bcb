#!/usr/bin/env bash
# Runs every benchmark of the kit against an existing build folder (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
for script in bench/*/run.sh; do
  [ -f "$script" ] || continue
  echo "== $script"
  bash "$script" "$build"
done
