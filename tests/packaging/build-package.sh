#!/bin/sh
# Builds this build's Debian package with cpack into a fresh folder and unpacks it there for the
# package tests:  build-package.sh <cpack> <build folder> <folder>
set -eu
cpack=$1
build=$2
out=$3

rm -rf "$out"
mkdir -p "$out"
if ! "$cpack" --config "$build/CPackConfig.cmake" -B "$out/cpack" >"$out/cpack.log" 2>&1; then
    cat "$out/cpack.log" >&2
    exit 1
fi
set -- "$out"/cpack/*.deb
if [ $# -ne 1 ] || [ ! -f "$1" ]; then
    echo "cpack made no single package" >&2
    cat "$out/cpack.log" >&2
    exit 1
fi
dpkg-deb -x "$1" "$out/root"
dpkg-deb -e "$1" "$out/control"
# cpack's staging copy of the files is of no further use.
rm -rf "$out/cpack/_CPack_Packages"
