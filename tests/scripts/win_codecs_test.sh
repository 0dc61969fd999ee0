#!/usr/bin/env bash
# Checks scripts/build-win-codecs.sh offline, in a few seconds: what it refuses
# and leaves untouched, what it reuses without building, when it rebuilds and
# replaces its own earlier build, and what it says when the archive no longer
# offers the installed codec versions.
#
# Usage: win_codecs_test.sh BUILD_WIN_CODECS_SCRIPT
#
# dpkg-query, apt-get and apt-cache are replaced by fakes placed first on PATH
# (the installed versions, the archive's offer and apt's failures come from
# variables); apt-get source unpacks two tiny CMake projects that install a
# pkg-config file naming their install prefix, so that the whole build, the
# staging and the move into place run for real without a download.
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
chmod +x "$bin"/*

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
  export FAKE_LOG=$dir/apt.log FAKE_JPEG=$jpeg FAKE_JP2=$jp2 FAKE_OFFER_JPEG=$jpeg FAKE_OFFER_JP2=$jp2
  unset FAKE_UPDATE_STATUS FAKE_BREAK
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
# Nothing of the script's build directory stays beside the prefix.
expect_no_leftovers() {
  local left
  left=$(find "$(dirname "$prefix")" -maxdepth 1 -name '.codecs.build.*')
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
  printf '%s\n%s\n' "libjpeg-turbo=$1" "openjpeg2=$2" > "$prefix/.codecs-complete"
}
expect_built() {
  [ "$(cat "$prefix/.codecs-complete" 2>/dev/null)" = "$(printf 'libjpeg-turbo=%s\nopenjpeg2=%s' "$FAKE_JPEG" "$FAKE_JP2")" ] ||
    fail "the stamp does not name the installed versions"
  # Installed for the final prefix, not for the staging directory.
  grep -qxF "prefix=$prefix" "$prefix/lib/pkgconfig/libjpeg-turbo-2.1.5.pc" 2>/dev/null ||
    fail "libjpeg-turbo's pkg-config file does not name $prefix"
  [ -f "$prefix/lib/pkgconfig/openjpeg2-2.5.0.pc" ] || fail "openjpeg2 was not installed"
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
mkdir -p "$prefix/lib" && echo old > "$prefix/lib/only-in-old-build.a" && write_stamp "$jpeg" 2.5.0-2+deb12u1
run
expect_rc 0
expect_out "holds libjpeg-turbo=$jpeg openjpeg2=2.5.0-2+deb12u1" "rebuilding"
expect_built
[ ! -e "$prefix/lib/only-in-old-build.a" ] || fail "the old build was not replaced"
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
  mkdir -p "$prefix/lib" && echo old > "$prefix/lib/libopenjp2.a" && write_stamp "$jpeg" 2.5.0-2+deb12u1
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
