#!/bin/sh
# Builds the Windows programs, gobbla.exe and gobbla-headless.exe, and their
# tests with Debian's MinGW-w64 cross compiler (the "windows" preset, into
# build-windows/), after installing any Debian packages that needs.
set -eu
cd "$(dirname "$0")/.."

sh tools/install-deps.sh --windows
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(nproc)"
