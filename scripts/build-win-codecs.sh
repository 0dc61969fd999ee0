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
#   replaces the old one, provided that the old one holds nothing this script
#   did not install (see below).
# - PREFIX missing or an empty directory: built.
# - Anything else at PREFIX (a non-empty directory without the stamp, a file):
#   refused and left untouched.
#
# The script deletes only what it installed. Each build records everything it
# installed (files, links and directories, one path a line relative to PREFIX,
# directories with a trailing slash) in a manifest, .codecs-manifest, written
# before the stamp, so that a stamp implies a complete manifest. A build of
# other versions is replaced only when the manifest lists everything PREFIX
# holds besides the stamp and the manifest; anything else there (a library or
# header put there by hand, a directory of its own) makes the script refuse,
# name it and leave PREFIX untouched. A stamped PREFIX without a manifest,
# made by an earlier version of this script, cannot be told apart from what
# was added to it and is refused too, when it has to be replaced.
#
# The build runs in a fresh directory of its own beside PREFIX (removed on
# exit, whatever the outcome); the finished prefix, manifest and stamp
# included, is moved into place only at the end, so PREFIX never holds half a
# build. A replacement renames the old build to .NAME.old beside PREFIX (NAME
# being PREFIX's own name), renames the new one to PREFIX, and only then
# removes the old one, entry by entry as its manifest lists them. When the
# second rename fails or the script is interrupted between the two, the old
# build is renamed back; when even that fails (or the script is killed), it is
# kept at .NAME.old and the next run renames it back. A .NAME.old beside a
# build at PREFIX (a run killed before removing it) is removed by the next run
# as its manifest lists it, and left alone if it holds anything else. At every
# point a whole build is at PREFIX or at .NAME.old.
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

# Prints, one a line, what DIR holds besides its stamp, its manifest and the
# paths the manifest lists (directories with a trailing slash, so that a file
# where the manifest lists a directory counts as not listed, and the other way
# round). Fails when DIR has no manifest or cannot be listed completely.
foreign_entries() {
  local dir=$1 held listed
  [ -f "$dir/$manifest_name" ] && [ ! -L "$dir/$manifest_name" ] || return 1
  held=$(find "$dir" -mindepth 1 \( -type d -printf '%P/\n' -o -printf '%P\n' \)) || return 1
  listed=$(cat -- "$dir/$manifest_name") || return 1
  LC_ALL=C comm -23 <(LC_ALL=C sort -u <<<"$held") \
    <(printf '%s\n%s\n%s\n' "$listed" "$stamp_name" "$manifest_name" | LC_ALL=C sort -u) | sed '/^$/d'
}

# Removes DIR, a build of this script, when its manifest lists everything it
# holds: the listed files and links and then the listed directories, deepest
# first, the stamp and the manifest last (so that an interrupted removal
# leaves the manifest for the next run to finish with), then DIR itself.
# Removes nothing and fails when DIR holds anything else. An empty DIR (a
# removal interrupted after the manifest went) is removed as it is.
remove_own() {
  local dir=$1 foreign path
  [ -d "$dir" ] && [ ! -L "$dir" ] || return 1
  if [ -z "$(ls -A -- "$dir")" ]; then
    rmdir -- "$dir"
    return
  fi
  foreign=$(foreign_entries "$dir") && [ -z "$foreign" ] || return 1
  while IFS= read -r path; do
    case $path in
      "$stamp_name" | "$manifest_name") ;;
      */) rmdir -- "$dir/$path" || return 1 ;;
      *) rm -f -- "$dir/$path" || return 1 ;;
    esac
  done < <(find "$dir" -mindepth 1 -depth \( -type d -printf '%P/\n' -o -printf '%P\n' \))
  rm -f -- "$dir/$stamp_name" "$dir/$manifest_name" && rmdir -- "$dir"
}

