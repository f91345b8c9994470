#!/bin/sh
# Installs the Debian packages that building, playing and testing need,
# and only those that are missing. Runs apt-get as root, or through sudo.
# With --play, only what building and playing the game need; with
# --windows, what the Windows programs need (the MinGW-w64 cross compiler,
# GoogleTest's sources, Wine to run them, tmux to see them); with --web,
# what the browser build needs (emscripten, and node and npm for the page's
# packages, rsvg-convert for the installed page's icons); with --web-tests, what its tests add (chromium to test it in,
# a font with every glyph for its screenshots).
set -eu

# ncurses-term: the terminal types beyond the few of ncurses-base. xvfb,
# xterm, rxvt-unicode, stterm, kitty, alacritty: real terminals on a
# virtual display, for the tests of the first minute (tests/desktop); the
# X libraries alacritty opens at run time without naming them (libxcursor1,
# libxi6, libegl1) beside it. The GTK terminals (sakura, lxterminal,
# xfce4-terminal, mate-terminal, gnome-terminal) are tried where installed
# but not installed here: each brings some 100 MB of GTK. The hall of
# fame's server: HTTP, JSON, SQLite and PostgreSQL's client, and Debian's
# PostgreSQL server for its tests (a cluster of their own, never the
# system's).
play="cmake g++ make pkg-config libncurses-dev ncurses-term libasound2-dev"
tests="libgtest-dev libgmock-dev libbenchmark-dev tmux sox alsa-utils python3
desktop-file-utils man-db groff-base dpkg-dev file python3-pyte valgrind lintian
xvfb xterm rxvt-unicode stterm kitty alacritty libxcursor1 libxi6 libegl1 librsvg2-bin appstream
libcpp-httplib-dev nlohmann-json3-dev libsqlite3-dev libpq-dev postgresql"
windows="cmake make googletest g++-mingw-w64-x86-64-posix wine wine64 tmux xvfb librsvg2-bin icoutils"
web="cmake make emscripten librsvg2-bin"
web_tests="chromium fonts-dejavu-core"
if [ "${1:-}" = "--play" ]; then
  packages="$play"
elif [ "${1:-}" = "--windows" ]; then
  packages="$windows"
elif [ "${1:-}" = "--web" ]; then
  packages="$web"
  # A node of another source (its own package) keeps its own npm.
  command -v npm >/dev/null 2>&1 || packages="$packages nodejs npm"
elif [ "${1:-}" = "--web-tests" ]; then
  packages="$web_tests"
else
  packages="$play $tests"
fi

missing=""
for p in $packages; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed'; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0

echo "Installing Debian packages:$missing" >&2
if [ "$(id -u)" -eq 0 ]; then
  as_root=""
elif command -v sudo >/dev/null 2>&1; then
  as_root="sudo"
else
  echo "These packages are missing and neither root nor sudo is available:$missing" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
$as_root apt-get update -qq
# shellcheck disable=SC2086
$as_root apt-get install -y -qq --no-install-recommends $missing >/dev/null
