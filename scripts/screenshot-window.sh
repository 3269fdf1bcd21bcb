#!/usr/bin/env bash
# Opens the generator's window on a virtual X server and saves a picture of it, for the README.
#   scripts/screenshot-window.sh [BUILD_DIR] [OUT_PNG]     (defaults: build, docs/window.png)
# Needs xvfb-run, xwininfo and ImageMagick's import (scripts/install-deps.sh installs them).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
out=${2:-docs/window.png}
font=${FONT_EXECUTABLE:-$build/bin/font}
if [ ! -x "$font" ]; then
  echo "screenshot-window: $font is not built; run: cmake --build $build --target font" >&2
  exit 1
fi
mkdir -p "$(dirname "$out")"

export SHOT_FONT="$(realpath "$font")" SHOT_OUT="$(realpath -m "$out")"
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  set -euo pipefail
  "$SHOT_FONT" &
  pid=$!
  trap "kill $pid 2>/dev/null || true" EXIT
  id=""
  for _ in $(seq 1 200); do
    id=$(xwininfo -root -tree | awk "/\"Dotwright for STM32 [(]/ { print \$1; exit }")
    [ -n "$id" ] && break
    sleep 0.1
  done
  if [ -z "$id" ]; then echo "screenshot-window: the window did not appear" >&2; exit 1; fi
  sleep 1   # let the first paint finish
  import -window "$id" "$SHOT_OUT"
'
echo "screenshot-window: wrote $out"
