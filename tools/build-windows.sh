#!/bin/sh
# Builds the Windows programs, gobbla.exe and gobbla-headless.exe, and their
# tests with Debian's MinGW-w64 cross compiler (the "windows" preset, into
# build-windows/), after installing any Debian packages that needs; then
# the ZIP for Windows players, build-windows/gobbla-VERSION-windows-x86_64.zip
# (the programs stripped, a README, the licence and the changelog).
set -eu
cd "$(dirname "$0")/.."

sh tools/install-deps.sh --windows
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(nproc)"
(cd build-windows && cpack >/dev/null)
ls build-windows/gobbla-*-windows-x86_64.zip
