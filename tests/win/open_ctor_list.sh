#!/usr/bin/env bash
# Makes a module whose constructor list has no 0 terminator, for the dll_entry
# check: copies the module and fills its section from the list's first
# constructor slot to the section's end with 0xff bytes. The copy is only
# read, never loaded.
# Usage: open_ctor_list.sh OBJDUMP NM in.dll out.dll
set -euo pipefail
objdump=$1
nm=$2
in=$3
out=$4

# awk reads nm's whole output: leaving early would end nm by SIGPIPE, which
# pipefail turns into a failure.
list=$("$nm" "$in" | awk '$3 == "___CTOR_LIST__" && !found { print $1; found = 1 }')
[ -n "$list" ] || { echo "open_ctor_list: no ___CTOR_LIST__ in $in" >&2; exit 1; }
# The section that holds the list: its size, address and file offset.
read -r size vma offset < <("$objdump" -h "$in" | awk '$1 ~ /^[0-9]+$/ && NF >= 7 { print $3, $4, $6 }' |
  while read -r s v o; do
    if [ $((16#$list)) -ge $((16#$v)) ] && [ $((16#$list)) -lt $((16#$v + 16#$s)) ]; then echo "$s $v $o"; fi
  done) || true
[ -n "${vma:-}" ] || { echo "open_ctor_list: no section holds 0x$list in $in" >&2; exit 1; }
first=$((16#$list + 4))
count=$((16#$vma + 16#$size - first))
cp "$in" "$out.tmp"
head -c "$count" /dev/zero | tr '\0' '\377' |
  dd of="$out.tmp" bs=1 seek=$((16#$offset + first - 16#$vma)) conv=notrunc status=none
mv "$out.tmp" "$out"
