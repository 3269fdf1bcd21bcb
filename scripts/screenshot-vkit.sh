#!/usr/bin/env bash
# Runs the firmware in the virtual kit's live window on a virtual X server and saves a picture
# of the window on the demo's text screen, for the README.
#   scripts/screenshot-vkit.sh [BUILD_DIR] [OUT_PNG]     (defaults: build, docs/vkit-window.png)
# Needs xvfb-run, xwininfo and ImageMagick's import (scripts/install-deps.sh installs them).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
out=${2:-docs/vkit-window.png}
vkit=$build/bin/vkit
elf=$build/firmware/tarnwick.elf
for f in "$vkit" "$elf"; do
  [ -e "$f" ] || { echo "screenshot-vkit: $f is missing; build first (cmake --build $build)" >&2; exit 1; }
done
mkdir -p "$(dirname "$out")"

export SHOT_VKIT="$(realpath "$vkit")" SHOT_ELF="$(realpath "$elf")" SHOT_OUT="$(realpath -m "$out")"
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  set -euo pipefail
  # Twice real time: the text screen shows from 9.1 s to 12.1 s of virtual time.
  "$SHOT_VKIT" run "$SHOT_ELF" --window --speed 2 --seconds 20 > /dev/null &
  pid=$!
  trap "kill $pid 2>/dev/null || true" EXIT
  id=""
  for _ in $(seq 1 200); do
    id=$(xwininfo -root -tree | awk "/\"vkit: / { print \$1; exit }")
    [ -n "$id" ] && break
    sleep 0.1
  done
  if [ -z "$id" ]; then echo "screenshot-vkit: the window did not appear" >&2; exit 1; fi
  sleep 5.3
  import -window "$id" "$SHOT_OUT"
'
echo "screenshot-vkit: wrote $out"
