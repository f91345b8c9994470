#!/bin/sh
# Builds and runs every test; with --sanitize, under the address and
# undefined-behaviour sanitizers, where any report fails the run.
set -eu
cd "$(dirname "$0")/.."

preset=default
if [ "${1:-}" = "--sanitize" ]; then
  preset=sanitize
fi

sh tools/build.sh "$@"
jobs=$(nproc)
# The tests that play the game in tmux, and the sound tests that play and
# hear tones, spend their time waiting on the real clock (a jingle alone is
# 5.3 s), not on the processor: more of them run at a time, after the rest,
# which get a core each.
onTheClock='^(terminal|install|wine|sound)$'
wide=$((jobs * 3))
[ "$wide" -le 24 ] || wide=24
ctest --preset "$preset" -j "$jobs" -LE "$onTheClock"
ctest --preset "$preset" -j "$wide" -L "$onTheClock"
