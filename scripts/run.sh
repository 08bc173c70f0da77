#!/usr/bin/env bash
# Sets up everything, builds Daubrick optimised and starts it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup-deps.sh"

build="$top/build-release"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DDAUBRICK_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

if [ -x "$build/app/daubrick" ]; then
  exec "$build/app/daubrick" "$@"
fi
echo "The engine libraries are built; the program's main window is not part of this build yet."