[ $# -eq 2 ] || die "usage: build-win-codecs.sh PREFIX TOOLCHAIN_FILE"
prefix=$(realpath -ms -- "$1")
toolchain=$(realpath -ms -- "$2")
stamp_name=.codecs-complete
stamp="$prefix/$stamp_name"
manifest_name=.codecs-manifest
parent=$(dirname -- "$prefix")
# Where the old build waits while a new one replaces it.
backup="$parent/.$(basename -- "$prefix").old"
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

# ---- what an interrupted replacement left -------------------------------------------
# The old build set aside at $backup goes back to PREFIX when PREFIX is gone
# (the run was killed between the two renames); when PREFIX holds a build (the
# new one), the old one is removed as its manifest lists it, or else left alone.
if [ -d "$backup" ] && [ ! -L "$backup" ]; then
  if { [ ! -e "$prefix" ] && [ ! -L "$prefix" ]; } ||
     { [ -d "$prefix" ] && [ ! -L "$prefix" ] && [ -z "$(ls -A -- "$prefix")" ]; }; then
    [ ! -d "$prefix" ] || rmdir -- "$prefix"
    mv -T -- "$backup" "$prefix" ||
      die "could not move the build that an interrupted run left in $backup back to $prefix (see above)." \
          "Move it back by hand, then configure again: mv -T $backup $prefix"
    echo "build-win-codecs: moved the build that an interrupted run left in $backup back to $prefix"
  elif [ -f "$stamp" ] && remove_own "$backup"; then
    echo "build-win-codecs: removed the earlier build that an interrupted run left in $backup"
  else
    echo "build-win-codecs: warning: $backup is left as it is: it is not a build this script can tell for its own" >&2
  fi
fi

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
    [ -f "$prefix/$manifest_name" ] ||
      die "refusing to replace $prefix: it holds codecs of other versions ($held_line) than the installed ones" \
          "($jpeg_src $jp2_src), but no $manifest_name (earlier versions of this script wrote none), so what" \
          "it holds besides this script's files cannot be told apart. Nothing was changed." \
          "Remove it by hand, after keeping whatever else was put there, then configure again:" \
          "  rm -rf -- $prefix" \
          "Or set KORVEX_CODEC_PREFIX to a new or empty directory."
    foreign=$(foreign_entries "$prefix") || die "could not list everything $prefix holds (see above); nothing was changed."
    if [ -n "$foreign" ]; then
      # At most ten of them, indented.
      mapfile -t shown < <(head -n 10 <<<"$foreign" | sed 's/^/  /')
      count=$(wc -l <<<"$foreign")
      [ "$count" -le 10 ] || shown+=("  ... and $((count - 10)) more")
      die "refusing to replace $prefix, which holds codecs of other versions ($held_line) than the installed" \
          "ones ($jpeg_src $jp2_src): it also holds what this script did not install:" \
          "${shown[@]}" \
          "Nothing was changed. Move these elsewhere, then configure again;" \
          "or set KORVEX_CODEC_PREFIX to a new or empty directory."
    fi
    [ ! -e "$backup" ] && [ ! -L "$backup" ] ||
      die "refusing to replace $prefix: $backup, where its build waits while the new one takes its place," \
          "is taken by what this script cannot tell for its own. Nothing was changed." \
          "Move $backup elsewhere, then configure again."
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
mkdir -p -- "$parent"
tmp=$(mktemp -d -- "$parent/.$(basename -- "$prefix").build.XXXXXX")
# 1 while the old build is at $backup and the new one not yet at PREFIX.
old_aside=0
# Renames the old build back to PREFIX, once; fails, leaving it at $backup,
# when PREFIX exists or the rename fails.
restore_old() {
  old_aside=0
  [ ! -e "$prefix" ] && [ ! -L "$prefix" ] && mv -T -- "$backup" "$prefix"
}
on_exit() {
  local status=$?
  trap '' HUP INT TERM
  # Interrupted between the two renames (before the first, the old build is
  # still at PREFIX; after the second, the next run removes it).
  if [ "$old_aside" = 1 ] && { [ -e "$backup" ] || [ -L "$backup" ]; }; then
    if [ -e "$prefix" ] || [ -L "$prefix" ]; then
      echo "build-win-codecs: the earlier build is left in $backup; the next run removes it" >&2
    elif restore_old; then
      echo "build-win-codecs: the earlier build is back in $prefix" >&2
    else
      echo "build-win-codecs: the earlier build is kept in $backup; the next run moves it back to $prefix" >&2
    fi
  fi
  rm -rf -- "$tmp"
  exit "$status"
}
trap on_exit EXIT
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
# The manifest (written outside the build, so that it does not list itself),
# then the stamp.
[ -z "$(find "$staged" -name $'*\n*' -print -quit)" ] ||
  die "the install made a path with a line break under $staged, which a manifest cannot list"
(cd "$staged" && find . -mindepth 1 \( -type d -printf '%P/\n' -o -printf '%P\n' \) | LC_ALL=C sort) > "$tmp/manifest"
mv -T -- "$tmp/manifest" "$staged/$manifest_name"
printf '%s\n' "$wanted" > "$staged/$stamp_name"

# ---- into place -------------------------------------------------------------------
# Another configure of the same prefix may have finished first.
if [ -f "$stamp" ] && [ "$(cat -- "$stamp")" = "$wanted" ]; then
  echo "build-win-codecs: $prefix was completed by another run meanwhile; reusing it"
  exit 0
fi
# The old build (checked again: still this script's alone) is renamed aside,
# the new one into its place, and only then is the old one removed.
if [ "$replace" = 1 ]; then
  { [ -f "$stamp" ] && [ ! -L "$prefix" ] && foreign=$(foreign_entries "$prefix") && [ -z "$foreign" ]; } ||
    die "$prefix changed during the build and no longer holds only a build of this script;" \
        "it is left as it is and the build discarded."
  [ ! -e "$backup" ] && [ ! -L "$backup" ] ||
    die "$backup appeared during the build; $prefix is left as it is and the build discarded."
  old_aside=1
  mv -T -- "$prefix" "$backup" || {
    old_aside=0
    die "could not move $prefix aside to $backup (see above); it is left as it is and the build discarded."
  }
elif [ -e "$prefix" ] || [ -L "$prefix" ]; then
  rmdir -- "$prefix" 2>/dev/null ||
    die "$prefix is no longer an empty directory; it is left as it is and the build discarded."
fi
if ! mv -T -- "$staged" "$prefix"; then
  [ "$replace" = 1 ] || die "could not move the build into $prefix (see above); the build is discarded."
  restore_old ||
    die "could not move the build into $prefix (see above), nor the earlier build back from $backup." \
        "The earlier build is kept there; the next configure moves it back, or move it back by hand:" \
        "  mv -T $backup $prefix"
  die "could not move the build into $prefix (see above); the earlier build is back in place and the new one discarded."
fi
old_aside=0
echo "build-win-codecs: installed $jpeg_src $jp2_src into $prefix"
if [ "$replace" = 1 ] && ! remove_own "$backup"; then
  echo "build-win-codecs: warning: the earlier build is left in $backup: it could not be removed entirely" >&2
fi
