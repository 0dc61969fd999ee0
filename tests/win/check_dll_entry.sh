#!/usr/bin/env bash
# Reads the compiled start of the Windows module and checks that a processor
# without SSE or SSE2 executes nothing beyond the i686 instruction set (integer
# instructions with CMOV, and x87) before DllMain has refused to load.
#
# What runs before that decision, and is scanned:
# - the TLS callbacks, which the loader calls before the entry point, and the
#   TLS initialisers (__xd_a..__xd_z) that the runtime's callback runs;
# - the entry point (the C runtime's start-up code) and everything it calls
#   before DllMain: the pseudo-relocation code, the C and C++ initialiser
#   tables (__xi_a..__xi_z, __xc_a..__xc_z), __main and the constructor list,
#   read up to its terminator;
# - DllMain itself, with its .cold part.
# Rules:
# - Start-up code: every function reached from those starting points, through
#   direct calls and jumps and through function addresses it loads, up to
#   DllMain, holds no SSE, MMX or later instruction and is the C runtime's:
#   defined in the start-up objects and libraries that the compiler driver
#   adds to every DLL, not in the module's own code (compiled with SSE2). A
#   function of the module that takes a runtime function's name is not told
#   apart by the second rule; the first still applies to it. Calls through
#   memory or a register are not followed: those through the import address
#   table leave the module, and the tables the runtime calls through are read
#   above as starting points.
# - The entry point reaches DllMain.
# - DllMain and its .cold part hold no SSE, MMX or later instruction; DllMain
#   reads CPUID and calls nothing but the variant selection, after its last
#   CPUID (its .cold part only where every jump into it comes after that).
# - The constructor list ends with its 0 terminator within its section.
# The runtime's start-up code is built for i686 and uses CMOV, so CMOV and
# PAUSE (a NOP before SSE2) are allowed everywhere.
# Usage: check_dll_entry.sh OBJDUMP NM CXX path/to/module.dll
# (CXX: the compiler driver that linked the module, asked for its runtime.)
# The last line is "dll_entry: passed" or "dll_entry: N failures".
set -euo pipefail
trap 'echo "dll_entry: FAILED: the check stopped at line $LINENO" >&2' ERR
objdump=$1
nm=$2
cxx=$3
dll=$4
dllmain=_DllMain@12
select_variant=__Z17primSelectVariantv
failures=0
fail() {
  echo "dll_entry: FAILED: $*"
  failures=$((failures + 1))
}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# --- The C runtime's function names -----------------------------------------
# The objects and libraries on the driver's link line of a DLL, as the linker
# resolves them (an import library before a static one).
link_line=$("$cxx" -shared -### -x c /dev/null -o "$tmp/probe.dll" 2>&1 | grep -E '(^| )"?[^ ]*collect2' | tail -n 1 || true)
runtime_files=()
for token in $link_line; do
  token=${token//\"/}
  case $token in
    -l*)
      for candidate in "lib${token#-l}.dll.a" "lib${token#-l}.a"; do
        path=$("$cxx" -print-file-name="$candidate")
        if [ -f "$path" ]; then runtime_files+=("$path"); break; fi
      done ;;
    *.o) [ -f "$token" ] && runtime_files+=("$token") ;;
  esac
