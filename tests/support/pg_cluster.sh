#!/bin/sh
# A PostgreSQL cluster of a test's own, for tests written in the shell or
# in node (C++ tests have tests/support/pg_cluster.h, which also cleans up
# after a test program that dies). The same settings: Debian's newest
# server, the folder given, nobody as its owner when run as root,
# 127.0.0.1 on a free port, trust authentication, no fsync.
#
#   url=$(sh tests/support/pg_cluster.sh start DIR)  # postgresql://hall@127.0.0.1:PORT/postgres
#   sh tests/support/pg_cluster.sh stop DIR          # stops it and removes DIR
#
# DIR must not exist yet (start makes it). Exit 77 when no server is
# installed, so that a caller can skip.
set -eu
what=${1:-}
dir=${2:-}
[ -n "$what" ] && [ -n "$dir" ] || { echo "usage: $0 start|stop DIR" >&2; exit 2; }

bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -t/ -k4 -n | tail -n 1)
[ -n "$bin" ] && [ -x "$bin/pg_ctl" ] || { echo "no PostgreSQL server in /usr/lib/postgresql/*/bin" >&2; exit 77; }

owner() {
  if [ "$(id -u)" = 0 ]; then
    setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"
  else
    "$@"
  fi
}

case $what in
start)
  mkdir "$dir"
  [ "$(id -u)" = 0 ] && chown nobody:nogroup "$dir"
  owner "$bin/initdb" -D "$dir/data" -U hall --auth=trust -E UTF8 --locale=C.UTF-8 \
    --no-sync --no-instructions > "$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
  # A port picked at random; one that is taken fails the start, and the
  # next try picks another.
  for attempt in 1 2 3 4 5; do
    port=$((20000 + $(od -An -N2 -tu2 /dev/urandom | tr -d ' ') % 40000))
    if owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/log" -w -t 60 \
        -o "-c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories=$dir -c fsync=off -c synchronous_commit=off -c full_page_writes=off" \
        start > /dev/null 2>&1; then
      echo "postgresql://hall@127.0.0.1:$port/postgres"
      exit 0
    fi
  done
  cat "$dir/log" >&2
  exit 1
  ;;
stop)
  [ -d "$dir/data" ] && owner "$bin/pg_ctl" -D "$dir/data" -m immediate -w -t 30 stop > /dev/null 2>&1 || true
  rm -rf "$dir"
  ;;
*)
  echo "usage: $0 start|stop DIR" >&2
  exit 2
  ;;
esac
