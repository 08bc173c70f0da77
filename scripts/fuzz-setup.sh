#!/usr/bin/env bash
# Installs what the libFuzzer harnesses (fuzz/, see README.md) need on top of
# the ordinary build: clang and its sanitizer and fuzzer runtimes.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup-deps.sh"
bash "$top/scripts/need-packages.sh" clang libclang-rt-14-dev
