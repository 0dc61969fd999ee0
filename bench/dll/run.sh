#!/usr/bin/env bash
# Times the Windows module against the shared library on this machine: builds
# bench/dll/dll_bench.cpp for Linux (g++) and for 32-bit Windows (the mingw-w64
# compiler of cmake/i686-w64-mingw32.cmake), then runs the Linux program on
# libkorvexlib.so and the Windows program on korvexlib.dll under Wine, in
# alternating rounds so that a busy machine slows both alike. Prints, per call,
# the best time over every run of every round for each module and the ratio
# DLL / .so, and fails when the two modules' outputs differ.
# Both libraries must be built first (cmake --workflow --preset release, and
# the windows preset).
# Usage: bench/dll/run.sh [RELEASE_BUILD_DIR [WINDOWS_BUILD_DIR]]
#   environment: ROUNDS (default 3), RUNS per round and call (default 3)
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
release=$(realpath "${1:-$src/build/release}")
windows=$(realpath "${2:-$src/build/windows}")
rounds=${ROUNDS:-3}
runs=${RUNS:-3}

so=$release/libkorvexlib.so
dll=$windows/bin/korvexlib.dll
for f in "$so" "$dll"; do
  if [ ! -f "$f" ]; then
    echo "dll bench: $f is missing; build the release and windows presets first" >&2
    exit 1
  fi
done

flags=(-std=c++17 -O2 -I"$src/include" -I"$src/tests" -DKORVEX_SOURCE_DIR="\"$src\"")
linux_prog=$release/korvex_dll_bench
win_prog=$windows/bin/korvex_dll_bench.exe
g++ "${flags[@]}" -o "$linux_prog" "$src/bench/dll/dll_bench.cpp" -ldl
i686-w64-mingw32-g++-posix -msse2 -mfpmath=sse "${flags[@]}" -o "$win_prog" "$src/bench/dll/dll_bench.cpp"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for ((r = 1; r <= rounds; r++)); do
  "$linux_prog" "$so" "$runs" >> "$tmp/so.txt"
  (cd "$windows/bin" && "$src/cmake/wine-run.sh" "$windows/wineprefix" ./korvex_dll_bench.exe korvexlib.dll "$runs") |
    tr -d '\r' >> "$tmp/dll.txt"
  echo "dll bench: round $r of $rounds done" >&2
done

awk '
  FNR == 1 { file++ }
  {
    name = $1; ms = $3 + 0; digest = $5
    if (file == 1) { if (!(name in so) || ms < so[name]) so[name] = ms; sod[name] = digest; if (!(name in seen)) order[++n] = name; seen[name] = 1 }
    else { if (!(name in dll) || ms < dll[name]) dll[name] = ms; dlld[name] = digest }
  }
  END {
    printf "%-16s %10s %10s %8s\n", "call", ".so ms", "DLL ms", "DLL/.so"
    bad = 0
    for (i = 1; i <= n; i++) {
      k = order[i]
      printf "%-16s %10.1f %10.1f %8.2f\n", k, so[k], dll[k], dll[k] / so[k]
      if (sod[k] != dlld[k]) { printf "dll bench: %s: outputs differ (%s vs %s)\n", k, sod[k], dlld[k]; bad = 1 }
    }
    exit bad
  }' "$tmp/so.txt" "$tmp/dll.txt"
