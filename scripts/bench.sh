#!/usr/bin/env bash
# Builds the benchmarks optimised and runs them (all of them, or those named).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup-deps.sh"
bash "$top/scripts/need-packages.sh" libbenchmark-dev libpixman-1-dev libopencv-imgproc-dev
build="$top/build-bench"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DDAUBRICK_TESTS=OFF -DDAUBRICK_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
for b in "$build"/bench/bench_*; do
  [ -x "$b" ] || continue
  if [ $# -eq 0 ] || printf '%s\n' "$@" | grep -qx "$(basename "$b")"; then
    "$b" --benchmark_counters_tabular=true
  fi
done
