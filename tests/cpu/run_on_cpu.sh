#!/usr/bin/env bash
# One processor of the matrix. Runs the variant check (print_variant.cpp) and
# the crops table of the comparison program (xplat/xplat_calls.cpp, through the
# built shared library) under the given emulator command, or natively when none
# is given. Requires the expected variant, and under an emulator requires every
# line of the table (result and sample digest) to equal a native run's.
# Usage: run_on_cpu.sh VARIANT_PROGRAM XPLAT_PROGRAM LIBRARY PHOTO EXPECTED [EMULATOR...]
# EXPECTED is generic, avx2, fma or avx512, or "host": the variant that the
# kernel's processor flags (/proc/cpuinfo, which leaves out what the operating
# system does not enable) say this machine runs.
set -euo pipefail
variant_prog=$1
xplat_prog=$2
library=$3
photo=$4
expected=$5
shift 5
emulator=("$@")
where=${emulator[*]:-native}

if [ ${#emulator[@]} -gt 0 ] && ! command -v "${emulator[0]}" >/dev/null; then
  echo "cpu matrix: ${emulator[0]} is missing (Debian's qemu-user; scripts/install-deps.sh installs it)" >&2
  exit 1
fi

if [ "$expected" = host ]; then
  flags=" $(grep -m1 '^flags' /proc/cpuinfo | cut -d: -f2) "
  has() { [[ "$flags" == *" $1 "* ]]; }
  expected=generic
  if has avx2; then expected=avx2; fi
  if has avx2 && has fma; then expected=fma; fi
  if has avx2 && has fma && has avx512f && has avx512dq && has avx512bw && has avx512vl; then expected=avx512; fi
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

chosen=$("${emulator[@]}" "$variant_prog")
if [ "$chosen" != "$expected" ]; then
  echo "cpu matrix ($where): the library chose '$chosen', expected '$expected'" >&2
  exit 1
fi

"${emulator[@]}" "$xplat_prog" --crops "$library" "$photo" > "$tmp/run.txt"
lines=$(wc -l < "$tmp/run.txt")
if [ "$lines" -eq 0 ]; then
  echo "cpu matrix ($where): the table printed nothing" >&2
  exit 1
fi
# The crops must still reach every function with both sample widths, both
# codecs and the open sharpening stage (read from the calls' names).
for call in 'deJpeg jpeg 8-bit ' 'deJpeg jpeg 16-bit ' 'deJpeg jp2 8-bit ' 'deJpeg jp2 16-bit ' \
            'deJpeg_Sharpen 8-bit .* open:' 'deJpeg_Sharpen 16-bit .* open:' \
            'pmYUVEdgeRGB 8-bit ' 'pmYUVEdgeRGB 16-bit '; do
  if ! grep -q "^$call" "$tmp/run.txt"; then
    echo "cpu matrix ($where): the table has no call matching '$call'" >&2
    exit 1
  fi
done
if [ ${#emulator[@]} -gt 0 ]; then
  "$xplat_prog" --crops "$library" "$photo" > "$tmp/native.txt"
  if ! diff -u "$tmp/native.txt" "$tmp/run.txt"; then
    echo "cpu matrix ($where): results differ from the native run" >&2
    exit 1
  fi
  echo "cpu matrix ($where): variant $chosen; $lines calls identical to the native run"
else
  cat "$tmp/run.txt"
  echo "cpu matrix (native): variant $chosen; $lines calls ran"
fi
