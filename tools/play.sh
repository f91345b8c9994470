#!/bin/sh
# Builds the game alone (preset "play", into build-play/) and starts it in
# this terminal. The first start installs what building and playing need and
# configures; later starts only bring the game up to date. Unlike
# tools/test.sh, warnings do not stop the build: a newer compiler's new
# warning must not keep anyone from playing.
set -eu
cd "$(dirname "$0")/.."

dir=build-play
# A configure that failed leaves a cache but no build system: do it again.
if [ ! -f "$dir/CMakeCache.txt" ] || [ ! -f "$dir/Makefile" ]; then
  sh tools/install-deps.sh --play
  echo "Building Gobbla..."
  cmake --preset play >/dev/null
fi
cmake --build --preset play -j "$(nproc)"
exec "$dir/programs/gobbla" "$@"
