#!/usr/bin/env bash
# Fails when a module of the library has thread-local storage of its own.
# Thread-local storage is allocated lazily on a thread's first use, and both
# runtimes end the process when that allocation fails (glibc's dynamic TLS
# behind __tls_get_addr, and libgcc's emulated TLS behind
# __emutls_get_address, which the mingw-w64 compiler uses), so a host
# thread's first call under memory pressure could abort the host instead of
# raising MemoryException. The library keeps per-call state in the call.
#
# Usage: check_no_tls.sh elf READELF libkorvexlib.so
#        check_no_tls.sh pe OBJDUMP korvexlib.dll
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: check_no_tls.sh elf|pe TOOL MODULE" >&2; exit 2; }
kind=$1
tool=$2
module=$3
[ -f "$module" ] || { echo "no_tls: FAILED: no module $module" >&2; exit 2; }
failures=0
fail() {
  echo "no_tls: FAILED: $*" >&2
  failures=$((failures + 1))
}

case $kind in
  elf)
    headers=$("$tool" -lW "$module")
    grep -q 'LOAD' <<<"$headers" || { echo "no_tls: FAILED: $tool shows no program headers of $module" >&2; exit 2; }
    segment=$(grep -E '^[[:space:]]+TLS[[:space:]]' <<<"$headers" || true)
    [ -z "$segment" ] || fail "$module has a TLS segment:"$'\n'"$segment"
    symbols=$("$tool" --dyn-syms -W "$module")
    tlsSymbols=$(awk '$4 == "TLS" || $8 ~ /^__tls_get_addr/ { print $8 }' <<<"$symbols")
    [ -z "$tlsSymbols" ] || fail "$module defines or imports thread-local symbols:"$'\n'"$tlsSymbols"
    ;;
  pe)
    imports=$("$tool" -p "$module")
    grep -q 'DLL Name' <<<"$imports" || { echo "no_tls: FAILED: $tool shows no imports of $module" >&2; exit 2; }
    emutls=$(grep -E '__emutls_' <<<"$imports" || true)
    [ -z "$emutls" ] || fail "$module imports emulated thread-local storage:"$'\n'"$emutls"
    ;;
  *)
    echo "usage: check_no_tls.sh elf|pe TOOL MODULE" >&2
    exit 2
    ;;
esac

[ "$failures" -eq 0 ] || exit 1
echo "no_tls: $module has no thread-local storage"
