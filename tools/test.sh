#!/bin/sh
# Builds and runs every test; with --sanitize, under the address and
# undefined-behaviour sanitizers, where any report fails the run.
set -eu
cd "$(dirname "$0")/.."

sh tools/build.sh "$@"
dir=build
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-sanitize
  export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=1"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
fi
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" --timeout 300
