#!/bin/sh
# Builds Gobbla for the browser (tools/build-web.sh) and tests it with node's
# test runner: the runner for node against the native one (build/'s, as
# tools/test.sh leaves it; else build-play/'s, built here), and the page in
# Debian's headless chromium, served on 127.0.0.1 by the tests themselves.
set -eu
cd "$(dirname "$0")/.."

sh tools/build-web.sh
sh tools/install-deps.sh --web-tests
if [ -z "${GOBBLA_NATIVE_RUNNER:-}" ] && [ ! -x build/programs/gobbla-headless ]; then
  sh tools/install-deps.sh --play
  cmake --preset play >/dev/null
  cmake --build build-play -j "$(nproc)" --target gobbla-headless
  GOBBLA_NATIVE_RUNNER=$PWD/build-play/programs/gobbla-headless
  export GOBBLA_NATIVE_RUNNER
fi
# The two files at once: one computes, the other mostly waits on the page's clock.
node --test --test-concurrency=2 tests/web/*.test.mjs
