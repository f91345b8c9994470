#!/bin/sh
# gobbla-launch without a display: each terminal it knows, a fake of that
# name that writes down its arguments, is given the game's size in its own
# way and the game with its arguments exactly (spaces, quotes, globs,
# command substitutions, an empty one and a line break stay themselves;
# sakura, which takes one string, gets every word quoted in it);
# the first installed is taken, TERMINAL first when it names one; the game
# is the one beside the launcher. Usage: launcher_test.sh LAUNCHER
set -u
launcher=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

mkdir "$tmp/games"
cp "$launcher" "$tmp/games/gobbla-launch"
printf '#!/bin/sh\n' > "$tmp/games/gobbla"
chmod +x "$tmp/games/gobbla-launch" "$tmp/games/gobbla"
game="$tmp/games/gobbla"

# A fake terminal: its name and each argument in brackets, one a line.
fake() {
  mkdir -p "$1"
  printf '#!/bin/sh\nprintf "%%s\\n" "${0##*/}" > "%s/argv"\nprintf "[%%s]\\n" "$@" >> "%s/argv"\n' \
    "$tmp" "$tmp" > "$1/$2"
  chmod +x "$1/$2"
}
# The arguments the launcher is given, and how a fake writes them down.
nl='
'
set -- --no-state 'a b' '*' '$(touch pwned)' "it's" "'" '' 'semi;colon' "two${nl}lines" "ends${nl}"
args=$(printf '[%s]\n' "$@")

# Runs the launcher with PATH only bin (and TERMINAL as given); what the
# terminal it ran was given.
launch() {
  rm -f "$tmp/argv"
  path=$1
  shift
  (cd "$tmp" && PATH=$path "$tmp/games/gobbla-launch" "$@" 2> "$tmp/err")
  launched=$?
  cat "$tmp/argv" 2>/dev/null
}

# name | the arguments before the game's, as each terminal's manual says.
while IFS='|' read -r name before; do
  [ -n "$name" ] || continue
  bin="$tmp/bin-$name"
  fake "$bin" "$name"
  got=$(launch "$bin" "$@")
  want=$(printf '%s\n' "$name"; for w in $before; do printf '[%s]\n' "$w"; done; printf '[%s]\n' "$game"; printf '%s\n' "$args")
  [ "$got" = "$want" ] || fail "$name was given:$nl$got${nl}instead of:$nl$want"
  [ -e "$tmp/pwned" ] && fail "$name: an argument ran as a command"
done <<'TABLE'
xterm|-geometry 50x32 -e
urxvt|-geometry 50x32 -e
st|-g 50x32 -e
stterm|-g 50x32 -e
kitty|-o remember_window_size=no -o initial_window_width=50c -o initial_window_height=32c
alacritty|-o window.dimensions.columns=50 -o window.dimensions.lines=32 -e
gnome-terminal|--geometry=50x32 --
xfce4-terminal|--geometry=50x32 -x
mate-terminal|--geometry=50x32 -x
lxterminal|--geometry=50x32 -e
konsole|-p TerminalColumns=50 -p TerminalRows=32 -e
x-terminal-emulator|-e
TABLE

# sakura takes the program as one string, which it splits as a shell
# would: each word comes back whole, and none runs as a command.
bin="$tmp/bin-sakura"
fake "$bin" sakura
got=$(launch "$bin" "$@")
[ "$(printf '%s\n' "$got" | head -n 4)" = "$(printf 'sakura\n[--columns=50]\n[--rows=32]\n[-x]')" ] ||
  fail "sakura was not given its size and -x:$nl$got"
line=$(printf '%s\n' "$got" | sed -n '5,$p' | sed '1s/^\[//; $s/\]$//')
[ "$(printf '%s\n' "$got" | tail -n +5 | grep -c '^\[')" -eq 1 ] || fail "sakura was given more than one string after -x:$nl$got"
split=$(python3 -c 'import shlex, sys; print("\n".join("[%s]" % w for w in shlex.split(sys.argv[1])))' "$line")
[ "$split" = "$(printf '[%s]\n' "$game"; printf '%s\n' "$args")" ] ||
  fail "sakura's string splits into:$nl$split${nl}instead of the game and:$nl$args"
[ -e "$tmp/pwned" ] && fail "sakura: an argument ran as a command"

# Which one: the first of the list, x-terminal-emulator last; TERMINAL
# first when it names one, by name or path; a terminal unknown by name
# takes -e, as xterm does.
both="$tmp/bin-choice"
for t in x-terminal-emulator xterm kitty xfce4-terminal; do fake "$both" "$t"; done
fake "$tmp/mine" my-term
picked() { launch "$both" x | head -n 1; }
[ "$(picked)" = xfce4-terminal ] || fail "with several installed, took $(picked)"
rm "$both/xfce4-terminal"
[ "$(picked)" = kitty ] || fail "took $(picked) before kitty"
rm "$both/kitty"
[ "$(picked)" = xterm ] || fail "took $(picked) before xterm"
[ "$(TERMINAL=kitty-not-here picked)" = xterm ] || fail "a TERMINAL not installed was not passed over"
fake "$both" kitty
[ "$(TERMINAL=kitty picked)" = kitty ] || fail "TERMINAL=kitty not taken"
got=$(TERMINAL="$tmp/mine/my-term" launch "$both" x)
[ "$got" = "$(printf 'my-term\n[-e]\n[%s]\n[x]' "$game")" ] || fail "TERMINAL by path:$nl$got"

# No terminal: the reason, and 127.
mkdir "$tmp/empty"
launch "$tmp/empty" x > /dev/null
[ "$launched" -eq 127 ] || fail "without a terminal: status $launched"
grep -q 'no terminal found' "$tmp/err" || fail "without a terminal: $(cat "$tmp/err")"

# Without a game beside it, the one on PATH.
mkdir "$tmp/alone"
cp "$launcher" "$tmp/alone/gobbla-launch"
fake "$tmp/bin-alone" xterm
rm -f "$tmp/argv"
(cd "$tmp" && PATH="$tmp/bin-alone" "$tmp/alone/gobbla-launch" x)
[ "$(sed -n 5p "$tmp/argv")" = "[gobbla]" ] || fail "the game not found on PATH: $(cat "$tmp/argv")"

[ "$failures" -eq 0 ] || exit 1
echo "every terminal given the size and the arguments"
