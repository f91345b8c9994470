#!/bin/sh
# The game's fingerprint: a hash of the runner's records (and a cast) for a
# fixed set of runs. A change that means to alter no behaviour (moving
# files, renaming, a new host interface) leaves every line the same.
#
#   tools/fingerprint.sh [RUNNER]    # default: build/programs/gobbla-headless
#
# Compare the output from before and after the change with diff.
set -eu
cd "$(dirname "$0")/.."
runner=${1:-build/programs/gobbla-headless}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# 400 keys a random player might press, from a fixed linear congruential
# generator (awk's own rand differs between versions).
awk 'BEGIN {
  s = 12345; t = 0
  for (i = 0; i < 400; i++) {
    s = (s * 1103515245 + 12345) % 2147483648
    t += 100 + int(s / 65536) % 700
    k = int(s / 256) % 8
    split("up down left right enter space 72 13", name, " ")
    print t, name[k + 1]
  }
}' > "$scratch/random.keys"
printf '0 enter\n' > "$scratch/enter.keys"
printf '0 enter\n900000000 space\n' > "$scratch/game-over.keys"
printf '0 enter\n100000 space\n100001 space\n' > "$scratch/kill.keys"
: > "$scratch/empty.keys"

run() {
  name=$1
  shift
  printf '%-28s %s\n' "$name" "$("$runner" "$@" 2>&1 | sha256sum | cut -c1-16)"
}

run example --keys docs/example.keys
run empty --keys "$scratch/empty.keys"
run enter-only --keys "$scratch/enter.keys"
run random-400 --keys "$scratch/random.keys"
run game-over --keys "$scratch/game-over.keys"
run kill-screen --keys "$scratch/kill.keys" --set levelcount=255
run level-255 --keys "$scratch/enter.keys" --set levelcount=254 --max-ms 400000 --frames end
run frames-none --keys docs/example.keys --frames none --set livescount=5 --set highscore=100
run frames-end --keys "$scratch/random.keys" --frames end
run max-ms --keys "$scratch/random.keys" --max-ms 20000
"$runner" --keys docs/example.keys --frames none --cast "$scratch/example.cast" > /dev/null
printf '%-28s %s\n' "cast example" "$(sha256sum < "$scratch/example.cast" | cut -c1-16)"
"$runner" --keys "$scratch/random.keys" --frames none --cast "$scratch/random.cast" > /dev/null
printf '%-28s %s\n' "cast random-400" "$(sha256sum < "$scratch/random.cast" | cut -c1-16)"
