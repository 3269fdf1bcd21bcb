#!/usr/bin/env bash
# Firmware figures: flash and RAM use from the image, then the drawing costs on the virtual kit.
# Usage: bench/firmware/run.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
elf=$build/firmware/tarnwick.elf
bench=$build/bin/firmware_bench

[ -f "$elf" ] || { echo "bench/firmware: $elf is missing; build first" >&2; exit 1; }

echo "-- image size ($elf)"
arm-none-eabi-size -A "$elf" | awk '
  $1 == ".isr_vector" || $1 == ".text" || $1 == ".ARM.exidx" || $1 == ".init_array" { flash += $2 }
  $1 == ".data" { flash += $2; ram += $2 }
  $1 == ".bss" || $1 == "STACK" { ram += $2 }
  END {
    printf "flash: %d bytes of 262144 (%.2f %%)\n", flash, 100 * flash / 262144
    printf "RAM:   %d bytes of 49152 (%.2f %%), the 512-byte stack included\n", ram, 100 * ram / 49152
  }'

if [ -x "$bench" ]; then
  echo "-- drawing costs (virtual time on the virtual kit)"
  "$bench" --benchmark_counters_tabular=true
else
  echo "bench/firmware: $bench not built (needs the virtual kit)" >&2
fi
