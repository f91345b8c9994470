#!/bin/sh
# Configures and builds with a preset of CMakePresets.json ("default" into
# build/, or "sanitize" into build-sanitize/ with --sanitize), after
# installing any Debian packages the build needs.
set -eu
cd "$(dirname "$0")/.."

preset=default
if [ "${1:-}" = "--sanitize" ]; then
  preset=sanitize
fi

sh tools/install-deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
