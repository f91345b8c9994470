#!/bin/sh
# Each Windows program given needs no DLL beyond those every Windows has:
# the C runtime and the system's own, so it runs on a stock system.
# Usage: system_dlls_only.sh OBJDUMP PROGRAM...
set -eu
objdump=$1
shift
status=0
for program in "$@"; do
  for dll in $("$objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p'); do
    case $(printf '%s' "$dll" | tr 'A-Z' 'a-z') in
      kernel32.dll | user32.dll | msvcrt.dll | advapi32.dll) ;;
      *) echo "$program needs $dll" >&2; status=1 ;;
    esac
  done
done
exit $status
