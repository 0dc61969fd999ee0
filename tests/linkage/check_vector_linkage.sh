#!/usr/bin/env bash
# Fails when an object file holds a weak or vague-linkage function (an inline
# function, a template instance, a standard-library helper such as std::max)
# whose code uses VEX- or EVEX-encoded instructions. The linker keeps one copy
# of such a symbol for the whole library, whichever object it meets first, so
# a copy compiled for AVX2 or AVX-512 could be handed to generic callers and
# run on a processor without those instructions.
#
# Usage: check_vector_linkage.sh NM OBJDUMP OBJECT...
# Prints every offending symbol with its object and first such instruction.
set -euo pipefail
nm=$1
objdump=$2
shift 2
[ $# -gt 0 ] || { echo "check_vector_linkage: no object files given" >&2; exit 2; }

status=0
checked=0
for obj in "$@"; do
  # Weak (W, w), weak object (V, v) and unique global (u) definitions.
  weak=$("$nm" --defined-only "$obj" | awk '$2 ~ /^[WwVvu]$/ { print $3 }')
  [ -n "$weak" ] || continue
  checked=$((checked + $(wc -l <<<"$weak")))
  # One disassembly per object; each instruction line is attributed to the
  # symbol whose header precedes it. A VEX or EVEX instruction is one whose
  # mnemonic (after any legacy prefix) starts with v, an opmask instruction
  # (k...), or one of the VEX-encoded BMI instructions.
  found=$("$objdump" -d --no-show-raw-insn "$obj" | awk -v list="$weak" '
    BEGIN { n = split(list, names, "\n"); for (i = 1; i <= n; ++i) weakSet[names[i]] = 1 }
    /^[0-9a-f]+ <.*>:$/ { sym = $0; sub(/^[0-9a-f]+ </, "", sym); sub(/>:$/, "", sym); next }
    /^ +[0-9a-f]+:\t/ {
      if (!(sym in weakSet) || (sym in reported)) next
      insn = $0; sub(/^ +[0-9a-f]+:\t/, "", insn)
      while (insn ~ /^(lock|rep|repz|repnz|repe|repne|notrack|bnd|data16|addr32|[cdefgs]s|\{[a-z0-9]+\}) /) sub(/^[^ ]+ +/, "", insn)
      split(insn, word, /[ \t]+/)
      if (word[1] ~ /^(v[a-z0-9]+|k[a-z]+[bwdq]|andn|bextr|blsi|blsmsk|blsr|bzhi|mulx|pdep|pext|rorx|sarx|shlx|shrx)$/) {
        reported[sym] = 1
        print sym "\t" insn
      }
    }')
  if [ -n "$found" ]; then
    status=1
    while IFS=$'\t' read -r sym insn; do
      echo "check_vector_linkage: $obj: weak symbol $sym holds vector code: $insn"
    done <<<"$found"
  fi
done
if [ "$status" -eq 0 ]; then
  echo "check_vector_linkage: $# objects, $checked weak symbols, none holds VEX or EVEX code"
fi
exit "$status"
