#!/usr/bin/env bash
# Runs one window test on its own virtual X server with a real window manager (twm), for what
# Qt's offscreen platform cannot show: focus given by a window manager, keys and clicks that
# travel through the X server, the X clipboard and the real dialogs.
#   run_under_x.sh TEST [ARGS...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
for tool in Xvfb twm xdotool xclip xwininfo; do
  if ! command -v "$tool" > /dev/null; then
    echo "run_under_x: $tool is missing; scripts/install-deps.sh installs it" >&2
    exit 1
  fi
done

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
  wait 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A free display: the server picks it and writes its number to fd 3, then twm manages it. Other
# X servers starting on the same machine at the same moment can take the display from under a
# server that has just named it, so a start that twm cannot reach is tried again.
start_x() {
  : > "$work/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$work/display" 2> "$work/xvfb.log" &
  pids+=($!)
  for _ in $(seq 1 100); do
    [ -s "$work/display" ] && break
    sleep 0.05
  done
  [ -s "$work/display" ] || return 1
  export DISPLAY=":$(head -n1 "$work/display")"
  LC_ALL=C twm -display "$DISPLAY" -f "$here/twmrc" 2> "$work/twm.log" &
  pids+=($!)
  for _ in $(seq 1 100); do
    xwininfo -root -tree 2> /dev/null | grep -q '"TWM Icon Manager"' && return 0
    sleep 0.05
  done
  return 1
}
started=0
for _ in 1 2 3; do
  if start_x; then
    started=1
    break
  fi
  for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
  pids=()
  sleep 0.5
done
if [ "$started" -ne 1 ]; then
  echo "run_under_x: Xvfb and twm did not start:" >&2
  cat "$work/xvfb.log" "$work/twm.log" >&2
  exit 1
fi

# Under LeakSanitizer: the D-Bus library that Qt's X platform loads keeps a buffer for the life
# of the process, which is not ours to free.
printf 'leak:libdbus-1.so\n' > "$work/lsan.supp"
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$work/lsan.supp"

QT_QPA_PLATFORM=xcb "$@"
