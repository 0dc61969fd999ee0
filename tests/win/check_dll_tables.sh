#!/usr/bin/env bash
# Reads the export and import tables of the Windows module with objdump and
# checks them: a 32-bit module whose export directory names korvexlib.dll and
# exports deJpeg, deJpeg_Sharpen and pmYUVEdgeRGB at ordinals 1, 2 and 3 and
# nothing else (no forwarders); it imports only system DLLs and the runtime
# DLLs shipped beside it, and those in turn import only system DLLs and each
# other.
# Usage: check_dll_tables.sh OBJDUMP path/to/korvexlib.dll
set -euo pipefail
objdump=$1
dll=$2
dir=$(dirname "$dll")
failures=0
fail() {
  echo "dll_tables: FAILED: $*" >&2
  failures=$((failures + 1))
}

system_dlls='^(kernel32|msvcrt|user32|advapi32|ntdll)\.dll$'
shipped_dlls='^(libgcc_s_dw2-1|libstdc\+\+-6|libwinpthread-1)\.dll$'

tables=$("$objdump" -p "$dll")
grep -q 'file format pei-i386' <<<"$tables" || fail "not a 32-bit x86 module"

exports=$(sed -n '/^The Export Tables/,/^PE File Base Relocations\|^The Function Table\|^Sections:/p' <<<"$tables")
[ -n "$exports" ] || fail "no export table"
name=$(sed -n 's/^Name[[:space:]]*[0-9a-fA-F]*[[:space:]]*\(.*\)$/\1/p' <<<"$exports")
[ "$name" = "korvexlib.dll" ] || fail "export directory names '$name', not korvexlib.dll"
base=$(sed -n 's/^Ordinal Base[[:space:]]*\([0-9]*\)$/\1/p' <<<"$exports")
[ "$base" = "1" ] || fail "ordinal base is '$base', not 1"
addresses=$(grep -c '+base\[' <<<"$exports" || true)
[ "$addresses" = "3" ] || fail "$addresses entries in the export address table, not 3"
if grep -q 'Forwarder RVA' <<<"$exports"; then fail "the module forwards an export"; fi
# "[Ordinal/Name Pointer] Table": each line is [ordinal - base] name.
named=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/{s/^[[:space:]]*\[[[:space:]]*\([0-9]*\)\][[:space:]]*\([^[:space:]]*\)$/\1 \2/p}' <<<"$exports" |
  awk -v base="${base:-1}" '{ print $1 + base, $2 }')
expected=$'1 deJpeg\n2 deJpeg_Sharpen\n3 pmYUVEdgeRGB'
if [ "$named" != "$expected" ]; then
  fail "exports by ordinal and name are:"$'\n'"$named"$'\n'"expected:"$'\n'"$expected"
fi

# Imports of one module: system DLLs and shipped runtime DLLs only.
imports_of() {
  "$objdump" -p "$1" | sed -n 's/^[[:space:]]*DLL Name: \(.*\)$/\1/p'
}
check_imports() {
  local module=$1 imported lower
  while read -r imported; do
    [ -n "$imported" ] || continue
    lower=$(tr '[:upper:]' '[:lower:]' <<<"$imported")
    if [[ $lower =~ $system_dlls ]]; then continue; fi
    if [[ $lower =~ $shipped_dlls ]]; then
      [ -f "$dir/$imported" ] || fail "$imported, imported by $(basename "$module"), is not beside korvexlib.dll"
      continue
    fi
    fail "$(basename "$module") imports $imported, neither a system DLL nor a shipped runtime DLL"
  done < <(imports_of "$module")
}
check_imports "$dll"
for runtime in libgcc_s_dw2-1.dll libstdc++-6.dll libwinpthread-1.dll; do
  if [ -f "$dir/$runtime" ]; then check_imports "$dir/$runtime"; else fail "$runtime is not beside korvexlib.dll"; fi
done

echo "korvexlib.dll exports:"
sed 's/^/  /' <<<"$named"
echo "korvexlib.dll imports: $(imports_of "$dll" | tr '\n' ' ')"
[ "$failures" -eq 0 ]
