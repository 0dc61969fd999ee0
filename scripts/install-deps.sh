#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test korvexlib.
# Quiet, non-interactive and idempotent: packages already present are skipped.
# Packages named as arguments are installed as well.
set -euo pipefail
packages=(g++ cmake make pkg-config libjpeg62-turbo-dev libopenjp2-7-dev libgtest-dev libbenchmark-dev "$@")
bash "$(dirname "$0")/apt-install-missing.sh" "${packages[@]}"