done
if [ ${#runtime_files[@]} -eq 0 ]; then
  echo "dll_entry: FAILED: $cxx names no start-up objects or libraries" >&2
  exit 1
fi
"$nm" --defined-only "${runtime_files[@]}" 2>/dev/null | awk 'NF == 3 { print $3 }' | sort -u >"$tmp/runtime"

# --- The module's layout -----------------------------------------------------
start=$("$objdump" -f "$dll" | awk '/^start address/ { sub(/^0x/, "", $3); print $3 }')
[ -n "$start" ] || { echo "dll_entry: FAILED: no start address in $dll" >&2; exit 1; }
symbols=$("$nm" "$dll")
sections=$("$objdump" -h "$dll" | awk '$1 ~ /^[0-9]+$/ && NF >= 7 { print $2, $3, $4 }')
hex8() { printf '%08x' "$1"; }
symbol() { awk -v s="$1" '$3 == s { print $1; exit }' <<<"$symbols"; }
# The end (hex) of the section that holds address $1 (hex); empty if none.
section_end() {
  local _ size vma
  while read -r _ size vma; do
    if [ $((16#$1)) -ge $((16#$vma)) ] && [ $((16#$1)) -lt $((16#$vma + 16#$size)) ]; then
      hex8 $((16#$vma + 16#$size))
      return
    fi
  done <<<"$sections"
}
# The 32-bit words of the module from address $1 up to $2 (hex), one a line.
words() {
  "$objdump" -s --start-address="0x$1" --stop-address="0x$2" "$dll" |
    awk '$1 ~ /^[0-9a-f]+$/ && NF >= 2 {
           n = split(substr($0, length($1) + 3, 35), group, " ")
           for (i = 1; i <= n; ++i)
             if (length(group[i]) == 8 && group[i] ~ /^[0-9a-f]+$/)
               print substr(group[i], 7, 2) substr(group[i], 5, 2) substr(group[i], 3, 2) substr(group[i], 1, 2)
         }'
}
# The words of the 0-terminated list at address $1 (hex), without the 0;
# "unterminated" as the last line when its section ends first.
zero_list() {
  local end
  end=$(section_end "$1")
  [ -n "$end" ] || { echo unterminated; return; }
  # Reads on past the 0, so that objdump never writes into a closed pipe.
  words "$1" "$end" | awk 'done { next } $1 == "00000000" { done = 1; next } { print } END { if (!done) print "unterminated" }'
}

# --- Where execution starts before DllMain ------------------------------------
# One "kind address" a line; the walk below follows each.
echo "entry $start" >"$tmp/seeds"

# TLS callbacks: the TLS directory's 4th word points at a 0-terminated list.
image_base=$("$objdump" -p "$dll" | awk '$1 == "ImageBase" { print $2 }')
read -r tls_rva tls_size < <("$objdump" -p "$dll" | awk '$1 == "Entry" && $2 == "9" { print $3, $4 }') || true
if [ -n "${tls_rva:-}" ] && [ $((16#$tls_size)) -gt 0 ]; then
  tls_dir=$(hex8 $((16#$image_base + 16#$tls_rva)))
  callbacks=$(words "$tls_dir" "$(hex8 $((16#$tls_dir + 16)))" | sed -n 4p)
  if [ -n "$callbacks" ] && [ "$callbacks" != 00000000 ]; then
    list=$(zero_list "$callbacks")
    if grep -qx unterminated <<<"$list"; then
      fail "the TLS callback list at 0x$callbacks has no 0 terminator within its section"
    fi
    grep -vx unterminated <<<"$list" | sed 's/^/TLS-callback /' >>"$tmp/seeds" || true
  fi
fi

# Initialiser tables: the runtime calls every non-zero word from *_a up to *_z.
for table in "xi C-initialiser" "xc C++-initialiser" "xd TLS-initialiser"; do
  from=$(symbol "___${table%% *}_a")
  to=$(symbol "___${table%% *}_z")
  if [ -z "$from" ] || [ -z "$to" ]; then continue; fi
  words "$from" "$to" | awk -v kind="${table#* }" '$1 != "00000000" { print kind, $1 }' >>"$tmp/seeds"
done

# Constructor list: 0xffffffff, the constructors, then 0 (__main runs them).
list=$(symbol ___CTOR_LIST__)
if [ -z "$list" ]; then
  fail "no ___CTOR_LIST__ in $dll"
else
  ctors=$(zero_list "$list" | tail -n +2)
  if grep -qx unterminated <<<"$ctors"; then
    fail "the constructor list at 0x$list has no 0 terminator within its section"
  else
    awk 'NF { print "constructor", $1 }' <<<"$ctors" >>"$tmp/seeds"
  fi
fi

# --- The walk and DllMain's own rules ------------------------------------------
# Instructions that an i686 without SSE does not have: any SSE, AVX or MMX
# register, MXCSR, the SSE/SSE2 cache and fence instructions, EMMS, the SSE3
# x87 store FISTTP, and later integer extensions a compiler may emit.
beyond_i686='^(ldmxcsr|stmxcsr|sfence|lfence|mfence|prefetch[a-z0-9]*|movnti|emms|femms|clflush[a-z]*|clwb|maskmov[a-z]*|fisttp[a-z]*|monitor|mwait|vzero[a-z]*|fxsave[a-z0-9]*|fxrstor[a-z0-9]*|xsave[a-z0-9]*|xrstor[a-z0-9]*|xgetbv|popcnt[a-z]?|lzcnt[a-z]?|tzcnt[a-z]?|crc32[a-z]?|movbe[a-z]?|andn[a-z]?|bextr[a-z]?|blsi[a-z]?|blsmsk[a-z]?|blsr[a-z]?|bzhi[a-z]?|mulx[a-z]?|pdep[a-z]?|pext[a-z]?|rorx[a-z]?|sarx[a-z]?|shlx[a-z]?|shrx[a-z]?|adcx[a-z]?|adox[a-z]?|rdrand[a-z]?|rdseed[a-z]?)$'
beyond_i686_registers='%[xyz]mm[0-9]|%mm[0-7]|%k[0-7]|mxcsr'

"$objdump" -d --no-show-raw-insn "$dll" >"$tmp/code"
walk_status=0
awk -v runtime="$tmp/runtime" -v seeds="$tmp/seeds" -v dllmain="$dllmain" -v select="$select_variant" \
    -v mnemonics="$beyond_i686" -v registers="$beyond_i686_registers" '
# Addresses are 8 hex digits compared as text (never as numbers: 698013e0
# reads as one).
function pad(h) { h = "" h; while (length(h) < 8) h = "0" h; return h }
function below(a, b) { return (a "") < (b "") }
function fail(message) { print "dll_entry: FAILED: " message; ++failures }
# Code that runs before the decision but is no runtime code; path: how it is reached.
function not_runtime(what, path) {
  fail(what " runs before " dllmain "\x27s processor check and is not the C runtime\x27s code (" path ")")
}
# Index of the function that holds address a (padded hex compares as text).
function holder(a,    lo, hi, mid) {
  if (n == 0 || below(a, start[1])) return 0
  lo = 1; hi = n
  while (lo < hi) { mid = int((lo + hi + 1) / 2); if (!below(a, start[mid])) lo = mid; else hi = mid - 1 }
  return lo
}
function visit(i, chain, origin) {
  if (i in seen) return
  seen[i] = 1; ++queued; queue[queued] = i; via[i] = chain; from[i] = origin
}
BEGIN {
  while ((getline line < runtime) > 0) is_runtime[line] = 1
  prefix = "^(lock|rep|repz|repnz|repe|repne|data16|addr32|cs|ds|es|fs|gs|ss|notrack|bnd)$"
}
/^[0-9a-f]+ <.+>:$/ {
  ++n; start[n] = pad($1); name[n] = substr($2, 2, length($2) - 3); index_of[name[n]] = n; at_start[start[n]] = n
  keep = name[n] == dllmain || name[n] == dllmain ".cold"
  next
}
n > 0 && /^ *[0-9a-f]+:\t/ {
  line = $0; sub(/^ +/, "", line)
  at = line; sub(/:.*/, "", at); at = pad(at)
  insn = line; sub(/^[0-9a-f]+:\t/, "", insn)
  if (keep) listing[n] = listing[n] "  " at ": " insn "\n"
  count = split(insn, token, /[ \t]+/)
  k = 1; while (k < count && token[k] ~ prefix) ++k
  mnemonic = token[k]; operands = ""
  for (m = k + 1; m <= count; ++m) operands = operands " " token[m]
  sub(/<.*/, "", operands)
  if (mnemonic ~ mnemonics || operands ~ registers) beyond[n] = beyond[n] at ": " insn "\n"
  if (mnemonic == "cpuid") cpuids[n] = cpuids[n] at " "
  if (mnemonic ~ /^(call|jmp|j[a-z]+|loop[a-z]*)$/) {
    target = token[k + 1]
    if (target ~ /^\*0x[0-9a-f]+$/) branches[n] = branches[n] at " " mnemonic " memory " pad(substr(target, 4)) "\n"
    else if (target ~ /^\*/) branches[n] = branches[n] at " " mnemonic " register " substr(target, 2) "\n"
    else if (target ~ /^[0-9a-f]+$/) branches[n] = branches[n] at " " mnemonic " direct " pad(target) "\n"
  }
  rest = operands
  while (match(rest, /\$0x[0-9a-f]+/)) {
    addresses[n] = addresses[n] pad(substr(rest, RSTART + 3, RLENGTH - 3)) " "
    rest = substr(rest, RSTART + RLENGTH)
  }
}
END {
  main = index_of[dllmain]
  if (!main) { fail("no " dllmain); exit 1 }
  cold = (dllmain ".cold") in index_of ? index_of[dllmain ".cold"] : -1

  # The start-up walk, breadth first from every starting point.
  while ((getline line < seeds) > 0) {
    split(line, field, " ")
    kind = field[1]; gsub(/-/, " ", kind); address = pad(field[2])
    if (kind == "entry") entry_name = address in at_start ? name[at_start[address]] : "0x" address
    starting_points = starting_points "  " kind " " (address in at_start ? name[at_start[address]] : "0x" address) "\n"
    if (address in at_start) visit(at_start[address], kind " " name[at_start[address]], kind)
    else not_runtime("0x" address, kind " 0x" address)
  }
  for (head = 1; head <= queued; ++head) {
    i = queue[head]
    if (i == main || i == cold) { if (from[i] == "entry") reached = 1; continue }
    ++walked; walk_list = walk_list " " name[i]
    if (!(name[i] in is_runtime))
      not_runtime(name[i], via[i])
    lines = split(beyond[i], item, "\n")
    for (m = 1; m < lines; ++m)
      fail("start-up code " name[i] " runs an instruction beyond i686 at " item[m] " (" via[i] ")")
    lines = split(branches[i], item, "\n")
    for (m = 1; m < lines; ++m) {
      split(item[m], part, " ")
      if (part[3] != "direct") continue
      j = holder(part[4])
      if (!j) not_runtime("0x" part[4], via[i] " > 0x" part[4])
      else if (j != i) visit(j, via[i] " > " name[j], from[i])
    }
    lines = split(addresses[i], item, " ")
    for (m = 1; m <= lines; ++m)
      if ((item[m] in at_start) && name[at_start[item[m]]] !~ /_[CD]TOR_LIST__$/)
        visit(at_start[item[m]], via[i] " > " name[at_start[item[m]]], from[i])
  }
  if (!reached) fail("the entry point " entry_name " never reaches " dllmain)

  # DllMain: its last CPUID, then its calls and jumps, then its instructions.
  lines = split(cpuids[main], item, " ")
  last_cpuid = lines ? item[lines] : ""
  if (last_cpuid == "") fail(dllmain " reads no CPUID")
  first_into_cold = ""
  for (pass = 1; pass <= 2; ++pass) {
    i = pass == 1 ? main : cold
    if (i < 0) continue
    lines = split(branches[i], item, "\n")
    for (m = 1; m < lines; ++m) {
      split(item[m], part, " ")
      if (part[3] != "direct") { fail(name[i] " reaches *" part[4] " by " part[2] " at " part[1]); continue }
      j = holder(part[4])
      if (j == main || (j == cold && i == cold)) continue
      if (j == cold) { if (first_into_cold == "" || below(part[1], first_into_cold)) first_into_cold = part[1]; continue }
      if (j && name[j] == select) {
        if (last_cpuid == "" || (i == main && below(part[1], last_cpuid)) || (i == cold && below(first_into_cold, last_cpuid)))
          fail(name[i] " selects the variant before its processor check (" part[1] ")")
        continue
      }
      fail(name[i] " reaches <" (j ? name[j] : part[4]) "> by " part[2] " at " part[1])
    }
  }
  for (pass = 1; pass <= 2; ++pass) {
    i = pass == 1 ? main : cold
    if (i < 0) continue
    lines = split(beyond[i], item, "\n")
    for (m = 1; m < lines; ++m) fail(name[i] " runs an instruction beyond i686 at " item[m])
  }

  printf "starting points before %s:\n%s", dllmain, starting_points
  print "start-up code before " dllmain " (" walked " functions):" walk_list
  printf "%s:\n%s", dllmain, listing[main]
  if (cold > 0) printf "%s:\n%s", name[cold], listing[cold]
  exit (failures > 0)
}' "$tmp/code" >"$tmp/walk" || walk_status=$?
cat "$tmp/walk"
failures=$((failures + $(grep -c '^dll_entry: FAILED:' "$tmp/walk" || true)))
if [ "$failures" -gt 0 ] || [ "$walk_status" -ne 0 ]; then
  echo "dll_entry: $failures failures"
  exit 1
fi
echo "dll_entry: passed"
