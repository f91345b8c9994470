#!/bin/sh
# Builds the fuzz targets (preset fuzz: clang, libFuzzer, address and
# undefined-behaviour sanitizers) into build-fuzz/ and runs each from its seed corpus for a
# bounded time; any finding fails the run and leaves its input in
# build-fuzz/findings/. Installs clang and its fuzzer runtime if missing.
#
#   tools/fuzz.sh [SECONDS_PER_TARGET]     (default 20)
set -eu
cd "$(dirname "$0")/.."
seconds="${1:-20}"

missing=""
for p in clang libclang-rt-14-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing="$missing $p"
done
if [ -n "$missing" ]; then
  echo "Installing Debian packages:$missing" >&2
  as_root=""
  [ "$(id -u)" -eq 0 ] || as_root="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $as_root apt-get update -qq
  # shellcheck disable=SC2086
  $as_root apt-get install -y -qq --no-install-recommends $missing >/dev/null
fi
sh tools/install-deps.sh

dir=build-fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
mkdir -p "$dir/findings"

# One target: its result in $dir/findings/TARGET.status (0: no finding).
fuzz_one() {
  target=$1
  corpus=tests/fuzz/corpus/$target/
  # New inputs go to a scratch folder: the seed corpus in the repository
  # stays as written.
  work="$dir/corpus/$target"
  mkdir -p "$work"
  log="$dir/findings/$target.log"
  if "$dir/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$dir/findings/$target-" -print_final_stats=1 \
       "$work" "$corpus" >"$log" 2>&1; then
    echo 0 > "$dir/findings/$target.status"
  else
    echo 1 > "$dir/findings/$target.status"
  fi
}

# Each target runs on one core: as many at once as there are cores, so that
# each gets its seconds of its own.
jobs=$(nproc)
running=0
for corpus in tests/fuzz/corpus/*/; do
  fuzz_one "$(basename "$corpus")" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait
    running=0
  fi
done
wait

status=0
for corpus in tests/fuzz/corpus/*/; do
  target=$(basename "$corpus")
  log="$dir/findings/$target.log"
  if [ "$(cat "$dir/findings/$target.status")" = 0 ]; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz: $target: $runs executions in ${seconds}s, no finding"
  else
    echo "fuzz: $target: FINDING (see $log)" >&2
    tail -n 30 "$log" >&2
    status=1
  fi
done
exit "$status"
