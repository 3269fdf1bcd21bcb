#!/usr/bin/env bash
# Installs every Debian package the kit needs to build, test and run its demo.
# Safe to run again: apt-get skips what is already installed.
set -euo pipefail

packages=(
  # host build
  build-essential cmake ninja-build pkg-config git clang-format
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev hyperfine
  # benchmarks: the peer picture converter's canvas module is built against these (npm)
  libcairo2-dev libpango1.0-dev libjpeg-dev libgif-dev librsvg2-dev
  # fuzzing: clang with libFuzzer and the sanitizer run-times
  clang-14 libclang-rt-14-dev
  # firmware cross toolchain
  gcc-arm-none-eabi binutils-arm-none-eabi libnewlib-arm-none-eabi libstdc++-arm-none-eabi-newlib
  # flashing a real board
  openocd stlink-tools
  # debugging without a board: a debugger for the virtual kit's GDB server, a decoder for its waveforms
  gdb-multiarch sigrok-cli
  # virtual kit: CPU emulation, instruction decoding for the cycle model, pictures, the window's
  # check that its X display answers
  libunicorn-dev libcapstone-dev libpng-dev libxcb1-dev
  # virtual kit: scenario files and board descriptions (YAML)
  libyaml-cpp-dev
  # generator tool: Qt 6 widgets, command line parsing
  qt6-base-dev qt6-base-dev-tools libcli11-dev
  # fonts: Song face for the default font, glyph sources for the firmware tables, CJK for the window
  fonts-arphic-uming fonts-unifont unifont fonts-wqy-zenhei fonts-dseg fontconfig
  # running the window headless, screenshots; the window tests under X with a window manager
  xvfb xauth x11-apps x11-utils imagemagick fonts-dejavu-core twm xdotool xclip
  # checking the installed menu entry and the Debian package; the manual pages from --help
  desktop-file-utils dpkg-dev lintian help2man
  # helper scripts
  python3 python3-pil
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#packages[@]} packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Wait for another package manager run instead of failing on its lock.
lock=(-o DPkg::Lock::Timeout=600)
$SUDO apt-get "${lock[@]}" update -q
$SUDO apt-get "${lock[@]}" install -y -q --no-install-recommends "${missing[@]}"
