#!/bin/sh
# The first minute in real terminals under a virtual X server (Xvfb):
# - xterm opened at 80 by 24 and allowed to resize (allowWindowOps): the
#   game asks it to grow to 80 by 25 for the title, the title is drawn (and
#   no notice), and after the game (SIGTERM) the terminal is 80 by 24 again;
# - xterm as installed, which refuses window operations, and st, which has
#   none: the notice, and the size left as it was;
# - rxvt-unicode, which takes the request: grown, and given back;
# - gobbla-launch with TERMINAL each installed terminal: the game's terminal
#   is 50 by 32 and the game has its arguments; the window closes with it.
# Sizes are read on the terminal's own tty (stty size), the screen in
# xterm's log of what it was sent. Every wait is bounded.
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

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$tmp/display" 2> "$tmp/xvfb.err" &
pids="$!"
wait_until 10 exists "$tmp/display" || { echo "Xvfb did not start: $(cat "$tmp/xvfb.err")" >&2; exit 1; }
DISPLAY=:$(cat "$tmp/display")
export DISPLAY
unset TMUX STY TERMINAL

# The game in terminal $2 (a command line of words) at 80 by 24, in
# folder $1: its tty in "tty", its pid in "pid", its status in "status".
# The shell then waits, so that the size after can be read.
start() {
  dir=$1
  shift
  mkdir -p "$dir"
  "$@" -e sh -c 'd=$1; shift; tty > "$d/tty"; sh -c "echo \$\$ > \"$d/pid\"; exec env XDG_STATE_HOME=\"$d\" LC_ALL=C.UTF-8 \"\$@\"" game "$@"; echo $? > "$d/status"; sleep 60' \
    sh "$dir" "$gobbla" --no-state --mute 2> "$dir/err" &
  terminal=$!
  pids="$pids $terminal"
  wait_until 20 exists "$dir/pid" || fail "$dir: the game did not start: $(cat "$dir/err")"
}

# The game ended by SIGTERM, and the terminal's size afterwards.
end_and_expect() {
  dir=$1
  kill -TERM "$(cat "$dir/pid")"
  wait_until 10 exists "$dir/status" || fail "$dir: the game did not end"
  [ "$(cat "$dir/status" 2>/dev/null)" = 143 ] || fail "$dir: status $(cat "$dir/status" 2>/dev/null)"
  wait_until 10 size_is "$dir/tty" "$2" || fail "$dir: after the game $(size_of "$dir/tty"), not $2"
}

started=$(date +%s)

# xterm allowed to resize: grown as far as the title needs, then back.
start "$tmp/grows" xterm -xrm 'XTerm*allowWindowOps: true' -geometry 80x24 -l -lf "$tmp/grows/log"
wait_until 10 size_is "$tmp/grows/tty" "25 80" || fail "xterm did not grow to 80x25: $(size_of "$tmp/grows/tty")"
wait_until 10 logged "$tmp/grows/log" "Press Enter to start" || fail "xterm: no title"
logged "$tmp/grows/log" "Enlarge" && fail "xterm that grows showed the notice"
[ -n "${GOBBLA_SCREENSHOTS:-}" ] && xwd -root -silent > "$GOBBLA_SCREENSHOTS/xterm-grown.xwd"
end_and_expect "$tmp/grows" "24 80"

# Terminals that do not grow: the notice, the size as it was.
for t in xterm st; do
  command -v "$t" > /dev/null || continue
  case $t in
    xterm) start "$tmp/refuses-$t" xterm -geometry 80x24 -l -lf "$tmp/refuses-$t/log" ;;
    st) start "$tmp/refuses-$t" st -g 80x24 ;;
  esac
  if [ "$t" = xterm ]; then
    wait_until 10 logged "$tmp/refuses-$t/log" "needs 50x25, has 80x24" || fail "$t: no notice"
  else
    sleep 1  # its moment to grow, had it taken the request
  fi
  size_is "$tmp/refuses-$t/tty" "24 80" || fail "$t grew: $(size_of "$tmp/refuses-$t/tty")"
  end_and_expect "$tmp/refuses-$t" "24 80"
done

# rxvt-unicode takes the request.
if command -v urxvt > /dev/null; then
  start "$tmp/urxvt" urxvt -geometry 80x24
  wait_until 10 size_is "$tmp/urxvt/tty" "25 80" || fail "urxvt did not grow: $(size_of "$tmp/urxvt/tty")"
  end_and_expect "$tmp/urxvt" "24 80"
fi

# From the desktop: the launcher opens each terminal at 50 by 32.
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
for t in xterm urxvt st; do
  command -v "$t" > /dev/null || continue
  dir="$tmp/launched-$t"
  mkdir "$dir"
  GOBBLA_TEST_DIR=$dir TERMINAL=$t "$tmp/games/gobbla-launch" --mute 'two words' '$(x)' 2> "$dir/err" &
  terminal=$!
  pids="$pids $terminal"
  wait_until 20 exists "$dir/pid" || { fail "$t: the launcher did not start the game: $(cat "$dir/err")"; continue; }
  wait_until 10 size_is "$dir/tty" "32 50" || fail "$t from the launcher: $(size_of "$dir/tty"), not 50x32"
  [ "$(cat "$dir/args")" = "$(printf '[--mute]\n[two words]\n[$(x)]')" ] || fail "$t: the game was given $(cat "$dir/args")"
  kill -TERM "$(cat "$dir/pid")"
  wait_until 10 gone "$terminal" || fail "$t: the window stayed after the game"
done

echo "took $(($(date +%s) - started)) s"
[ "$failures" -eq 0 ] || exit 1
echo "each terminal sized, grown where it can, and given back"
