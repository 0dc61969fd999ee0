#!/bin/sh
# Runs a Windows program under Wine as a 32-bit Windows process, in the Wine
# prefix given as the first argument (created on first use; concurrent first
# uses wait for one creation). Console output only: no Wine diagnostics.
# Usage: wine-run.sh PREFIX PROGRAM.exe [ARGS...]
set -e
prefix=$1
shift
export WINEARCH=win32 WINEDEBUG=-all WINEPREFIX="$prefix"
# No Mono or Gecko installer prompts; no desktop needed for console programs.
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$(dirname "$prefix")"
  flock "$prefix.lock" sh -c '[ -f "$WINEPREFIX/system.reg" ] || { wineboot -i && wineserver -w; }' >/dev/null 2>&1
fi
exec wine "$@"
