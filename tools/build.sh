#!/bin/sh
# Configures and builds into build/ (or build-sanitize/ with --sanitize),
# after installing any Debian packages the build needs.
set -eu
cd "$(dirname "$0")/.."

dir=build
flags="-DGOBBLA_WERROR=ON"
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-sanitize
  flags="$flags -DGOBBLA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug"
fi

sh tools/install-deps.sh
# shellcheck disable=SC2086
cmake -S . -B "$dir" $flags >/dev/null
cmake --build "$dir" -j "$(nproc)"
