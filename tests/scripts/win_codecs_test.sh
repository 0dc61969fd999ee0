#!/usr/bin/env bash
# Checks scripts/build-win-codecs.sh offline, in a few seconds: what it refuses
# and leaves untouched, what it reuses without building, when it rebuilds and
# replaces its own earlier build (and when it refuses to, because the prefix
# holds what the build's manifest does not list), that a failed or interrupted
# replacement keeps the old build, and what it says when the archive no longer
# offers the installed codec versions.
#
# Usage: win_codecs_test.sh BUILD_WIN_CODECS_SCRIPT
#
# dpkg-query, apt-get and apt-cache are replaced by fakes placed first on PATH
# (the installed versions, the archive's offer and apt's failures come from
# variables); apt-get source unpacks two tiny CMake projects that install a
# pkg-config file naming their install prefix, so that the whole build, the
# staging and the move into place run for real without a download. mv is
# wrapped by a fake that fails, or interrupts the script, at a chosen move.
set -euo pipefail
script=$(realpath -- "$1")
root=$(mktemp -d)
trap 'rm -rf -- "$root"' EXIT
bin=$root/bin
mkdir -p "$bin"
: > "$root/toolchain.cmake"

jpeg=1:2.1.5-2
jp2=2.5.0-2+deb12u3
upgrade="apt-get install --only-upgrade libjpeg62-turbo-dev libopenjp2-7-dev"

# ---- fakes ------------------------------------------------------------------------
cat > "$bin/dpkg-query" <<'EOF'
#!/usr/bin/env bash
# dpkg-query -W -f=FORMAT PACKAGE, for the two -dev packages only.
format=${2#-f=}
# A version "missing" stands for a package that is not installed.
case $3 in
  libjpeg62-turbo-dev) src=libjpeg-turbo version=$FAKE_JPEG ;;
  libopenjp2-7-dev) src=openjpeg2 version=$FAKE_JP2 ;;
  *) version=missing ;;
esac
if [ "$version" = missing ]; then
  echo "dpkg-query: no packages found matching $3" >&2
  exit 1
fi
format=${format//'${db:Status-Status}'/installed}
format=${format//'${source:Package}'/$src}
printf '%b' "${format//'${source:Version}'/$version}"
EOF
cat > "$bin/apt-get" <<'EOF'
#!/usr/bin/env bash
# Logs each call; update fails with FAKE_UPDATE_STATUS; source NAME=VERSION...
# unpacks NAME-UPSTREAM/ holding a CMake project (a broken one with FAKE_BREAK).
echo "apt-get $*" >> "$FAKE_LOG"
args=()
while [ $# -gt 0 ]; do
  case $1 in -o) shift 2 ;; -*) shift ;; *) args+=("$1"); shift ;; esac
done
case ${args[0]} in
  update) exit "${FAKE_UPDATE_STATUS:-0}" ;;
  source)
    for spec in "${args[@]:1}"; do
      upstream=${spec#*=}; upstream=${upstream#*:}; upstream=${upstream%-*}
      dir=${spec%%=*}-$upstream
      mkdir -p "$dir"
      {
        echo 'cmake_minimum_required(VERSION 3.20)'
        echo 'project(fake NONE)'
        [ -z "${FAKE_BREAK:-}" ] || echo 'message(FATAL_ERROR "fake configure failure")'
        echo 'get_filename_component(name ${CMAKE_SOURCE_DIR} NAME)'
        echo 'file(WRITE ${CMAKE_BINARY_DIR}/${name}.pc "prefix=${CMAKE_INSTALL_PREFIX}\n")'
        echo 'install(FILES ${CMAKE_BINARY_DIR}/${name}.pc DESTINATION lib/pkgconfig)'
      } > "$dir/CMakeLists.txt"
    done ;;
  *) exit 100 ;;
esac
# Something put into the prefix by someone else while the build runs.
[ -z "${FAKE_DROP:-}" ] || echo foreign > "$FAKE_DROP"
EOF
cat > "$bin/apt-cache" <<'EOF'
#!/usr/bin/env bash
# apt-cache showsrc --only-source NAME: one stanza per offered version.
echo "apt-cache $*" >> "$FAKE_LOG"
name=${!#}
case $name in
  libjpeg-turbo) offer=$FAKE_OFFER_JPEG ;;
  openjpeg2) offer=$FAKE_OFFER_JP2 ;;
  *) exit 0 ;;
