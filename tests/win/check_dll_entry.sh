#!/usr/bin/env bash
# Reads the compiled entry point of the Windows module and checks that on a
# processor without SSE2 nothing of the module executes an SSE instruction
# before DllMain has refused to load:
# - DllMain itself holds no SSE or MMX instruction, reads CPUID, and calls
#   nothing but the variant selection, after its last CPUID;
# - the module's constructor list (run by the C runtime before DllMain) holds
#   the runtime's frame registration only, no static initialiser of the
#   module's own code (which is compiled with SSE2).
# Usage: check_dll_entry.sh OBJDUMP NM path/to/korvexlib.dll
set -euo pipefail
objdump=$1
nm=$2
dll=$3
failures=0
fail() {
  echo "dll_entry: FAILED: $*" >&2
  failures=$((failures + 1))
}

entry=_DllMain@12
code=$("$objdump" -d --no-show-raw-insn --disassemble="$entry" "$dll" | sed -n "/<$entry>:/,/^\$/p")
if ! grep -q . <<<"$code"; then
  echo "dll_entry: FAILED: no $entry in $dll" >&2
  exit 1
fi
sse=$(grep -E '%[xyz]mm|%mm[0-7]|mxcsr|movnti|[lm]fence|clflush|maskmov' <<<"$code" || true)
[ -z "$sse" ] || fail "$entry holds SSE or MMX instructions:"$'\n'"$sse"
last_cpuid=$(awk '/\tcpuid/ { sub(":", "", $1); a = $1 } END { print a }' <<<"$code")
[ -n "$last_cpuid" ] || fail "$entry reads no CPUID"
# Calls and jumps that leave DllMain: only the variant selection, after the check.
while read -r at kind target; do
  [ -n "$at" ] || continue
  case $target in
    "<$entry"*) continue ;;
    "<__Z17primSelectVariantv>")
      if [ -n "$last_cpuid" ] && [ $((16#$at)) -lt $((16#$last_cpuid)) ]; then
        fail "$entry selects the variant before its processor check ($at)"
      fi ;;
    *) fail "$entry reaches $target by $kind at $at" ;;
  esac
done < <(awk '$2 ~ /^(call|jmp)/ { sub(":", "", $1); t = $0; sub(/.*</, "<", t); if (t !~ /^</) t = $3; print $1, $2, t }' <<<"$code")

# Constructor list: 0xffffffff (or a count), the constructors, then 0.
symbols=$("$nm" "$dll")
list=$(awk '$3 == "___CTOR_LIST__" { print $1 }' <<<"$symbols")
if [ -z "$list" ]; then
  fail "no ___CTOR_LIST__ in $dll"
else
  words=$("$objdump" -s --start-address=0x$list --stop-address=$(printf '0x%x' $((16#$list + 64))) "$dll" |
    awk '$1 ~ /^[0-9a-f]+$/ && NF >= 2 { for (i = 2; i <= 5 && i <= NF; ++i) if (length($i) == 8 && $i ~ /^[0-9a-f]+$/) print $i }' |
    sed -E 's/(..)(..)(..)(..)/\4\3\2\1/')
  ctors=()
  first=1
  for w in $words; do
    if [ $first -eq 1 ]; then first=0; continue; fi
    [ "$w" = 00000000 ] && break
    name=$(awk -v a="$w" '$1 == a && $2 ~ /^[tT]$/ && $3 !~ /^[.]/ { print $3; exit }' <<<"$symbols")
    ctors+=("${name:-0x$w}")
  done
  for c in "${ctors[@]}"; do
    [ "$c" = _register_frame_ctor ] || fail "constructor $c runs before $entry's processor check"
  done
  echo "constructors before $entry: ${ctors[*]:-none}"
fi

echo "$entry:"
sed 's/^/  /' <<<"$code"
[ "$failures" -eq 0 ]
