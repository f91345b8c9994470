#!/bin/sh
# Builds Gobbla for the browser (tools/build-web.sh) and tests it with node's
# test runner: the runner for node against the native one (build/, built
# here when tools/test.sh has not), and the page in Debian's headless
# chromium, served on 127.0.0.1 by the tests themselves.
set -eu
cd "$(dirname "$0")/.."

sh tools/build-web.sh
sh tools/install-deps.sh --web-tests
if [ ! -x build/programs/gobbla-headless ]; then
  sh tools/install-deps.sh
  cmake --preset default >/dev/null
  cmake --build --preset default -j "$(nproc)" --target gobbla-headless
fi
# The two files at once: one computes, the other mostly waits on the page's clock.
node --test --test-concurrency=2 tests/web/*.test.mjs
