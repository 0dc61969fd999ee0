#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test korvexlib.
# Quiet, non-interactive and idempotent: packages already present are skipped.
# Packages named as arguments are installed as well. qemu-user runs the
# processor matrix test (tests/cpu/) on emulated older processors; it is
# called by name, so its binfmt registration (qemu-user-binfmt) is not needed.
set -euo pipefail
packages=(g++ cmake make pkg-config libjpeg62-turbo-dev libopenjp2-7-dev libgtest-dev libbenchmark-dev qemu-user "$@")
bash "$(dirname "$0")/apt-install-missing.sh" "${packages[@]}"
