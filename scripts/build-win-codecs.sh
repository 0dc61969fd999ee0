#!/usr/bin/env bash
# Cross-builds the JPEG and JPEG 2000 codecs for the 32-bit Windows module as
# static libraries, from Debian's own source packages of exactly the versions
# that the Linux build links (Debian's patches included), into PREFIX.
#
# Usage: build-win-codecs.sh PREFIX TOOLCHAIN_FILE
#
# Run at every configure of the windows preset (cmake/windows.cmake):
# - PREFIX holding this script's stamp (.codecs-complete) with the versions
#   dpkg-query reports for the installed -dev packages: reused as it is.
# - PREFIX holding the stamp of other versions: rebuilt, and the new build
#   replaces the old one, which this script made.
# - PREFIX missing or an empty directory: built.
# - Anything else at PREFIX (a non-empty directory without the stamp, a file):
#   refused and left untouched. The script deletes nothing it did not create.
#
# The build runs in a fresh directory of its own beside PREFIX (removed on
# exit, whatever the outcome); the finished prefix, stamp included, is moved
# into place only at the end, so PREFIX never holds half a build.
#
# apt-get source needs deb-src entries. They are derived at run time from the
# machine's own apt sources (same archives, same Signed-By keyrings, type
# changed to deb-src) into a private apt directory inside that build directory,
# with its own lists and cache: the machine's apt configuration is not touched.
set -euo pipefail

