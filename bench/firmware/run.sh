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

# The streamed drawers' code: every function of their two modules, at -Os.
objects=$build/firmware/CMakeFiles/tarnwick.dir/user
fast_code=0
for obj in "$objects/Lcd_Stream.cpp.obj" "$objects/GUI_Fast.cpp.obj"; do
  [ -f "$obj" ] || continue
  n=$(arm-none-eabi-size -A "$obj" | awk '$1 ~ /^\.text/ { s += $2 } END { print s + 0 }')
  fast_code=$((fast_code + n))
done
awk -v n="$fast_code" 'BEGIN { printf "fast path: %d bytes of code (Lcd_Stream, GUI_Fast), %.2f of the 2048 allowed\n", n, n / 2048 }'

# The anti-aliased text drawer's code: every function of its module, at -Os (at most 1 KiB).
smooth_obj=$objects/GUI_Smooth.cpp.obj
if [ -f "$smooth_obj" ]; then
  n=$(arm-none-eabi-size -A "$smooth_obj" | awk '$1 ~ /^\.text/ { s += $2 } END { print s + 0 }')
  awk -v n="$n" 'BEGIN { printf "smooth text: %d bytes of code (GUI_Smooth), %.2f of the 1024 allowed\n", n, n / 1024 }'
fi

if [ -x "$bench" ]; then
  echo "-- drawing costs (virtual time on the virtual kit)"
  "$bench" --benchmark_counters_tabular=true
  if [ -x "$build/bin/fast_draw_bench" ]; then
    echo "-- streamed drawers (virtual time on the virtual kit)"
    "$build/bin/fast_draw_bench" --benchmark_counters_tabular=true
  fi
  if [ -x "$build/bin/smooth_text_bench" ]; then
    echo "-- anti-aliased text (virtual time on the virtual kit; wire_ratio target <= 1.3)"
    "$build/bin/smooth_text_bench" --benchmark_counters_tabular=true
  fi
else
  echo "bench/firmware: $bench not built (needs the virtual kit)" >&2
fi
