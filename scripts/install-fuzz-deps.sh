#!/usr/bin/env bash
# Installs what the fuzz harnesses need beyond the build dependencies:
# Debian's clang and its runtime libraries (libFuzzer and the sanitizers).
set -euo pipefail
exec bash "$(dirname "$0")/install-deps.sh" clang libclang-rt-14-dev
