#!/bin/sh
# Builds the game alone (preset "play", into build-play/) and starts it in
# this terminal. The first start installs what building and playing need and
# configures, showing the build's progress; a later start builds what
# changed and says nothing when nothing did, so the game comes straight up
# and the terminal keeps only the score it leaves. Unlike tools/test.sh,
# warnings do not stop the build: a newer compiler's new warning must not
# keep anyone from playing.
#
# GOBBLA_PLAY_BUILD names another build folder, of Unix Makefiles like
# build-play/ (the tests play in their own).
set -eu
cd "$(dirname "$0")/.."

dir=${GOBBLA_PLAY_BUILD:-build-play}
# A configure that failed leaves a cache but no build system: do it again.
if [ ! -f "$dir/CMakeCache.txt" ] || [ ! -f "$dir/Makefile" ]; then
  sh tools/install-deps.sh --play
  echo "Building Gobbla..."
  cmake --preset play -B "$dir" >/dev/null
fi

# The build's lines that tell of work done pass: what is compiled and
# linked. Those that tell of none (a target already built, CMake's own
# bookkeeping and status) do not. Warnings and errors, on standard error,
# pass untouched.
quiet() {
  grep --line-buffered -v -E \
    '^\[ *[0-9]+%\] Built target |^Consolidate compiler generated dependencies |^-- ' || :
}
# The build's status, from the far side of the pipe through quiet.
exec 3>&1
status=$( { { s=0; cmake --build "$dir" --target gobbla -j "$(nproc)" || s=$?; echo $s >&4; } |
           quiet >&3; } 4>&1 )
exec 3>&-
[ "$status" -eq 0 ] || exit "$status"
exec "$dir/programs/gobbla" "$@"
