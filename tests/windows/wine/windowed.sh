#!/bin/sh
# Runs a Windows program in a console window of its own (wineconsole), on
# a private X display (Xvfb), as a console started from Explorer has one.
# Wine's desktop keeps the display it was started on, so the prefix's
# server is ended before and after: the caller runs nothing else of Wine
# meanwhile (the Wine tests run one at a time).
# Usage: WINEPREFIX=DIR windowed.sh WINE_RUN PROGRAM.exe [ARG]...
set -eu
run=$1
shift
: "${WINEPREFIX:?WINEPREFIX must name the Wine prefix}"
export WINEPREFIX
scratch=$(mktemp -d)
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$scratch/display" >/dev/null 2>&1 &
xvfb=$!
trap 'wineserver -k 2>/dev/null || true; wineserver -w 2>/dev/null || true; kill $xvfb 2>/dev/null || true; rm -rf "$scratch"' EXIT
tries=0
until [ -s "$scratch/display" ]; do
  tries=$((tries + 1))
  [ "$tries" -le 400 ] || { echo "windowed.sh: Xvfb gave no display in 20 s" >&2; exit 1; }
  sleep 0.05
done
DISPLAY=:$(head -n 1 "$scratch/display") sh "$run" wineconsole.exe "$@"
