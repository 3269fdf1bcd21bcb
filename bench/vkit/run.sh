#!/usr/bin/env bash
# Speed of the virtual kit: virtual seconds per wall second and Lcd_Clear against the wire time.
# Usage: bench/vkit/run.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
bench=$build/bin/vkit_bench
elf=$build/firmware/tarnwick.elf

if [ ! -x "$bench" ]; then
  echo "bench/vkit: $bench is not built; skipped" >&2
  exit 0
fi
if [ ! -f "$elf" ]; then
  echo "bench/vkit: $elf is missing; skipped (build the firmware first)" >&2
  exit 0
fi
"$bench" --benchmark_counters_tabular=true
if command -v hyperfine > /dev/null && [ -x "$build/bin/vkit" ]; then
  echo "-- vkit run, one demo cycle (20 virtual seconds)"
  hyperfine --warmup 1 --runs 5 "$build/bin/vkit run $elf"
fi
