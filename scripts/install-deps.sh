#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test korvexlib.
# Quiet, non-interactive and idempotent: packages already present are skipped.
# Packages named as arguments are installed as well.
set -euo pipefail
packages=(g++ cmake make pkg-config libjpeg62-turbo-dev libopenjp2-7-dev libgtest-dev libbenchmark-dev "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
