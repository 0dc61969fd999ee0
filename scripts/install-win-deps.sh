#!/usr/bin/env bash
# Installs what building and testing the 32-bit Windows DLL needs on Debian 12:
# the mingw-w64 cross compiler (POSIX threads), its tools, nasm for the JPEG
# codec's SIMD code, dpkg-dev to unpack Debian source packages, and 32-bit
# Wine (which needs the i386 architecture). Kept apart from install-deps.sh so
# that the Linux build does not need any of it. Quiet, non-interactive and
# idempotent: nothing happens when everything is present.
set -euo pipefail
packages=(g++-mingw-w64-i686-posix mingw-w64-tools nasm dpkg-dev wine wine32:i386)
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386  # the next install updates the package index
fi
bash "$(dirname "$0")/apt-install-missing.sh" "${packages[@]}"
