#!/bin/sh
# The ZIP for Windows players holds the two programs, stripped, with their
# icon and version, a README, the licence and the changelog, and nothing
# else (nothing of the Linux tree: no usr/, no desktop entry, no manual).
# Usage: zip_contents.sh BUILD_FOLDER VERSION OBJDUMP STRINGS
set -eu
build=$1 version=$2 objdump=$3 strings=$4
top=gobbla-$version-windows-x86_64
zip=$build/$top.zip
[ -f "$zip" ] || { echo "$zip is missing: make it with tools/build-windows.sh" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
cmake -E tar xf "$zip"
found=$(find . -type f | sort | tr '\n' ' ')
want="./$top/CHANGELOG.txt ./$top/LICENSE.txt ./$top/README.txt ./$top/gobbla-headless.exe ./$top/gobbla.exe "
if [ "$found" != "$want" ]; then
  echo "the ZIP holds: $found" >&2
  echo "instead of:    $want" >&2
  exit 1
fi
status=0
for program in "$top/gobbla.exe" "$top/gobbla-headless.exe"; do
  if "$objdump" -h "$program" | grep -q '\.debug_'; then
    echo "$program is not stripped" >&2; status=1
  fi
  "$strings" -el "$program" | grep -qx "$version" || { echo "$program has no version $version" >&2; status=1; }
  "$strings" -el "$program" | grep -qx "ProductVersion" || { echo "$program has no version block" >&2; status=1; }
  "$strings" "$program" | grep -q "activeCodePage" || { echo "$program has no UTF-8 manifest" >&2; status=1; }
done
"$objdump" -p "$top/gobbla.exe" | grep -q "Resource Directory" || { echo "gobbla.exe has no resources" >&2; status=1; }
grep -q "LOCALAPPDATA" "$top/README.txt" || { echo "the README does not say where the best score is" >&2; status=1; }
exit $status
