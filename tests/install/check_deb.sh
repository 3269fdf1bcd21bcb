#!/usr/bin/env bash
# Builds the Debian package of a build with CPack in a scratch folder and checks its control
# fields and its files, then lets lintian (--pedantic) judge it where lintian is installed.
#   check_deb.sh BUILD_DIR VERSION [FIRMWARE_DIR] [lint|no-lint]
set -euo pipefail
build=$1
version=$2
firmware=${3:-}
lint=${4:-lint}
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
for needed in libqt6widgets6 libqt6gui6 libunicorn libcapstone fonts-arphic-uming fonts-wqy-zenhei fonts-dejavu-core; do
  grep -q "$needed" <<< "$depends" || fail "Depends lacks $needed: $depends"
done
files=$(dpkg-deb -c "$deb")
wanted=(./usr/bin/tarnwick-font ./usr/bin/vkit ./usr/share/applications/tarnwick-font.desktop
  ./usr/share/icons/hicolor/48x48/apps/tarnwick-font.png ./usr/share/doc/tarnwick-kit/copyright
  ./usr/share/doc/tarnwick-kit/changelog.gz ./usr/share/lintian/overrides/tarnwick-kit
  ./usr/lib/tarnwick/plugins/vkit-window.so)
if command -v help2man > /dev/null; then
  wanted+=(./usr/share/man/man1/tarnwick-font.1.gz ./usr/share/man/man1/vkit.1.gz)
fi
if [ -n "$firmware" ] && [ -f "$firmware/tarnwick.elf" ]; then wanted+=(./usr/lib/tarnwick/tarnwick.elf); fi
for file in "${wanted[@]}"; do
  grep -q " $file\$" <<< "$files" || fail "the package lacks $file"
done
# The name another Debian package already installs must stay free.
! grep -q ' \./usr/bin/font$' <<< "$files" || fail "the package installs /usr/bin/font, which libxgks-dev ships"

if [ "$lint" != lint ]; then
  echo "check_deb: lintian not run on this build (sanitizers or no optimisation: not hardened as a package)"
elif ! command -v lintian > /dev/null; then
  echo "check_deb: lintian is not installed (scripts/install-deps.sh installs it); the package is not judged"
else
  # Every tag counts, pedantic ones too; the package's overrides (each with its reason) are
  # the only tags allowed.
  status=0
  lintian --pedantic --display-info --fail-on error,warning,info,pedantic "$deb" > "$out/lintian.log" 2>&1 || status=$?
  grep -v '^running with root privileges' "$out/lintian.log" > "$out/tags.log" || true
  if [ "$status" -ne 0 ] || [ -s "$out/tags.log" ]; then
    cat "$out/lintian.log" >&2
    fail "lintian --pedantic judges the package as above (status $status)"
  fi
  echo "check_deb: lintian --pedantic finds nothing but the overridden tags"
fi
echo "check_deb: $(basename "$deb") depends on $depends"
