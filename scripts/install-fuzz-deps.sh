#!/usr/bin/env bash
# Installs what the fuzz harnesses need beyond scripts/install-deps.sh:
# Debian's clang and its runtime libraries (libFuzzer and the sanitizers).
# Quiet, non-interactive and idempotent: packages already present are skipped.
set -euo pipefail
packages=(clang libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
