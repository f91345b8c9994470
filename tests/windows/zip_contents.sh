#!/bin/sh
# The ZIP for Windows players holds the two programs, stripped, with their
# icon and version, a README, the licence and the changelog, and nothing
# else (nothing of the Linux tree: no usr/, no desktop entry, no manual).
# The texts are for Windows players: CRLF line ends (Notepad before Windows
# 10 1809 shows LF alone as one line), a changelog with an entry for each
# release of CHANGELOG.md that speaks of nothing a Windows player has not.
# Usage: zip_contents.sh BUILD_FOLDER VERSION OBJDUMP STRINGS CHANGELOG.md
set -eu
build=$1 version=$2 objdump=$3 strings=$4 changelog=$5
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
grep -q "best-score.lock" "$top/README.txt" || { echo "the README does not say what best-score.lock is" >&2; status=1; }
for text in README.txt CHANGELOG.txt LICENSE.txt; do
  # Every line ends in CR LF, the last one too.
  lf=$(tr -cd '\n' < "$top/$text" | wc -c)
  crlf=$(grep -c "$(printf '\r')\$" "$top/$text" || true)
  [ "$lf" -gt 0 ] && [ "$lf" -eq "$crlf" ] && [ "$(tail -c 1 "$top/$text" | od -An -c | tr -d ' ')" = '\n' ] ||
    { echo "$text has lines that do not end in CR LF ($crlf of $lf)" >&2; status=1; }
done
if grep -n -i -E "emscripten|debian|lintian|linux|alsa|xterm|browser|web page|terminfo|tmux|ctrl-z|cmake" \
     "$top/CHANGELOG.txt" >&2; then
  echo "CHANGELOG.txt speaks of what a Windows player has not (above)" >&2; status=1
fi
# Markdown's own marks are not for Notepad either.
if grep -n -E '^#|`|\]\(' "$top/CHANGELOG.txt" >&2; then
  echo "CHANGELOG.txt holds Markdown (above)" >&2; status=1
fi
for release in $(sed -n 's/^## \[\([0-9][^]]*\)\] - .*/\1/p' "$changelog"); do
  grep -q "^$release " "$top/CHANGELOG.txt" || { echo "CHANGELOG.txt has no entry for $release" >&2; status=1; }
done
exit $status
