#!/bin/sh
# Builds Gobbla for the browser (preset "web", emscripten, into build-web/):
# the site, static files only, in build-web/site/, and the headless runner
# for node, build-web/programs/gobbla-headless.js. Installs what that needs
# first: emscripten and node from Debian's packages when missing, and the
# page's packages from npm at the versions package-lock.json pins.
set -eu
cd "$(dirname "$0")/.."

sh tools/install-deps.sh --web
# npm ci starts from nothing each time: only when the lock file is newer
# than what it installed last.
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
cmake --preset web >/dev/null
cmake --build --preset web -j "$(nproc)"
