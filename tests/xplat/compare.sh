#!/usr/bin/env bash
# Runs the comparison program of the Linux build and of the Windows build (the
# latter under Wine) on the same photograph and requires identical lines.
# Usage: compare.sh NATIVE_PROGRAM NATIVE_LIBRARY PHOTO EMULATOR... WIN_PROGRAM WIN_LIBRARY
set -euo pipefail
native_prog=$1
native_lib=$2
photo=$3
shift 3
win_args=("$@")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$native_prog" "$native_lib" "$photo" > "$tmp/linux.txt"
"${win_args[@]}" "$photo" | tr -d '\r' > "$tmp/windows.txt"
lines=$(wc -l < "$tmp/linux.txt")
if [ "$lines" -eq 0 ]; then
  echo "xplat: the Linux program printed nothing" >&2
  exit 1
fi
if ! diff -u "$tmp/linux.txt" "$tmp/windows.txt"; then
  echo "xplat: the Windows module computes different results" >&2
  exit 1
fi
cat "$tmp/linux.txt"
echo "xplat: $lines calls identical on Linux and Windows"
