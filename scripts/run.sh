#!/usr/bin/env bash
# Sets up everything, builds Daubrick optimised and starts it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup-deps.sh"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display to open Daubrick on (DISPLAY and WAYLAND_DISPLAY are unset); run it in a desktop session or as: xvfb-run -a -s \"-screen 0 1600x1000x24\" bash scripts/run.sh" >&2
  exit 1
fi

build="$top/build-release"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DDAUBRICK_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target daubrick

exec "$build/app/daubrick" "$@"
