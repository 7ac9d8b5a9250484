#!/usr/bin/env bash
# `make bench-distance`: vof-distance against gapfinder.out on the 10M-row
# field of `make bench` (the same file, the same build), on one thread and on
# every core, and voftools.distance against scipy's cKDTree route on the same
# arrays in memory (the tree of the interface rows, then query(workers=-1) of
# every row). Prints the fastest of BENCH_RUNS runs (default 3; cKDTree
# BENCH_CKDTREE_RUNS, default 1), peak resident memory, the ratios against
# the targets, nproc and the load (uptime) before and after.
#
#   bench/distance.sh [BUILD_DIR] [--small]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=build
small=0
for arg in "$@"; do
  case $arg in
    --small) small=1 ;;
    -*) echo "usage: bench/distance.sh [BUILD_DIR] [--small]" >&2; exit 2 ;;
    *) build=$arg ;;
  esac
done
case $build in /*) ;; *) build=$root/$build ;; esac
bin=$build/bin
work=$build/bench/distance
runs=${BENCH_RUNS:-3}
ckdtree_runs=${BENCH_CKDTREE_RUNS:-1}
cores=$(nproc)
for program in vof-generate gapfinder.out vof-distance; do
  [ -x "$bin/$program" ] || { echo "bench: $bin/$program is missing; build first" >&2; exit 1; }
done
if [ "$small" = 1 ]; then grid=100x100x100; else grid=216x215x215; fi
mkdir -p "$work"
data=$work/field-$grid
[ -f "$data" ] || "$bin/vof-generate" field --grid "$grid" --output "$data" 2>/dev/null
read -r z_spacing max_distance _ < <("$bin/vof-generate" field --grid "$grid" --output /dev/null \
  --print-arguments 2>/dev/null)
echo "load before: $(uptime)"
echo "nproc: $cores; field $grid ($(wc -l <"$data") rows); MAX_DISTANCE $max_distance"

# Fastest wall time and its peak RSS (KiB) of $runs runs: NAME THREADS PROGRAM ARG...
measure() {
  local name=$1 threads=$2 best= rss= line wall kib
  shift 2
  local dir=$work/$name-$threads
  rm -rf "$dir"
  mkdir -p "$dir"
  ln -s "$data" "$dir/input"
  for _ in $(seq "$runs"); do
    line=$(cd "$dir" && VOF_THREADS=$threads /usr/bin/time -f "%e %M" "$@" 2>&1 >/dev/null | tail -n 1)
    read -r wall kib <<<"$line"
    if [ -z "$best" ] || awk -v a="$wall" -v b="$best" 'BEGIN { exit !(a < b) }'; then
      best=$wall rss=$kib
    fi
  done
  echo "$best $rss"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
verdict() { awk -v r="$1" -v t="$2" 'BEGIN { print (r <= t ? "met" : "NOT MET") }'; }

for threads in 1 "$cores"; do
  read -r g_wall g_rss < <(measure gapfinder "$threads" "$bin/gapfinder.out" "$z_spacing" "$max_distance" 0)
  read -r d_wall d_rss < <(measure distance "$threads" "$bin/vof-distance" "$max_distance")
  t=$(ratio "$d_wall" "$g_wall")
  m=$(ratio "$d_rss" "$g_rss")
  printf '%2s thr: gapfinder.out %6.2f s %7d KiB   vof-distance %6.2f s %7d KiB   time %sx (target <= 1.5x: %s)   memory %sx (target <= 1x: %s)\n' \
    "$threads" "$g_wall" "$g_rss" "$d_wall" "$d_rss" "$t" "$(verdict "$t" 1.5)" "$m" "$(verdict "$m" 1)"
done

if [ -d "$build/python" ]; then
  PYTHONPATH=$build/python /usr/bin/python3 - "$data" "$max_distance" "$runs" "$ckdtree_runs" <<'PY'
import sys, time
import numpy as np
import voftools
from scipy.spatial import cKDTree
path, max_distance, runs, ckdtree_runs = sys.argv[1], float(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
table = voftools.read_table(path, 9)
phase = table[:, 7]
interface = (phase != -1) & (phase != 1) & ~np.isnan(phase)

def fastest(work, n):
    best = None
    for _ in range(n):
        start = time.perf_counter()
        out = work()
        took = time.perf_counter() - start
        best = took if best is None or took < best else best
    return best, out

ours, r = fastest(lambda: voftools.distance(table, max_distance), runs)
def ckdtree():
    tree = cKDTree(table[interface, :3])
    return tree.query(table[:, :3], workers=-1)[0]
theirs, d = fastest(ckdtree, ckdtree_runs)
same = np.allclose(np.abs(r.distance[np.isfinite(r.distance)]), d[np.isfinite(r.distance)], rtol=1e-12, atol=0)
print("voftools.distance %.2f s, cKDTree build + query(workers=-1) %.2f s: %.1fx faster (target >= 5x: %s); distances agree: %s"
      % (ours, theirs, theirs / ours, "met" if theirs / ours >= 5 else "NOT MET", same))
PY
fi
echo "load after: $(uptime)"
