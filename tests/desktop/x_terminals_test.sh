#!/bin/sh
# The first minute in real terminals under a virtual X server (Xvfb):
# - xterm opened at 80 by 24 and allowed to resize (allowWindowOps): the
#   game asks it to grow to 80 by 25 for the title, the title is drawn (and
#   no notice), and after the game (SIGTERM) the terminal is 80 by 24 again;
# - xterm as installed, which refuses window operations: the notice, and
#   the size left as it was;
# - each other installed terminal at 80 by 24, by the table below: those
#   that take the request (rxvt-unicode; the VTE terminals that resize
#   their window, xfce4-terminal, mate-terminal, gnome-terminal) grown to
#   80 by 25 and given 80 by 24 back; those that do not (st, sakura,
#   lxterminal, kitty, alacritty) left at 80 by 24; one not installed is
#   skipped with a line saying so;
# - gobbla-launch with TERMINAL each installed terminal, and without
#   TERMINAL (its own choice): the game's terminal is 50 by 32 and the game
#   has its arguments; the window closes with it.
# Sizes are read on the terminal's own tty (stty size), the screen in
# xterm's log of what it was sent. Terminals that want a session bus share
# one, as on a desktop. Every wait is bounded. With GOBBLA_SCREENSHOTS a
# folder, a screenshot of each case (xwd) is left there.
# Usage: x_terminals_test.sh GOBBLA LAUNCHER
set -u
gobbla=$1
launcher=$2
tmp=$(mktemp -d)
pids=""
cleanup() {
  for p in $pids; do kill "$p" 2>/dev/null; done
  rm -rf "$tmp"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Polls the command until it succeeds, every 50 ms, for at most $1 seconds.
wait_until() {
  limit=$(($1 * 20))
  shift
  i=0
  until "$@"; do
    i=$((i + 1))
    [ "$i" -ge "$limit" ] && return 1
    sleep 0.05
  done
}
exists() { [ -s "$1" ]; }
# The size of the terminal whose tty's name is in file $1.
size_of() { stty size < "$(cat "$1")" 2>/dev/null; }
size_is() { [ "$(size_of "$1")" = "$2" ]; }
logged() { grep -q "$2" "$1" 2>/dev/null; }
gone() { ! kill -0 "$1" 2>/dev/null; }

# Leaves a screenshot of case $1 in GOBBLA_SCREENSHOTS, when that is set,
# once the terminal has had a moment to paint.
shot() {
  [ -n "${GOBBLA_SCREENSHOTS:-}" ] || return 0
  sleep 0.5
  xwd -root -silent > "$GOBBLA_SCREENSHOTS/$1.xwd"
}

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$tmp/display" 2> "$tmp/xvfb.err" &
pids="$!"
wait_until 10 exists "$tmp/display" || { echo "Xvfb did not start: $(cat "$tmp/xvfb.err")" >&2; exit 1; }
DISPLAY=:$(cat "$tmp/display")
export DISPLAY
unset TMUX STY TERMINAL
# No accessibility bus nor settings daemon for GTK's terminals to start.
NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory
export NO_AT_BRIDGE GSETTINGS_BACKEND

# A session bus of the test's own, for the terminals that open their
# windows through one (mate-terminal, gnome-terminal).
unset DBUS_SESSION_BUS_ADDRESS
if command -v dbus-daemon > /dev/null; then
  dbus-daemon --session --nofork --print-address=3 3> "$tmp/bus" > "$tmp/bus.err" 2>&1 &
  pids="$pids $!"
  if wait_until 10 exists "$tmp/bus"; then
    DBUS_SESSION_BUS_ADDRESS=$(cat "$tmp/bus")
    export DBUS_SESSION_BUS_ADDRESS
  else
    echo "no session bus: $(cat "$tmp/bus.err")" >&2
  fi
fi

# The game in terminal $2... (its command's words, the last taking the
# program to run) at 80 by 24, in folder $1: its tty in "tty", its pid in
# "pid", its status in "status", the shell's pid in "shell". The shell
# then waits, so that the size after can be read, until it is ended.
start() {
  dir=$1
  shift
  mkdir -p "$dir"
  cat > "$dir/go" <<GO
#!/bin/sh
echo \$\$ > '$dir/shell'
tty > '$dir/tty'
sh -c 'echo \$\$ > "\$0/pid"; exec env XDG_STATE_HOME="\$0" LC_ALL=C.UTF-8 "\$@"' '$dir' '$gobbla' --no-state --mute
echo \$? > '$dir/status'
exec sleep 60
GO
  chmod +x "$dir/go"
  "$@" "$dir/go" > "$dir/err" 2>&1 &
  terminal=$!
  pids="$pids $terminal"
  wait_until 20 exists "$dir/pid" || fail "$dir: the game did not start: $(cat "$dir/err")"
}

# The game ended by SIGTERM, the terminal's size afterwards; then its
# window closed, so that the next case's is alone on the screen.
end_and_expect() {
  dir=$1
  kill -TERM "$(cat "$dir/pid")"
  wait_until 10 exists "$dir/status" || fail "$dir: the game did not end"
  [ "$(cat "$dir/status" 2>/dev/null)" = 143 ] || fail "$dir: status $(cat "$dir/status" 2>/dev/null)"
  wait_until 10 size_is "$dir/tty" "$2" || fail "$dir: after the game $(size_of "$dir/tty"), not $2"
  kill "$(cat "$dir/shell")" 2>/dev/null
}

started=$(date +%s)

# xterm allowed to resize: grown as far as the title needs, then back.
start "$tmp/grows" xterm -xrm 'XTerm*allowWindowOps: true' -geometry 80x24 -l -lf "$tmp/grows/log" -e
wait_until 10 size_is "$tmp/grows/tty" "25 80" || fail "xterm did not grow to 80x25: $(size_of "$tmp/grows/tty")"
wait_until 10 logged "$tmp/grows/log" "Press Enter to start" || fail "xterm: no title"
logged "$tmp/grows/log" "Enlarge" && fail "xterm that grows showed the notice"
shot xterm-grown
end_and_expect "$tmp/grows" "24 80"

# xterm as installed refuses: the notice, the size as it was.
start "$tmp/refuses-xterm" xterm -geometry 80x24 -l -lf "$tmp/refuses-xterm/log" -e
wait_until 10 logged "$tmp/refuses-xterm/log" "needs 50x25, has 80x24" || fail "xterm: no notice"
size_is "$tmp/refuses-xterm/tty" "24 80" || fail "xterm grew: $(size_of "$tmp/refuses-xterm/tty")"
end_and_expect "$tmp/refuses-xterm" "24 80"

# name | grows or keeps | bus when it needs one | its command at 80 by 24,
# the last word taking the program to run.
while IFS='|' read -r name outcome bus command; do
  [ -n "$name" ] || continue
  set -f
  # shellcheck disable=SC2086  # the table's words
  set -- $command
  set +f
  if ! command -v "$1" > /dev/null; then
    echo "skipped: $name not installed"
    continue
  fi
  if [ -n "$bus" ] && [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    echo "skipped: $name, no session bus (dbus-daemon)"
    continue
  fi
  dir="$tmp/at80x24-$name"
  start "$dir" "$@"
  if [ "$outcome" = grows ]; then
    wait_until 10 size_is "$dir/tty" "25 80" || fail "$name did not grow to 80x25: $(size_of "$dir/tty")"
  else
    sleep 1  # its moment to grow, had it taken the request
    size_is "$dir/tty" "24 80" || fail "$name grew: $(size_of "$dir/tty")"
  fi
  shot "$name-80x24"
  end_and_expect "$dir" "24 80"
done <<'TABLE'
urxvt|grows||urxvt -geometry 80x24 -e
xfce4-terminal|grows||xfce4-terminal --disable-server --geometry=80x24 -x
mate-terminal|grows|bus|mate-terminal --disable-factory --geometry=80x24 -x
gnome-terminal|grows|bus|gnome-terminal --wait --geometry=80x24 --
st|keeps||st -g 80x24 -e
sakura|keeps||sakura --columns=80 --rows=24 -e
lxterminal|keeps||lxterminal --geometry=80x24 -e
kitty|keeps||kitty -o remember_window_size=no -o initial_window_width=80c -o initial_window_height=24c
alacritty|keeps||alacritty -o window.dimensions.columns=80 -o window.dimensions.lines=24 -e
TABLE

# From the desktop: the launcher opens each terminal at 50 by 32; without
# TERMINAL, the first of its list that is installed.
mkdir "$tmp/games"
cp "$launcher" "$tmp/games/gobbla-launch"
cat > "$tmp/games/gobbla" <<GAME
#!/bin/sh
printf '[%s]\n' "\$@" > "\$GOBBLA_TEST_DIR/args"
tty > "\$GOBBLA_TEST_DIR/tty"
echo \$\$ > "\$GOBBLA_TEST_DIR/pid"
exec env XDG_STATE_HOME="\$GOBBLA_TEST_DIR" '$gobbla' --no-state --mute
GAME
chmod +x "$tmp/games/gobbla-launch" "$tmp/games/gobbla"
for t in xterm urxvt st sakura lxterminal xfce4-terminal mate-terminal gnome-terminal kitty alacritty ""; do
  if [ -n "$t" ] && ! command -v "$t" > /dev/null; then
    echo "skipped: the launcher with $t, not installed"
    continue
  fi
  case $t in
    mate-terminal|gnome-terminal)
      if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
        echo "skipped: the launcher with $t, no session bus"
        continue
      fi
      ;;
  esac
  name=${t:-its-own-choice}
  dir="$tmp/launched-$name"
  mkdir "$dir"
  if [ -n "$t" ]; then
    GOBBLA_TEST_DIR=$dir TERMINAL=$t "$tmp/games/gobbla-launch" --mute 'two words' '$(x)' > "$dir/err" 2>&1 &
  else
    GOBBLA_TEST_DIR=$dir "$tmp/games/gobbla-launch" --mute 'two words' '$(x)' > "$dir/err" 2>&1 &
  fi
  terminal=$!
  pids="$pids $terminal"
  wait_until 20 exists "$dir/pid" || { fail "$name: the launcher did not start the game: $(cat "$dir/err")"; continue; }
  wait_until 10 size_is "$dir/tty" "32 50" || fail "$name from the launcher: $(size_of "$dir/tty"), not 50x32"
  [ "$(cat "$dir/args")" = "$(printf '[--mute]\n[two words]\n[$(x)]')" ] || fail "$name: the game was given $(cat "$dir/args")"
  shot "$name-launched"
  kill -TERM "$(cat "$dir/pid")"
  # gnome-terminal's command hands the window to its server and is gone at
  # once; the others stay until the game's end.
  wait_until 10 gone "$terminal" || fail "$name: the window stayed after the game"
done

echo "took $(($(date +%s) - started)) s"
[ "$failures" -eq 0 ] || exit 1
echo "each terminal sized, grown where it can, and given back"
