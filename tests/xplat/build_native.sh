#!/usr/bin/env bash
# Builds the Linux shared library and the comparison program with the release
# preset (configuring it first when its build tree is missing), so that the
# Windows build can compare its results with them.
# Usage: build_native.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$1
build=$2
# The cross build's environment must not leak into the native one.
unset CC CXX CFLAGS CXXFLAGS LDFLAGS PKG_CONFIG_LIBDIR PKG_CONFIG_PATH
if [ ! -f "$build/CMakeCache.txt" ]; then
  (cd "$src" && cmake --preset release >/dev/null)
fi
cmake --build "$build" --target korvexlib korvex_xplat -j "${KORVEX_NATIVE_JOBS:-4}" >/dev/null
