#!/bin/sh
# CPU time per tick of `gobbla` in steady play against the floor program
# (bench/terminal_floor.cpp: one 150 ms poll and one write of as many bytes
# per tick), both in one tmux server at 100 by 40, one after the other in
# each round. A game with no key pressed: 7.5 s (50 ticks) from the moment
# the jingle's banner goes, before "Game Over!". Prints the figures of each
# round and the ratio of the totals; then the CPU of the waits, the system
# calls and the period of the ticks, and the peak memory. Reports only; it never fails
# because of a figure.
#
# Usage: bench/terminal_cpu.sh [BUILD_DIR [ROUNDS]]   (default: build 3)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${2:-3}
gobbla=$(pwd)/$build/programs/gobbla
floor=$(pwd)/$build/bench/terminal_floor
for p in "$gobbla" "$floor"; do
  [ -x "$p" ] || { echo "terminal_cpu.sh: $p is not built" >&2; exit 1; }
done

dir=$(mktemp -d)
sock=$dir/tmux
t() { tmux -S "$sock" -f /dev/null "$@"; }
cleanup() { t kill-server 2>/dev/null || true; rm -rf "$dir"; }
trap cleanup EXIT
t new-session -d -x 100 -y 40 -s bench "sleep 100000"
t set-option -g remain-on-exit on

now_ns() { date +%s%N; }
cpu_ns() { cut -d' ' -f1 "/proc/$1/schedstat"; }
# Waits until the pane shows (or, with -v, no longer shows) the text.
wait_for() {
  neg=""
  if [ "$1" = "-v" ]; then neg=1; shift; fi
  i=0
  while :; do
    if t capture-pane -p -t bench | grep -qF -- "$1"; then found=1; else found=""; fi
    if [ -n "$neg" ] && [ -z "$found" ]; then return 0; fi
    if [ -z "$neg" ] && [ -n "$found" ]; then return 0; fi
    i=$((i + 1))
    [ $i -lt 3000 ] || { echo "terminal_cpu.sh: timed out waiting for '$1'" >&2; exit 1; }
    sleep 0.01
  done
}

# Both programs are measured alike: over the same stretch of wall time,
# each with its output piped out of tmux the same way, while this script
# only sleeps. (Watching the pane every 10 ms during one of them and not the
# other loads the machine for that one alone.)
window_ms=7500  # steady play: the banner is gone and "Game Over!" is still ahead
ticks=$((window_ms / 150))
window_s=$(printf '%d.%03d' $((window_ms / 1000)) $((window_ms % 1000)))
total_game=0 total_floor=0 total_ticks=0 total_bytes=0
r=1
while [ $r -le "$rounds" ]; do
  t respawn-pane -k -t bench "cd '$dir' && TERM=tmux-256color LC_ALL=C.UTF-8 exec '$gobbla'"
  wait_for "Press Enter to start"
  pid=$(t display -p -t bench '#{pane_pid}')
  t send-keys -t bench Enter
  wait_for "GET READY!"
  wait_for -v "GET READY!"
  : > "$dir/stream"
  t pipe-pane -O -t bench "cat >> '$dir/stream'"
  c1=$(cpu_ns "$pid")
  sleep "$window_s"
  c2=$(cpu_ns "$pid")
  t pipe-pane -t bench
  if t capture-pane -p -t bench | grep -qF "Game Over!"; then
    echo "terminal_cpu.sh: the game ended inside the measured stretch" >&2; exit 1
  fi
  bytes=$(wc -c < "$dir/stream")
  game=$((c2 - c1))

  per_tick=$((bytes / ticks))
  [ $per_tick -ge 3 ] || per_tick=3
  rm -f "$dir/floor.out"
  t respawn-pane -k -t bench "exec '$floor' $ticks $per_tick '$dir/floor.out'"
  t pipe-pane -O -t bench "cat >> '$dir/floor.stream'"
  sleep "$window_s"
  i=0
  while [ ! -s "$dir/floor.out" ]; do
    i=$((i + 1)); [ $i -lt 6000 ] || { echo "terminal_cpu.sh: the floor program did not finish" >&2; exit 1; }
    sleep 0.01
  done
  t pipe-pane -t bench 2>/dev/null || true  # the pane has ended with the program
  rm -f "$dir/floor.stream"
  fl=$(cut -d' ' -f1 "$dir/floor.out")
  awk -v r="$r" -v g="$game" -v f="$fl" -v n="$ticks" -v b="$bytes" 'BEGIN {
    printf "round %d: %d ticks, %.1f bytes/tick; gobbla %.1f us/tick, floor %.1f us/tick, ratio %.2f\n",
           r, n, b / n, g / n / 1000, f / n / 1000, g / f }'
  total_game=$((total_game + game)); total_floor=$((total_floor + fl))
  total_ticks=$((total_ticks + ticks)); total_bytes=$((total_bytes + bytes))
  r=$((r + 1))
done
awk -v g="$total_game" -v f="$total_floor" -v n="$total_ticks" -v b="$total_bytes" 'BEGIN {
  printf "all: %d ticks, %.1f bytes/tick; gobbla %.1f us/tick, floor %.1f us/tick, ratio %.2f (goal: 1.3 or less)\n",
         n, b / n, g / n / 1000, f / n / 1000, g / f }'

# The waits: CPU on the title screen and on the game-over screen, each over
# 3 s; the system calls and the period of the ticks (strace, attached for
# 4 s of play: it makes each call a little slower, not the period longer);
# the game's peak memory.
t respawn-pane -k -t bench "cd '$dir' && TERM=tmux-256color LC_ALL=C.UTF-8 exec '$gobbla'"
wait_for "Press Enter to start"
pid=$(t display -p -t bench '#{pane_pid}')
sleep 0.5
c1=$(cpu_ns "$pid"); sleep 3; c2=$(cpu_ns "$pid")
title_wait=$((c2 - c1))
t send-keys -t bench Enter
wait_for "GET READY!"
j1=$(now_ns)
wait_for -v "GET READY!"
j2=$(now_ns)
if command -v strace >/dev/null 2>&1; then
  timeout -s INT 4 strace -ttt -e trace=all -o "$dir/trace" -p "$pid" 2>/dev/null || true
  awk '
    / poll\(/ { polls++ }
    / write\(1,/ { writes++; if (last) { d = $1 - last; sum += d; n++; if (!min || d < min) min = d; if (d > max) max = d } last = $1 }
    / (read|ioctl)\(/ { other++ }
    END {
      if (n > 0)
        printf "play under strace: %d writes, %d polls, %d reads and ioctls; tick period %.2f ms (from %.2f to %.2f)\n",
               writes, polls, other, sum / n * 1000, min * 1000, max * 1000
    }' "$dir/trace"
fi
wait_for "Game Over!"
sleep 0.5
c1=$(cpu_ns "$pid"); sleep 3; c2=$(cpu_ns "$pid")
end_wait=$((c2 - c1))
peak=$(awk '/VmHWM/ { print $2 " " $3 }' "/proc/$pid/status")
awk -v a="$title_wait" -v b="$end_wait" -v j="$((j2 - j1))" 'BEGIN {
  printf "waits: title screen %.1f us/s, game-over screen %.1f us/s\n", a / 3000, b / 3000
  printf "the banner stood %.0f ms (the jingle and the first tick, seen every 10 ms)\n", j / 1e6 }'
echo "gobbla peak memory (VmHWM): $peak"
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
