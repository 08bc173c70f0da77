#!/usr/bin/env bash
# Compares one benchmark's rows between the working tree and older revisions:
#
#   bash scripts/bench-compare.sh [--bench bench_imageio] [--rounds 5] [--filter REGEX]
#       [--min-time SECONDS] [--cores 0,1] [--jobs 4] [--bound 1.05]
#       [--measure real_time|COUNTER] [REVISION ...]
#
# Each revision is checked out in a git worktree of its own under
# build-compare/ (ignored by git) and built optimised, as scripts/bench.sh
# builds, with the working tree's benchmark sources copied over its own, so
# that every build times the same rows on its own program; the working tree
# is always built too, as "work". Then the rows run interleaved, so that a
# change in the machine's load falls on every build alike: in each round,
# each row in turn runs once in each build, one process a row, the builds'
# order turned by one each round, so that whatever favours the first or the
# last to run falls on each build in turn. The files the rows open are
# written once a run, into build-compare/files, and shared by every process
# (DAUBRICK_BENCH_FILES). The table gives each row's median over the rounds
# for each build with its spread (half the range between the fastest and
# the slowest round, against the median), and, for each revision named, the
# working tree's ratio of medians, the ratio of each round's pair (the same
# row in the same round), and how many of those pairs exceed the bound;
# last, the load average before and after the runs. Every round's value is
# kept in build-compare/rounds-<time>.tsv.
#
# --measure names what is compared: the real time an iteration takes (the
# default), or one of the rows' counters, such as tree_cpu_ms, the CPU an
# iteration costs the benchmark and every process under it, or
# faults_per_iter. For tree_cpu_ms each process runs in a cpuacct control
# group of its own where one can be made, so that the count holds every
# decoder, whoever reaps it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

bench=bench_imageio
rounds=5
filter=.
min_time=0.5
cores=
jobs=4
bound=1.05
measure=real_time
revisions=()
while [ $# -gt 0 ]; do
  case "$1" in
    --bench) bench=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --filter) filter=$2; shift 2 ;;
    --min-time) min_time=$2; shift 2 ;;
    --cores) cores=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --bound) bound=$2; shift 2 ;;
    --measure) measure=$2; shift 2 ;;
    -h|--help) sed -n '2,33p' "$0"; exit 0 ;;
    -*) echo "unknown option: $1" >&2; exit 2 ;;
    *) revisions+=("$1"); shift ;;
  esac
done
if ! [[ "$rounds" =~ ^[1-9][0-9]*$ ]]; then
  echo "--rounds wants a whole number of at least 1" >&2
  exit 2
fi
if ! [[ "$measure" =~ ^[a-z_]+$ ]]; then
  echo "--measure wants real_time or a counter's name, such as tree_cpu_ms" >&2
  exit 2
fi
if ! [[ "$bound" =~ ^[0-9]+(\.[0-9]+)?$ ]]; then
  echo "--bound wants a ratio such as 1.05" >&2
  exit 2
fi

bash "$top/scripts/setup-deps.sh"
bash "$top/scripts/need-packages.sh" libbenchmark-dev libpixman-1-dev libopencv-imgproc-dev

