#!/bin/sh
# Fails when a test's name holds a parameter printed as raw bytes
# ("24-byte object <41-4A ...>"): those bytes change from build to build, so
# `ctest -N` would too. Such a parameter needs a PrintTo.
#
#   readable_names.sh CTEST BUILD_FOLDER
set -eu
ctest=$1
build=$2
list=$("$ctest" -N --test-dir "$build")
raw=$(printf '%s\n' "$list" | grep -e '-byte object <' || true)
if [ -n "$raw" ]; then
  echo "Parameters printed as raw bytes (give their type a PrintTo):" >&2
  printf '%s\n' "$raw" | sed 's/  # GetParam() = .*//' >&2
  exit 1
fi
count=$(printf '%s\n' "$list" | grep -c 'Test *#' || true)
echo "$count test names, none with raw bytes"
