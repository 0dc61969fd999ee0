#!/usr/bin/env bash
# Builds the libFuzzer harnesses of the three exports (the fuzz preset: clang,
# AddressSanitizer, UndefinedBehaviorSanitizer) and runs each for a bounded
# time from the seed corpus in fuzz/corpus/, the three side by side. The corpus
# is copied to build/fuzz/run/ first, so a run never changes the repository.
# Fails when a harness reports a finding; its input is kept in
# build/fuzz/findings/<harness>/ and its log in build/fuzz/run/<harness>.log.
#
#   FUZZ_SECONDS   time per harness (default 60)
#   FUZZ_HARNESSES harnesses to run (default: all three)
#
# Needs clang and libclang-rt-14-dev (scripts/install-fuzz-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
harnesses=${FUZZ_HARNESSES:-"fuzz_dejpeg fuzz_dejpeg_sharpen fuzz_yuv_edge"}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

run=build/fuzz/run
rm -rf "$run"
mkdir -p "$run"
pids=()
for h in $harnesses; do
  mkdir -p "$run/$h" "build/fuzz/findings/$h"
  cp fuzz/corpus/$h/* "$run/$h/"
  # -timeout: one input may run 64 codec cycles; -rss_limit_mb: strips of
  # 65500-pixel canvases peak near 0.5 GB on top of the sanitizer's quarantine.
  "build/fuzz/fuzz/$h" "$run/$h" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2560 \
    -print_final_stats=1 -artifact_prefix="build/fuzz/findings/$h/" >"$run/$h.log" 2>&1 &
  pids+=($!)
done

passed=0
failed=0
i=0
for h in $harnesses; do
  status=0
  wait "${pids[$i]}" || status=$?
  i=$((i + 1))
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$run/$h.log" | tail -1)
  if [ "$status" -eq 0 ]; then
    passed=$((passed + 1))
    echo "$h: no finding in ${seconds}s, ${runs:-?} executions"
  else
    failed=$((failed + 1))
    echo "$h: FINDING (exit $status), ${runs:-?} executions; input in build/fuzz/findings/$h/"
    grep -E 'ERROR|runtime error|fuzz check failed|SUMMARY' "$run/$h.log" | head -20 || true
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
