#!/usr/bin/env bash
# Builds the Debian package of a build with CPack in a scratch folder and checks its control
# fields and its files.
#   check_deb.sh BUILD_DIR VERSION [FIRMWARE_DIR]
set -euo pipefail
build=$1
version=$2
firmware=${3:-}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() {
  echo "check_deb: $*" >&2
  exit 1
}

(cd "$build" && cpack -G DEB -B "$out" > "$out/cpack.log") || {
  cat "$out/cpack.log" >&2
  fail "cpack -G DEB failed"
}
deb=$(ls "$out"/*.deb)
[ "$(dpkg-deb -f "$deb" Package)" = tarnwick-kit ] || fail "the package is not called tarnwick-kit"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package version is not $version"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6widgets6 libqt6gui6 libunicorn fonts-arphic-uming fonts-wqy-zenhei fonts-dejavu-core; do
  grep -q "$needed" <<< "$depends" || fail "Depends lacks $needed: $depends"
done
files=$(dpkg-deb -c "$deb")
wanted=(./usr/bin/font ./usr/bin/vkit ./usr/share/applications/tarnwick-font.desktop
  ./usr/share/icons/hicolor/48x48/apps/tarnwick-font.png)
if [ -n "$firmware" ] && [ -f "$firmware/tarnwick.elf" ]; then wanted+=(./usr/share/tarnwick/tarnwick.elf); fi
for file in "${wanted[@]}"; do
  grep -q " $file\$" <<< "$files" || fail "the package lacks $file"
done
echo "check_deb: $(basename "$deb") depends on $depends"