# Prints its first argument as the error and each further one as a line of
# explanation below it, then fails.
die() {
  printf 'build-win-codecs: %s\n' "$1" >&2
  shift
  [ $# -eq 0 ] || printf '  %s\n' "$@" >&2
  exit 1
}

[ $# -eq 2 ] || die "usage: build-win-codecs.sh PREFIX TOOLCHAIN_FILE"
prefix=$(realpath -ms -- "$1")
toolchain=$(realpath -ms -- "$2")
stamp_name=.codecs-complete
stamp="$prefix/$stamp_name"
dev_packages=(libjpeg62-turbo-dev libopenjp2-7-dev)
upgrade_hint="apt-get update && apt-get install --only-upgrade ${dev_packages[*]}"

# ---- the versions the Linux build links -----------------------------------------
# Prints SOURCE=VERSION of the source package that built the installed binary
# package $1, e.g. libjpeg-turbo=1:2.1.5-2.
source_of() {
  local line
  line=$(dpkg-query -W -f='${db:Status-Status}\t${source:Package}=${source:Version}' "$1" 2>/dev/null) || line=
  [ "${line%%$'\t'*}" = installed ] ||
    die "$1 is not installed." \
        "The Windows codecs are built from the version the Linux build links; scripts/install-deps.sh installs it."
  printf '%s\n' "${line#*$'\t'}"
}
jpeg_src=$(source_of libjpeg62-turbo-dev)
jp2_src=$(source_of libopenjp2-7-dev)
wanted=$(printf '%s\n%s' "$jpeg_src" "$jp2_src")

# ---- what PREFIX holds -------------------------------------------------------------
replace=0
if [ -e "$prefix" ] || [ -L "$prefix" ]; then
  if [ -f "$stamp" ]; then
    held=$(cat -- "$stamp")
    held_line=${held//$'\n'/ }
    if [ "$held" = "$wanted" ]; then
      echo "build-win-codecs: reusing $prefix ($jpeg_src $jp2_src)"
      exit 0
    fi
    [ ! -L "$prefix" ] ||
      die "$prefix holds codecs of other versions ($held_line) than the installed ones ($jpeg_src $jp2_src)," \
          "but it is a symbolic link, which this script does not replace." \
          "Set KORVEX_CODEC_PREFIX to a directory."
    echo "build-win-codecs: $prefix holds $held_line; the Linux build links $jpeg_src $jp2_src: rebuilding"
    replace=1
  elif [ -d "$prefix" ] && [ ! -L "$prefix" ] && [ -z "$(ls -A -- "$prefix")" ]; then
    :  # an empty directory: built into
  else
    die "refusing to build into $prefix: it is not an empty directory and holds no $stamp_name," \
        "so this script did not make it. Nothing was changed." \
        "Set KORVEX_CODEC_PREFIX to a new or empty directory, or to a prefix this script built before."
  fi
fi

# ---- a build directory of its own, beside PREFIX ------------------------------------
parent=$(dirname -- "$prefix")
mkdir -p -- "$parent"
tmp=$(mktemp -d -- "$parent/.$(basename -- "$prefix").build.XXXXXX")
trap 'rm -rf -- "$tmp"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
# apt's download sandbox user must reach the private lists and cache below.
chmod 755 "$tmp"
mkdir -p "$tmp/apt/sources.list.d" "$tmp/apt/lists/partial" "$tmp/apt/cache/archives/partial" "$tmp/src"

# ---- private apt configuration --------------------------------------------------
: > "$tmp/apt/sources.list"
if [ -f /etc/apt/sources.list ]; then
  sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list >> "$tmp/apt/sources.list"
fi
for f in /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] || continue
  sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >> "$tmp/apt/sources.list"
done
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  # Each stanza keeps its URIs, suites, components and Signed-By; only the
  # type becomes deb-src.
  sed -E 's/^Types:.*/Types: deb-src/I' "$f" > "$tmp/apt/sources.list.d/$(basename "$f")"
done
chmod -R a+rX "$tmp/apt"
if [ "$(id -u)" = 0 ] && id _apt >/dev/null 2>&1; then
  chown -R _apt "$tmp/apt/lists/partial" "$tmp/apt/cache/archives/partial" "$tmp/src"
fi

apt_opts=(
  -o "Dir::Etc::SourceList=$tmp/apt/sources.list"
  -o "Dir::Etc::SourceParts=$tmp/apt/sources.list.d"
  -o "Dir::State::Lists=$tmp/apt/lists"
  -o "Dir::Cache=$tmp/apt/cache"
)
apt-get "${apt_opts[@]}" -qq update ||
  die "apt-get update failed with the deb-src entries derived from the machine's apt sources (see above)."

# ---- the archive must offer exactly the installed versions ----------------------------
# Checked before apt-get source, so that an archive that has moved on past the
# machine's -dev packages is reported as such rather than by apt's own error.
problems=()
newer_than_archive=0
for src in "$jpeg_src" "$jp2_src"; do
  name=${src%%=*}
  version=${src#*=}
  offered=$(apt-cache "${apt_opts[@]}" showsrc --only-source "$name" 2>/dev/null |
            sed -n 's/^Version:[[:space:]]*//p' | sort -u) || offered=
  if ! grep -qxF -- "$version" <<<"$offered"; then
    newer=1
    for v in $offered; do
      dpkg --compare-versions "$version" gt "$v" || newer=0
    done
    [ -z "$offered" ] || [ "$newer" = 0 ] || newer_than_archive=1
    offered=${offered//$'\n'/, }
    problems+=("$name: installed $version, the archive offers ${offered:-no version}")
  fi
done
if [ ${#problems[@]} -gt 0 ]; then
  [ "$newer_than_archive" = 0 ] ||
    die "the codec versions installed here, which the Linux build links, are newer than the archive's sources:" \
        "${problems[@]}" \
        "The Windows codecs must be built from the same versions: add an apt source (deb entries; the" \
        "deb-src entries are derived from them) that holds these versions, or install the archive's versions."
  die "the archive no longer offers the source of the codec versions installed here, which the Linux build links:" \
      "${problems[@]}" \
      "The Windows codecs must be built from the same versions. Upgrade the -dev packages to the archive's" \
      "versions, then configure again:" \
      "  $upgrade_hint"
fi

echo "build-win-codecs: building $jpeg_src $jp2_src"
(cd "$tmp/src" && apt-get "${apt_opts[@]}" -qq source "$jpeg_src" "$jp2_src" >/dev/null) ||
  die "apt-get source $jpeg_src $jp2_src failed (see above)."

jpeg_dir=$(find "$tmp/src" -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -n 1)
jp2_dir=$(find "$tmp/src" -maxdepth 1 -type d -name 'openjpeg2-*' | head -n 1)
[ -n "$jpeg_dir" ] && [ -n "$jp2_dir" ] || die "source unpack failed"

# Runs a build step with its output in a log; on failure shows the log's end.
logged() {
  local log="$tmp/$1.log"
  shift
  if ! "$@" >"$log" 2>&1; then
    tail -n 40 -- "$log" >&2
    die "$(basename "$log" .log) failed (the log's end is above)."
  fi
}

# Installed with PREFIX as the install prefix (so that the pkg-config and CMake
# files name it) into a staging root inside the build directory.
stage="$tmp/stage"
common=(
  -DCMAKE_TOOLCHAIN_FILE="$toolchain"
  -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_INSTALL_PREFIX="$prefix"
)
jobs=${KORVEX_CODEC_JOBS:-4}

# libjpeg-turbo with its SIMD code: its plain-C inverse DCT wraps extreme
# coefficients where the SIMD code (the one the Linux library runs) clamps.
logged jpeg-configure cmake -S "$jpeg_dir" -B "$tmp/build-jpeg" "${common[@]}" \
  -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=ON -DREQUIRE_SIMD=ON \
  -DWITH_TURBOJPEG=OFF -DWITH_JPEG8=OFF -DWITH_JPEG7=OFF
logged jpeg-build cmake --build "$tmp/build-jpeg" -j "$jobs"
logged jpeg-install env DESTDIR="$stage" cmake --install "$tmp/build-jpeg"

logged jp2-configure cmake -S "$jp2_dir" -B "$tmp/build-jp2" "${common[@]}" \
  -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON -DBUILD_CODEC=OFF -DBUILD_TESTING=OFF \
  -DBUILD_DOC=OFF
logged jp2-build cmake --build "$tmp/build-jp2" -j "$jobs"
logged jp2-install env DESTDIR="$stage" cmake --install "$tmp/build-jp2"

staged="$stage$prefix"
[ -d "$staged" ] || die "the install left nothing under $staged"
printf '%s\n' "$wanted" > "$staged/$stamp_name"

# ---- into place -------------------------------------------------------------------
# Another configure of the same prefix may have finished first.
if [ -f "$stamp" ] && [ "$(cat -- "$stamp")" = "$wanted" ]; then
  echo "build-win-codecs: $prefix was completed by another run meanwhile; reusing it"
  exit 0
fi
# The old build (checked again: still this script's) moves into the build
# directory and goes with it on exit; an empty directory is removed by rmdir,
# which removes nothing else.
if [ "$replace" = 1 ]; then
  [ -f "$stamp" ] && [ ! -L "$prefix" ] ||
    die "$prefix changed during the build and no longer holds $stamp_name; it is left as it is and the build discarded."
  mv -T -- "$prefix" "$tmp/old"
elif [ -e "$prefix" ] || [ -L "$prefix" ]; then
  rmdir -- "$prefix" 2>/dev/null ||
    die "$prefix is no longer an empty directory; it is left as it is and the build discarded."
fi
if ! mv -T -- "$staged" "$prefix"; then
  [ "$replace" = 0 ] || mv -T -- "$tmp/old" "$prefix"
  die "could not move the build into $prefix"
fi
echo "build-win-codecs: installed $jpeg_src $jp2_src into $prefix"
