#!/bin/sh
# Runs a Windows program under Wine, in the Wine prefix WINEPREFIX names
# (the Windows build's own, build-windows/wineprefix): CTest's emulator
# for the Windows build, and what the Linux side's Wine tests start.
# Usage: WINEPREFIX=DIR wine-run.sh PROGRAM.exe [ARG]...
set -eu
: "${WINEPREFIX:?WINEPREFIX must name the Wine prefix}"
export WINEPREFIX
export WINEDEBUG=-all
# No offer to install .NET or a browser engine into a new prefix.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Wine's server and its services outlive a program. When no server runs,
# one is started here that waits a minute for the next program (so a test
# run does not pay for a start each time), and the prefix is made or booted
# with the output of both going nowhere: a caller that waits for the
# program's output must not also wait for them.
if wineserver -p60 </dev/null >/dev/null 2>&1; then
  wineboot </dev/null >/dev/null 2>&1 || true
fi
exec wine "$@"
