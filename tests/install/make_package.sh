#!/bin/sh
# The test fixture of the install tests: the Debian package of the build
# folder BUILD, made by CPack and unpacked with dpkg -x into OUT/deb, and
# `cmake --install` of the same build as the README's install for good:
# into the prefix ~/.local of a scratch home, OUT/home.
# Usage: make_package.sh BUILD OUT CMAKE CPACK
set -eu
build=$1 out=$2 cmake=$3 cpack=$4

rm -rf "$out"
mkdir -p "$out"
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$out/cpack"
set -- "$out"/cpack/*.deb
[ -f "$1" ] || { echo "make_package.sh: CPack made no .deb" >&2; exit 1; }
cp "$1" "$out/gobbla.deb"
dpkg-deb -f "$out/gobbla.deb" > "$out/control"
dpkg-deb -c "$out/gobbla.deb" > "$out/contents"
dpkg -x "$out/gobbla.deb" "$out/deb"
"$cmake" --install "$build" --prefix "$out/home/.local"
