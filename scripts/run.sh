#!/usr/bin/env bash
# Sets up everything, builds Daubrick optimised and starts it. With
# --virtual-display first it starts on a virtual X display of its own (for a
# machine without a desktop); every other argument goes to the program.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

virtual=0
if [ "${1:-}" = "--virtual-display" ]; then
  virtual=1
  shift
fi

bash "$top/scripts/setup-deps.sh"

if [ "$virtual" = 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display to open Daubrick on (DISPLAY and WAYLAND_DISPLAY are unset); run it in a desktop session or as: bash scripts/run.sh --virtual-display" >&2
  exit 1
fi

build="$top/build-release"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DDAUBRICK_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target daubrick

if [ "$virtual" = 1 ]; then
  # A screen large enough for the window; the desktop's settings, if any, do
  # not reach the virtual display.
  exec env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM xvfb-run -a -s "-screen 0 1600x1000x24" "$build/app/daubrick" "$@"
fi
exec "$build/app/daubrick" "$@"
