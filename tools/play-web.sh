#!/bin/sh
# Builds Gobbla for the browser (tools/build-web.sh) and serves the site to
# this machine alone, on 127.0.0.1; open the address it prints in a
# browser. The port is 8000, or the one given: tools/play-web.sh 8080
# (0: any free one). Ctrl-C stops the server.
set -eu
cd "$(dirname "$0")/.."

sh tools/build-web.sh
exec node tools/serve-web.mjs build-web/site "${1:-8000}"
