#!/usr/bin/env bash
# Builds the test suite with ThreadSanitizer into ./build-tsan, runs it
# headless and counts the reports. Any report fails the run. Extra arguments
# go to ctest (for example -R commandthread). JOBS sets the parallelism.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-$(nproc)}

build="$top/build-tsan"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDAUBRICK_TSAN=ON -DDAUBRICK_TESTS=ON >/dev/null
cmake --build "$build" -j "$jobs"

export QT_QPA_PLATFORM=offscreen
export QT_QUICK_BACKEND=software
export TSAN_OPTIONS="suppressions=$top/scripts/tsan.supp second_deadlock_stack=1"

log="$build/ctest.log"
set +e
ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
set -e
reports=$(grep -c 'WARNING: ThreadSanitizer' "$log" || true)
echo "ThreadSanitizer reports: $reports"
if [ "$reports" -ne 0 ]; then
  exit 1
fi
exit "$status"
