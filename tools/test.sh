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
ctest --preset "$preset" -j "$(nproc)"
