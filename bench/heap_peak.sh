#!/usr/bin/env bash
# Peak heap of the exports' calls on the 1600 x 1200 photograph mosaic, in
# bytes per pixel, measured with valgrind's massif: every heap block counts
# from its allocation to its release, touched or not (--pages-as-heap=no), with
# the allocator's per-block overhead (mem_heap_B + mem_heap_extra_B). The heap
# the process holds before the call is subtracted.
#   bench/heap_peak.sh [build dir] [call ...]
# Calls: dejpeg, dejpeg-jp2, dejpeg-sharpen, yuv-edge (see heap_probe.cpp);
# each call runs the probe's shiftStep unless KORVEX_HEAP_STEP gives one.
set -euo pipefail
build=${1:-build/release}
shift || true
calls=("$@")
[ ${#calls[@]} -eq 0 ] && calls=(dejpeg dejpeg-jp2 dejpeg-sharpen yuv-edge)
command -v valgrind > /dev/null || { echo "needs valgrind (apt-get install valgrind)" >&2; exit 1; }
probe=$build/bench/korvex_heap_probe
[ -x "$probe" ] || { echo "no $probe: build the release preset first" >&2; exit 1; }
step=()
[ -n "${KORVEX_HEAP_STEP:-}" ] && step=("$KORVEX_HEAP_STEP")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Largest mem_heap_B + mem_heap_extra_B over a massif file's snapshots.
peak() { awk -F= '/^mem_heap_B=/{h=$2} /^mem_heap_extra_B=/{t=h+$2; if (t>m) m=t} END{print m+0}' "$1"; }

pixels=$((1600 * 1200))
for call in "${calls[@]}"; do
    KORVEX_HEAP_BEFORE=$work/$call.before valgrind --tool=massif --pages-as-heap=no --peak-inaccuracy=0.0 \
        --massif-out-file="$work/$call.out" "$probe" "$call" "${step[@]}" > "$work/$call.log" 2>&1 ||
        { cat "$work/$call.log" >&2; exit 1; }
    total=$(peak "$work/$call.out")
    before=0
    [ -f "$work/$call.before" ] && before=$(peak "$work/$call.before")
    awk -v c="$call" -v t="$total" -v b="$before" -v p="$pixels" 'BEGIN {
        printf "%-16s peak %10d B, before the call %7d B: %6.2f B/pixel\n", c, t, b, (t - b) / p }'
done
