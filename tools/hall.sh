#!/bin/sh
# A hall of fame on this machine in one command: builds gobbla-hall and
# gobbla-headless (preset "default", into build/), and the site with its
# hall pages when the browser build can be made here (tools/build-web.sh,
# into build-web/site/); then serves them on 127.0.0.1, the table in an
# SQLite file under $XDG_STATE_HOME/gobbla/hall/ (else
# ~/.local/state/gobbla/hall/). The port is 8224, or the one given:
# tools/hall.sh 9000 (0: any free one). Ctrl-C stops it.
#   tools/hall.sh --no-site    the API alone, without building the site
set -eu
cd "$(dirname "$0")/.."

site=yes
port=8224
for arg in "$@"; do
  case "$arg" in
    --no-site) site=no ;;
    [0-9]*) port=$arg ;;
    *) echo "usage: tools/hall.sh [--no-site] [PORT]" >&2; exit 2 ;;
  esac
done

sh tools/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target gobbla-hall gobbla-headless

state=${XDG_STATE_HOME:-$HOME/.local/state}/gobbla/hall
mkdir -p "$state"
set -- serve --listen "127.0.0.1:$port" --database "$state/hall.sqlite"

# The site needs emscripten and node; where they cannot be had, the hall
# serves its API alone.
if [ "$site" = yes ]; then
  if sh tools/build-web.sh; then
    set -- "$@" --site build-web/site
  else
    echo "tools/hall.sh: the site could not be built: serving the API alone" >&2
  fi
fi

echo "tools/hall.sh: the table is $state/hall.sqlite"
if [ -d build-web/site ] && [ "$port" != 0 ]; then
  if [ -f build-web/site/hall.html ]; then
    echo "tools/hall.sh: the hall: http://127.0.0.1:$port/hall.html"
  else
    echo "tools/hall.sh: the site: http://127.0.0.1:$port/"
  fi
fi
hall="http://127.0.0.1:$port"
[ "$port" != 0 ] || hall="URL"  # the address gobbla-hall says below
echo "tools/hall.sh: send a game: build/programs/gobbla-hall submit --hall $hall --name NAME FILE"
exec build/programs/gobbla-hall "$@"
