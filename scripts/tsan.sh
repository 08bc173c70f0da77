#!/usr/bin/env bash
# Builds the test suite with ThreadSanitizer into ./build-tsan, runs it
# headless and counts the reports. Any report fails the run. Then checks the
# suppressions themselves: every rule in scripts/tsan.supp names the planted
# races that test it (tests/tsan/planted_races.cpp), and every planted race
# must be reported; a rule that hides one fails the run. Extra arguments go to
# ctest for the suite (for example -R commandthread). JOBS sets the
# parallelism.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-$(nproc)}
supp="$top/scripts/tsan.supp"

build="$top/build-tsan"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDAUBRICK_TSAN=ON -DDAUBRICK_TESTS=ON >/dev/null
cmake --build "$build" -j "$jobs"

export QT_QPA_PLATFORM=offscreen
export QT_QUICK_BACKEND=software
export TSAN_OPTIONS="suppressions=$supp second_deadlock_stack=1"

log="$build/ctest.log"
set +e
ctest --test-dir "$build" --output-on-failure -j "$jobs" -LE tsan-planted "$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
set -e
reports=$(grep -c 'WARNING: ThreadSanitizer' "$log" || true)
echo "ThreadSanitizer reports: $reports"

# Each rule line is preceded by "# Planted race: <case> ...", naming cases
# that exist. A case that needs what this machine lacks (an X display) is
# not registered; the tests that need its rule are then left out too.
selfcheck=0
known=$(ctest --test-dir "$build" -N -L tsan-planted | sed -n 's|.*tsan-planted/||p')
cases=$("$build/tests/tsan_planted_races" 2>&1 | sed -n 's/.*cases://p' | tr ' ' '\n' || true)
unchecked=$(awk '
  /^# Planted race:/ { sub(/^# Planted race:/, ""); names = names " " $0; next }
  /^[a-z_]+:/ { if (names == "") print "  " $0; names = "" }' "$supp")
if [ -n "$unchecked" ]; then
  echo "Suppressions that name no planted race:"
  echo "$unchecked"
  selfcheck=1
fi
for name in $(sed -n 's/^# Planted race://p' "$supp" | tr ' ' '\n' | sort -u); do
  if ! grep -qx "$name" <<<"$cases"; then
    echo "scripts/tsan.supp names a planted race that does not exist: $name"
    selfcheck=1
  elif ! grep -qx "$name" <<<"$known"; then
    echo "Planted race not run here (see tests/CMakeLists.txt): $name"
  fi
done

# The planted races run with the suppressions (set by CTest); each passes only
# when its race is reported.
planted_log="$build/planted.log"
set +e
ctest --test-dir "$build" --output-on-failure -j "$jobs" -L tsan-planted >"$planted_log" 2>&1
planted=$?
set -e
if [ "$planted" -ne 0 ]; then
  echo "Planted races the suppressions hide (see $planted_log):"
  grep -E '\*\*\*|Failed|Timeout' "$planted_log" | grep 'tsan-planted/' || true
  selfcheck=1
else
  echo "Planted races reported: $(grep -c 'Test *#.*tsan-planted/.* Passed' "$planted_log")" \
    "of $(grep -c . <<<"$known")"
fi

if [ "$reports" -ne 0 ] || [ "$selfcheck" -ne 0 ]; then
  exit 1
fi
exit "$status"
