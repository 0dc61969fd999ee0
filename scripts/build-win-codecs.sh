#!/usr/bin/env bash
# Cross-builds the JPEG and JPEG 2000 codecs for the 32-bit Windows module as
# static libraries, from Debian's own source packages of exactly the versions
# that the Linux build links (Debian's patches included), into PREFIX.
# A prefix that already holds a finished build is reused as it is.
#
# Usage: build-win-codecs.sh PREFIX TOOLCHAIN_FILE
#
# apt-get source needs deb-src entries. They are derived at run time from the
# machine's own apt sources (same archives, same Signed-By keyrings, type
# changed to deb-src) into a private apt directory beside PREFIX, with its own
# lists and cache: the machine's apt configuration is not touched.
set -euo pipefail

prefix=$1
toolchain=$2
stamp="$prefix/.codecs-complete"
if [ -f "$stamp" ]; then
  echo "build-win-codecs: reusing $prefix"
  exit 0
fi

work="$prefix.work"
rm -rf "$work" "$prefix"
mkdir -p "$work/apt/sources.list.d" "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/src"

# ---- private apt configuration --------------------------------------------------
: > "$work/apt/sources.list"
if [ -f /etc/apt/sources.list ]; then
  sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list >> "$work/apt/sources.list"
fi
for f in /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] || continue
  sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >> "$work/apt/sources.list"
done
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  # Each stanza keeps its URIs, suites, components and Signed-By; only the
  # type becomes deb-src.
  sed -E 's/^Types:.*/Types: deb-src/I' "$f" > "$work/apt/sources.list.d/$(basename "$f")"
done
# The download sandbox user must be able to write the private lists and cache.
chmod -R a+rX "$work/apt"
if id _apt >/dev/null 2>&1; then chown -R _apt "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/src"; fi

apt_opts=(
  -o "Dir::Etc::SourceList=$work/apt/sources.list"
  -o "Dir::Etc::SourceParts=$work/apt/sources.list.d"
  -o "Dir::State::Lists=$work/apt/lists"
  -o "Dir::Cache=$work/apt/cache"
)
apt-get "${apt_opts[@]}" -qq update

# ---- the versions the Linux build uses -------------------------------------------
source_of() {
  dpkg-query -W -f='${source:Package}=${source:Version}' "$1"
}
jpeg_src=$(source_of libjpeg62-turbo-dev)
jp2_src=$(source_of libopenjp2-7-dev)
echo "build-win-codecs: $jpeg_src $jp2_src"
(cd "$work/src" && apt-get "${apt_opts[@]}" -qq source "$jpeg_src" "$jp2_src" >/dev/null)

jpeg_dir=$(find "$work/src" -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -n 1)
jp2_dir=$(find "$work/src" -maxdepth 1 -type d -name 'openjpeg2-*' | head -n 1)
[ -n "$jpeg_dir" ] && [ -n "$jp2_dir" ] || { echo "build-win-codecs: source unpack failed" >&2; exit 1; }

common=(
  -DCMAKE_TOOLCHAIN_FILE="$toolchain"
  -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_INSTALL_PREFIX="$prefix"
)
jobs=${KORVEX_CODEC_JOBS:-4}

# libjpeg-turbo with its SIMD code: its plain-C inverse DCT wraps extreme
# coefficients where the SIMD code (the one the Linux library runs) clamps.
cmake -S "$jpeg_dir" -B "$work/build-jpeg" "${common[@]}" \
  -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=ON -DREQUIRE_SIMD=ON \
  -DWITH_TURBOJPEG=OFF -DWITH_JPEG8=OFF -DWITH_JPEG7=OFF >"$work/jpeg-configure.log" 2>&1
cmake --build "$work/build-jpeg" -j "$jobs" >"$work/jpeg-build.log"
cmake --install "$work/build-jpeg" >/dev/null

cmake -S "$jp2_dir" -B "$work/build-jp2" "${common[@]}" \
  -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON -DBUILD_CODEC=OFF -DBUILD_TESTING=OFF \
  -DBUILD_DOC=OFF >"$work/jp2-configure.log" 2>&1
cmake --build "$work/build-jp2" -j "$jobs" >"$work/jp2-build.log"
cmake --install "$work/build-jp2" >/dev/null

printf '%s\n%s\n' "$jpeg_src" "$jp2_src" > "$stamp"
rm -rf "$work"
echo "build-win-codecs: installed into $prefix"