compare="$top/build-compare"
mkdir -p "$compare"
configure=(-DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" -DDAUBRICK_TESTS=OFF -DDAUBRICK_BENCH=ON)

# The benchmark's own sources, as the working tree has them: the program,
# the headers of bench/ and of tests/common/ it may include, and the build
# rules of bench/.
copy_bench_sources() {
  local into=$1
  mkdir -p "$into/bench" "$into/tests/common"
  cp "$top/bench/$bench.cpp" "$top/bench/CMakeLists.txt" "$top"/bench/*.h "$into/bench/"
  cp "$top"/tests/common/*.h "$into/tests/common/"
}

# Builds the benchmark from a source tree into a build folder; the build's
# output goes to a log beside it.
build_bench() {
  local name=$1 source=$2 build=$3
  echo "building $name ..." >&2
  if ! { cmake -S "$source" -B "$build" "${configure[@]}" && cmake --build "$build" -j "$jobs" --target "$bench"; } \
      >"$build.log" 2>&1; then
    echo "the build of $name failed; see $build.log" >&2
    tail -n 20 "$build.log" >&2
    exit 1
  fi
}

names=(work)
programs=("$compare/work/bench/$bench")
build_bench work "$top" "$compare/work"
for rev in "${revisions[@]}"; do
  commit=$(git -C "$top" rev-parse --verify --quiet "$rev^{commit}") || { echo "no such revision: $rev" >&2; exit 2; }
  tree="$compare/$rev"
  if [ ! -e "$tree/.git" ]; then
    git -C "$top" worktree add --detach "$tree" "$commit" >/dev/null
  fi
  if [ "$(git -C "$tree" rev-parse HEAD)" != "$commit" ]; then
    echo "$tree is not at $rev; remove it (git worktree remove --force $tree) and run again" >&2
    exit 1
  fi
  copy_bench_sources "$tree"
  build_bench "$rev" "$tree" "$tree/build-bench"
  names+=("$rev")
  programs+=("$tree/build-bench/bench/$bench")
done

# The files the rows open, written by the first process that needs each.
export DAUBRICK_BENCH_FILES="$compare/files"
rm -rf "$DAUBRICK_BENCH_FILES"
mkdir -p "$DAUBRICK_BENCH_FILES"

pin=()
if [ -n "$cores" ]; then
  pin=(taskset -c "$cores")
fi

# A control group that counts the CPU of every process run in it, made
# afresh for each run (see in_group); none where this machine lets us make
# none, and the benchmark then counts what it finds under it in /proc.
group_root=
group_file=
if [ "$measure" = tree_cpu_ms ]; then
  if [ -w /sys/fs/cgroup/cpuacct ] && [ -e /sys/fs/cgroup/cpuacct/cpuacct.usage ]; then
    group_root=/sys/fs/cgroup/cpuacct
    group_file=cpuacct.usage
  elif [ -e /sys/fs/cgroup/cgroup.controllers ] && [ -w /sys/fs/cgroup ]; then
    group_root=/sys/fs/cgroup
    group_file=cpu.stat
  else
    echo "no control group can be made here: the tree's CPU is counted from /proc" >&2
  fi
fi
group=
# Runs a command in a group of its own, removed once it has ended.
in_group() {
  if [ -z "$group_root" ]; then
    "$@"
    return
  fi
  group="$group_root/daubrick-bench-$$-$RANDOM"
  mkdir "$group"
  local status=0
  DAUBRICK_BENCH_CPU_GROUP="$group/$group_file" \
    sh -c 'echo $$ >"$0/cgroup.procs" && exec "$@"' "$group" "$@" || status=$?
  # Whatever the run left (a decoder's launcher ends with it) is gone
  # before the group is.
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    rmdir "$group" 2>/dev/null && break
    sleep 0.1
  done
  group=
  return $status
}

# The rows, as the working tree's program names them; every build has the
# same ones, as they all run the same source.
mapfile -t rows < <("${programs[0]}" --benchmark_list_tests=true --benchmark_filter="$filter")
if [ ${#rows[@]} -eq 0 ]; then
  echo "no row of $bench matches $filter" >&2
  exit 1
fi

results="$compare/rounds-$(date +%Y%m%d-%H%M%S).tsv"
: >"$results"
errors=$(mktemp)
trap 'rm -f "$errors"; rm -rf "$DAUBRICK_BENCH_FILES"; [ -z "$group" ] || rmdir "$group" 2>/dev/null || true' EXIT
load_start=$(cut -d' ' -f1-3 /proc/loadavg)
for round in $(seq 1 "$rounds"); do
  for row in "${rows[@]}"; do
    exact="^$(printf '%s' "$row" | sed 's/[][\.*^$+?(){}|]/\\&/g')\$"
    for k in "${!programs[@]}"; do
      i=$(( (k + round - 1) % ${#programs[@]} ))
      echo "round $round/$rounds: $row (${names[$i]})" >&2
      # A row that fails or crashes is recorded as failed and the runs go on.
      json=$(in_group "${pin[@]}" "${programs[$i]}" --benchmark_filter="$exact" --benchmark_min_time="$min_time" \
        --benchmark_format=json 2>"$errors") || true
      printf '%s' "$json" | python3 -c '
import json, sys
name, row, measure = sys.argv[1], sys.argv[2], sys.argv[4]
scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
try:
    runs = json.load(sys.stdin).get("benchmarks", [])
except ValueError:
    runs = []
runs = [r for r in runs if r.get("name") == row and r.get("run_type", "iteration") == "iteration"]
if not runs or runs[0].get("error_occurred") or (measure != "real_time" and measure not in runs[0]):
    print("%s\t%s\tfailed\t%s" % (row, name, sys.argv[3]))
    if runs:
        print("  %s: %s" % (name, runs[0].get("error_message", "no counter " + measure)), file=sys.stderr)
else:
    r = runs[0]
    value = r["real_time"] * scale[r.get("time_unit", "ns")] if measure == "real_time" else float(r[measure])
    print("%s\t%s\t%.3f\t%s" % (row, name, value, sys.argv[3]))
' "${names[$i]}" "$row" "$round" "$measure" >>"$results"
      if tail -n 1 "$results" | grep -q $'\tfailed\t'; then
        grep -v XDG_RUNTIME_DIR "$errors" | tail -n 3 >&2 || true
      fi
    done
  done
done
load_end=$(cut -d' ' -f1-3 /proc/loadavg)

echo
if [ "$measure" = real_time ]; then
  what="the real time an iteration takes, in ms"
else
  what="$measure, the counter of an iteration${group_root:+ (CPU counted by a control group a run)}"
fi
echo "$bench: the median over $rounds rounds of $what, with its spread${cores:+, on cores $cores}"
python3 - "$results" "$bound" "${names[@]}" <<'EOF'
import statistics, sys
path, bound, names = sys.argv[1], float(sys.argv[2]), sys.argv[3:]
# (row, build) -> {round: ms or None}
times, rows = {}, []
for line in open(path):
    row, name, value, rnd = line.rstrip("\n").split("\t")
    if row not in rows:
        rows.append(row)
    times.setdefault((row, name), {})[int(rnd)] = None if value == "failed" else float(value)

# The median, and its text with the spread: half the range of the rounds,
# against the median.
def median(values):
    done = [v for v in values if v is not None]
    if not done:
        return None, "failed"
    m = statistics.median(done)
    spread = (max(done) - min(done)) / 2 / m * 100 if m else 0
    text = f"{m:.1f} ±{spread:.0f}%"
    if len(done) < len(values):
        text += f" ({len(values) - len(done)} failed)"
    return m, text

def table(header, body):
    widths = [max(len(r[i]) for r in [header] + body) for i in range(len(header))]
    for r in [header] + body:
        print("  ".join(c.ljust(widths[0]) if i == 0 else c.rjust(widths[i]) for i, c in enumerate(r)))

revisions = names[1:]
header = ["row"] + names + [f"work/{r}" for r in revisions] + [f"rounds over {bound:g} x {r}" for r in revisions]
body = []
pairs = {}
for row in rows:
    medians = {n: median(list(times.get((row, n), {}).values())) for n in names}
    cells = [row] + [medians[n][1] for n in names]
    work = medians["work"][0]
    over = []
    for r in revisions:
        base = medians[r][0]
        cells.append(f"{work / base:.2f}" if work is not None and base else "-")
        ours, theirs = times.get((row, "work"), {}), times.get((row, r), {})
        ratios = {k: ours[k] / theirs[k] for k in ours if ours[k] is not None and theirs.get(k)}
        pairs[(row, r)] = ratios
        over.append(f"{sum(1 for q in ratios.values() if q > bound)} of {len(ratios)}")
    body.append(cells + over)
table(header, body)

print()
print("every round (in the order the rounds ran)")
rounds = sorted({k for v in times.values() for k in v})
body = []
for row in rows:
    for n in names:
        values = times.get((row, n), {})
        body.append([row, n] + [("failed" if values.get(k) is None else f"{values[k]:.1f}") if k in values else "-"
                                for k in rounds])
table(["row", "build"] + [str(k) for k in rounds], body)
if revisions:
    print()
    print("the working tree's value over each revision's, round by round")
    body = []
    for row in rows:
        for r in revisions:
            ratios = pairs[(row, r)]
            body.append([row, r] + [f"{ratios[k]:.2f}" if k in ratios else "-" for k in rounds])
    table(["row", "revision"] + [str(k) for k in rounds], body)
EOF
echo "load average (1, 5, 15 min): $load_start at the start, $load_end at the end"