esac
for v in $offer; do printf 'Package: %s\nBinary: x\nVersion: %s\n\n' "$name" "$v"; done
EOF
cat > "$bin/mv" <<'EOF'
#!/usr/bin/env bash
# mv [OPTION]... SOURCE DEST with the real mv, except that a move to
# FAKE_MV_FAIL_TO fails (only the first one with FAKE_MV_FAIL_ONCE), and that
# a move from FAKE_MV_TERM_FROM or to FAKE_MV_TERM_TO is followed by SIGTERM to
# the caller, as when a configure is interrupted right after it.
dest=${!#}
source=${*: -2:1}
if [ -n "${FAKE_MV_FAIL_TO:-}" ] && [ "$dest" = "$FAKE_MV_FAIL_TO" ] && [ ! -e "$FAKE_LOG.mv-failed" ]; then
  [ -z "${FAKE_MV_FAIL_ONCE:-}" ] || : > "$FAKE_LOG.mv-failed"
  echo "mv: cannot move '$source' to '$dest': fake failure" >&2
  exit 1
fi
"$FAKE_REAL_MV" "$@" || exit
if { [ -n "${FAKE_MV_TERM_FROM:-}" ] && [ "$source" = "$FAKE_MV_TERM_FROM" ]; } ||
   { [ -n "${FAKE_MV_TERM_TO:-}" ] && [ "$dest" = "$FAKE_MV_TERM_TO" ]; }; then
  kill -TERM "$PPID"
fi
EOF
chmod +x "$bin"/*
FAKE_REAL_MV=$(command -v mv)
export FAKE_REAL_MV

# ---- helpers ----------------------------------------------------------------------
failures=0
fail() {
  echo "FAIL [$case]: $*"
  failures=$((failures + 1))
}
# Starts a case: a directory of its own (the prefix's parent), a fresh log,
# the machine's and the archive's versions back to the default.
begin() {
  case=$1
  case_no=$((case_no + 1))
  dir=$root/$(printf '%02d' "$case_no")
  mkdir -p "$dir"
  prefix=$dir/codecs
  # Where the script sets the old build aside while replacing it.
  aside=$dir/.codecs.old
  export FAKE_LOG=$dir/apt.log FAKE_JPEG=$jpeg FAKE_JP2=$jp2 FAKE_OFFER_JPEG=$jpeg FAKE_OFFER_JP2=$jp2
  unset FAKE_UPDATE_STATUS FAKE_BREAK FAKE_DROP FAKE_MV_FAIL_TO FAKE_MV_FAIL_ONCE FAKE_MV_TERM_FROM FAKE_MV_TERM_TO
  : > "$FAKE_LOG"
}
case_no=0
run() {
  set +e
  out=$(PATH="$bin:$PATH" bash "$script" "$prefix" "$root/toolchain.cmake" 2>&1)
  rc=$?
  set -e
}
# Names, kinds, sizes and contents of everything under $1 (or of the file).
signature() {
  if [ -d "$1" ] && [ ! -L "$1" ]; then
    (cd "$1" && find . -printf '%p %y %s %l\n' | sort && find . -type f -exec md5sum {} + | sort)
  else
    stat -c '%F %s %N' -- "$1"
    [ -L "$1" ] || md5sum < "$1"
  fi
}
expect_rc() {
  if [ "$1" = 0 ]; then [ "$rc" = 0 ] || fail "exit status $rc, expected 0; output: $out"
  else [ "$rc" != 0 ] || fail "exit status 0, expected a failure; output: $out"; fi
}
expect_out() {
  local s
  for s in "$@"; do grep -qF -- "$s" <<<"$out" || fail "output lacks \"$s\": $out"; done
}
expect_unchanged() {
  [ "$(signature "$1")" = "$2" ] || fail "$1 changed"
}
# Nothing of the script's build directory, nor an old build set aside, stays
# beside the prefix.
expect_no_leftovers() {
  local left
  left=$(find "$(dirname "$prefix")" -maxdepth 1 \( -name '.codecs.build.*' -o -name '.codecs.old' \))
  [ -z "$left" ] || fail "left behind: $left"
}
expect_apt() {
  local what=$1 want=$2
  if grep '^apt-get ' "$FAKE_LOG" | grep -qF -- " $what"; then
    [ "$want" = called ] || fail "apt-get $what was called: $(cat "$FAKE_LOG")"
  else
    [ "$want" != called ] || fail "apt-get $what was not called"
  fi
}
write_stamp() {
  printf '%s\n%s\n' "libjpeg-turbo=$1" "openjpeg2=$2" > "${3:-$prefix}/.codecs-complete"
}
# An earlier build of the script at $3 (the prefix by default): the stamp of
# libjpeg-turbo $1 and openjpeg2 $2, and a manifest listing its files and
# directories, and lib/gone.a, which is listed but was removed since.
own_build() {
  local at=${3:-$prefix}
  mkdir -p "$at/lib/pkgconfig" "$at/include" "$at/share/doc/old"
  echo old > "$at/lib/libopenjp2.a"
  echo old > "$at/lib/pkgconfig/libopenjp2.pc"
  echo old > "$at/include/openjpeg.h"
  echo old > "$at/share/doc/old/README"
  printf '%s\n' include/ include/openjpeg.h lib/ lib/gone.a lib/libopenjp2.a lib/pkgconfig/ \
    lib/pkgconfig/libopenjp2.pc share/ share/doc/ share/doc/old/ share/doc/old/README > "$at/.codecs-manifest"
  write_stamp "$1" "$2" "$at"
}
expect_built() {
  [ "$(cat "$prefix/.codecs-complete" 2>/dev/null)" = "$(printf 'libjpeg-turbo=%s\nopenjpeg2=%s' "$FAKE_JPEG" "$FAKE_JP2")" ] ||
    fail "the stamp does not name the installed versions"
  # Installed for the final prefix, not for the staging directory.
  grep -qxF "prefix=$prefix" "$prefix/lib/pkgconfig/libjpeg-turbo-2.1.5.pc" 2>/dev/null ||
    fail "libjpeg-turbo's pkg-config file does not name $prefix"
  [ -f "$prefix/lib/pkgconfig/openjpeg2-2.5.0.pc" ] || fail "openjpeg2 was not installed"
  # The manifest lists everything else the prefix holds, directories with a
  # trailing slash.
  local held
  held=$(cd "$prefix" && find . -mindepth 1 ! -name .codecs-complete ! -name .codecs-manifest \
           \( -type d -printf '%P/\n' -o -printf '%P\n' \) | LC_ALL=C sort)
  [ "$(cat "$prefix/.codecs-manifest" 2>/dev/null)" = "$held" ] ||
    fail "the manifest does not list what the prefix holds: $(cat "$prefix/.codecs-manifest" 2>/dev/null) vs $held"
}

# ---- refused: whatever is at the prefix without the script's stamp ------------------------
# apt-get update fails, as in the report that lost a MinGW prefix: nothing may
# be deleted before or after that failure.
for kind in directory file link-to-directory; do
  begin "refuses a $kind it did not make"
  case $kind in
    directory) mkdir -p "$prefix/lib" && echo keep > "$prefix/lib/libz.a" && echo keep > "$prefix/README" ;;
    file) echo keep > "$prefix" ;;
    link-to-directory) mkdir -p "$dir/mingw/lib" && echo keep > "$dir/mingw/lib/libz.a" && ln -s mingw "$prefix" ;;
  esac
  before=$(signature "$prefix")
  [ "$kind" != link-to-directory ] || before_target=$(signature "$dir/mingw")
  export FAKE_UPDATE_STATUS=100
  run
  expect_rc 1
  expect_out "refusing to build into $prefix" "holds no .codecs-complete" "KORVEX_CODEC_PREFIX"
  expect_unchanged "$prefix" "$before"
  [ "$kind" != link-to-directory ] || expect_unchanged "$dir/mingw" "$before_target"
  expect_no_leftovers
  expect_apt update "not called"
done

# ---- reused: the stamp names the installed versions ---------------------------------------
begin "reuses a stamp of the installed versions without building"
mkdir -p "$prefix/lib" && echo built > "$prefix/lib/libjpeg.a" && write_stamp "$jpeg" "$jp2"
before=$(signature "$prefix")
export FAKE_UPDATE_STATUS=100
run
expect_rc 0
expect_out "reusing $prefix"
expect_unchanged "$prefix" "$before"
expect_apt update "not called"

# ---- built: nothing or an empty directory at the prefix -------------------------------------
for kind in missing empty; do
  begin "builds into a $kind prefix"
  if [ "$kind" = missing ]; then
    prefix=$dir/new/deeper/codecs  # parents are made as needed
  else
    mkdir "$prefix"
  fi
  run
  expect_rc 0
  expect_built
  expect_no_leftovers
  expect_apt "source libjpeg-turbo=$jpeg openjpeg2=$jp2" called
done

# ---- rebuilt: the stamp names other versions -----------------------------------------------
begin "replaces its own build of other versions, then reuses the new one"
own_build "$jpeg" 2.5.0-2+deb12u1
run
expect_rc 0
expect_out "holds libjpeg-turbo=$jpeg openjpeg2=2.5.0-2+deb12u1" "rebuilding"
expect_built
[ ! -e "$prefix/lib/libopenjp2.a" ] && [ ! -e "$prefix/share" ] || fail "the old build was not replaced"
expect_no_leftovers
expect_apt "source libjpeg-turbo=$jpeg openjpeg2=$jp2" called
before=$(signature "$prefix")
: > "$FAKE_LOG"
run
expect_rc 0
expect_out "reusing $prefix"
expect_unchanged "$prefix" "$before"
expect_apt update "not called"

# ---- a rebuild that cannot finish keeps the old build ------------------------------------------
# Each row: case name | installed openjpeg2 | archive's openjpeg2 | apt-get update status |
# broken source | expected output (;-separated).
while IFS='|' read -r name installed offered update broken expected; do
  begin "$name"
  own_build "$jpeg" 2.5.0-2+deb12u1
  before=$(signature "$prefix")
  export FAKE_JP2=$installed FAKE_OFFER_JP2=$offered FAKE_UPDATE_STATUS=$update
  [ -z "$broken" ] || export FAKE_BREAK=1
  run
  expect_rc 1
  IFS=';' read -r -a wanted <<<"$expected"
  expect_out "${wanted[@]}"
  expect_unchanged "$prefix" "$before"
  expect_no_leftovers
  [ -n "$broken" ] || expect_apt "source " "not called"
done <<EOF
archive moved past the installed version|2.5.0-2+deb12u2|2.5.0-2+deb12u3|0||openjpeg2: installed 2.5.0-2+deb12u2, the archive offers 2.5.0-2+deb12u3;$upgrade
archive offers no source|2.5.0-2+deb12u2||0||openjpeg2: installed 2.5.0-2+deb12u2, the archive offers no version;$upgrade
installed newer than the archive|2.5.0-2+deb12u4|2.5.0-2+deb12u3 2.5.0-2|0||openjpeg2: installed 2.5.0-2+deb12u4, the archive offers 2.5.0-2, 2.5.0-2+deb12u3;newer than the archive
apt-get update fails|$jp2|$jp2|100||apt-get update failed
the build fails|$jp2|$jp2|0|broken|fake configure failure;jpeg-configure failed
EOF

# ---- not replaced: a build of other versions holding what the script did not install ----------
# The rebuild itself would succeed: nothing may be deleted all the same.
for kind in foreign-file foreign-directory file-made-directory directory-made-link no-manifest; do
  begin "refuses to replace its build of other versions holding a $kind"
  own_build "$jpeg" 2.5.0-2+deb12u1
  case $kind in
    foreign-file) echo mine > "$prefix/lib/libz.a" && echo mine > "$prefix/include/zlib.h"
                  named=("lib/libz.a" "include/zlib.h") ;;
    foreign-directory) mkdir "$prefix/share/mine" && named=("share/mine/") ;;
    file-made-directory) rm "$prefix/lib/libopenjp2.a" && mkdir "$prefix/lib/libopenjp2.a" &&
                         echo mine > "$prefix/lib/libopenjp2.a/notes" && named=("lib/libopenjp2.a/") ;;
    directory-made-link) mkdir -p "$dir/mine" && echo mine > "$dir/mine/openjpeg.h" && rm -r "$prefix/include" &&
                         ln -s ../mine "$prefix/include" && named=("include") ;;
    no-manifest) echo mine > "$prefix/lib/libz.a" && rm "$prefix/.codecs-manifest"
                 named=("no .codecs-manifest" "rm -rf -- $prefix") ;;
  esac
  before=$(signature "$prefix")
  [ "$kind" != directory-made-link ] || before_target=$(signature "$dir/mine")
  run
  expect_rc 1
  expect_out "refusing to replace $prefix" "Nothing was changed" "${named[@]}"
  expect_unchanged "$prefix" "$before"
  [ "$kind" != directory-made-link ] || expect_unchanged "$dir/mine" "$before_target"
  expect_no_leftovers
  expect_apt update "not called"
done

begin "keeps its build of other versions when a file is put into it during the rebuild"
own_build "$jpeg" 2.5.0-2+deb12u1
export FAKE_DROP=$prefix/lib/libz.a
run
expect_rc 1
expect_out "changed during the build" "build discarded"
[ "$(cat "$prefix/lib/libz.a" 2>/dev/null)" = foreign ] || fail "the file put in during the build is gone"
[ "$(cat "$prefix/lib/libopenjp2.a" 2>/dev/null)" = old ] || fail "the old build is gone"
expect_no_leftovers

# ---- a replacement whose moves fail or are interrupted ----------------------------------------
# Each row: case name | fault (the fake mv's variables) | exit status | expected
# output (;-separated) | where the old build is afterwards: in place (at the
# prefix, as it was), aside (at .codecs.old, the prefix missing) or replaced
# (at .codecs.old, the new build at the prefix). PREFIX and ASIDE stand for the
# case's prefix and .codecs.old. A further run without the fault then leaves
# the new build in place and nothing beside it.
while IFS='|' read -r name fault status expected after; do
  begin "$name"
  own_build "$jpeg" 2.5.0-2+deb12u1
  before=$(signature "$prefix")
  fault=${fault//PREFIX/$prefix} expected=${expected//PREFIX/$prefix}
  expected=${expected//ASIDE/$aside}
  for assignment in $fault; do export "${assignment?}"; done
  run
  [ "$rc" = "$status" ] || fail "exit status $rc, expected $status; output: $out"
  IFS=';' read -r -a wanted <<<"$expected"
  expect_out "${wanted[@]}"
  case $after in
    "in place") expect_unchanged "$prefix" "$before"; expect_no_leftovers ;;
    aside) expect_unchanged "$aside" "$before"; [ ! -e "$prefix" ] || fail "$prefix exists" ;;
    replaced) expect_unchanged "$aside" "$before"; expect_built ;;
  esac
  unset FAKE_MV_FAIL_TO FAKE_MV_FAIL_ONCE FAKE_MV_TERM_FROM FAKE_MV_TERM_TO
  run
  expect_rc 0
  case $after in
    aside) expect_out "moved the build that an interrupted run left in $aside back to $prefix" "rebuilding" ;;
    replaced) expect_out "removed the earlier build that an interrupted run left in $aside" "reusing $prefix" ;;
  esac
  expect_built
  expect_no_leftovers
done <<'EOF'
the final move fails|FAKE_MV_FAIL_TO=PREFIX FAKE_MV_FAIL_ONCE=1|1|could not move the build into;the earlier build is back in place|in place
the final move and the move back fail|FAKE_MV_FAIL_TO=PREFIX|1|could not move the build into;nor the earlier build back;mv -T ASIDE PREFIX|aside
interrupted once the old build is aside|FAKE_MV_TERM_FROM=PREFIX|143|the earlier build is back in PREFIX|in place
interrupted once the new build is in place|FAKE_MV_TERM_TO=PREFIX|143|the earlier build is left in ASIDE; the next run removes it|replaced
EOF

begin "leaves alone a set-aside build holding what the script did not install"
own_build "$jpeg" "$jp2"
own_build "$jpeg" 2.5.0-2+deb12u1 "$aside"
echo mine > "$aside/lib/libz.a"
before=$(signature "$aside")
run
expect_rc 0
expect_out "$aside is left as it is" "reusing $prefix"
expect_unchanged "$aside" "$before"

# ---- a missing -dev package is named ---------------------------------------------------------
begin "names a -dev package that is not installed"
export FAKE_JP2=missing
run
expect_rc 1
expect_out "libopenjp2-7-dev is not installed"
[ ! -e "$prefix" ] || fail "$prefix was created"
expect_no_leftovers
expect_apt update "not called"

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all $case_no cases passed"
