#!/bin/sh
# Builds the Windows programs and tests them under Wine: the console and
# game unit tests as Windows programs (CTest through tools/wine-run.sh), then
# from the Linux side the records of both runners, the console object on a
# real console and gobbla.exe in a terminal (tests/windows/wine).
set -eu
cd "$(dirname "$0")/.."

sh tools/build-windows.sh
sh tools/install-deps.sh

# One Wine prefix for the whole run, made (or booted) once, and a server
# that stays until the end.
WINEPREFIX="$PWD/build-windows/wineprefix"
export WINEPREFIX
sh tools/wine-run.sh cmd /c exit 0 </dev/null >/dev/null 2>&1
trap 'wineserver -k 2>/dev/null || true' EXIT

ctest --preset windows -j "$(nproc)"

# The Linux build's runner and the Wine tests, in the Linux build folder.
cmake --preset default -DGOBBLA_WINDOWS_BUILD="$PWD/build-windows" >/dev/null
cmake --build --preset default -j "$(nproc)" --target gobbla-headless wine_tests
ctest --preset default -L wine -j "$(nproc)"
