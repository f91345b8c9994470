#!/bin/sh
# Builds the game and starts it in this terminal.
set -eu
cd "$(dirname "$0")/.."

sh tools/build.sh >/dev/null
if [ -x build/programs/gobbla ]; then
  exec build/programs/gobbla
fi
# Without the terminal program, show a scripted game on the headless runner.
echo "gobbla (the terminal program) is not built; running the example key script headless:" >&2
exec build/programs/gobbla-headless --keys docs/example.keys --frames end
