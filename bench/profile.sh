#!/usr/bin/env bash
# vof-profile against bandprofile.out on the same ensemble, build and thread
# count: best wall time of RUNS runs and peak resident memory, at one thread
# and at every core, for --fixed (bandprofile.out's own bins) and for 40
# equal bins. Target: vof-profile at most 1.5x bandprofile.out's time.
#
#   bench/profile.sh BUILD_DIR [--rows N] [--runs R] [--shuffle] [--keep]
#
# The ensemble (vof-generate ensemble, N rows, default 10,000,000 as in
# `make bench`; 100,000,000 as in `make bench-scale` takes 5.2 GB of disk)
# is written under ${TMPDIR:-/tmp} and removed afterwards unless --keep.
set -euo pipefail

build=${1:?usage: bench/profile.sh BUILD_DIR [--rows N] [--runs R] [--shuffle] [--keep]}
shift
rows=10000000
runs=3
shuffle=
keep=
while [ $# -gt 0 ]; do
  case $1 in
    --rows) rows=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --shuffle) shuffle=--shuffle; shift ;;
    --keep) keep=1; shift ;;
    *) echo "bench/profile.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
bin=$(cd "$build/bin" && pwd)
for program in vof-generate bandprofile.out vof-profile; do
  [ -x "$bin/$program" ] || { echo "bench/profile.sh: no $bin/$program; make build first" >&2; exit 1; }
done

work=${TMPDIR:-/tmp}/vof-bench-profile-$rows$shuffle
mkdir -p "$work"
[ -n "$keep" ] || trap 'rm -rf "$work"' EXIT
if [ ! -s "$work/ensemble" ]; then
  "$bin/vof-generate" ensemble --rows "$rows" $shuffle --output "$work/ensemble" 2>/dev/null
fi

# best NAME THREADS COMMAND...: the best wall time and the largest peak RSS.
best() {
  local name=$1 threads=$2 wall rss best_wall="" top_rss=0
  shift 2
  for _ in $(seq "$runs"); do
    read -r wall rss < <(cd "$work" && VOF_THREADS=$threads /usr/bin/time -f "%e %M" \
      "$@" 2>&1 >/dev/null | tail -n 1)
    if [ -z "$best_wall" ] || awk -v a="$wall" -v b="$best_wall" 'BEGIN { exit !(a < b) }'; then
      best_wall=$wall
    fi
    [ "$rss" -gt "$top_rss" ] && top_rss=$rss
  done
  printf '%-28s %8s %10s %12s\n' "$name" "$threads" "$best_wall" "$((top_rss / 1024))"
  eval "time_${name//[^a-z0-9]/_}_$threads=$best_wall"
}

cores=$(nproc)
echo "vof-profile against bandprofile.out: $rows rows ($(du -h "$work/ensemble" | cut -f1))${shuffle:+, shuffled}," \
  "best of $runs; nproc $cores; load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-28s %8s %10s %12s\n' program threads "wall s" "peak MiB"
for threads in 1 "$cores"; do
  best bandprofile.out "$threads" "$bin/bandprofile.out" 0.01 0.2
  best "vof-profile --fixed" "$threads" "$bin/vof-profile" --fixed 0.01 0.2 -o profile.tsv
  best "vof-profile --edges" "$threads" "$bin/vof-profile" --edges -0.2:0.2:40 -o profile.tsv
done
for threads in 1 "$cores"; do
  base=$(eval echo "\$time_bandprofile_out_$threads")
  for kind in fixed edges; do
    t=$(eval echo "\$time_vof_profile___${kind}_$threads")
    awk -v t="$t" -v b="$base" -v k="$kind" -v n="$threads" 'BEGIN {
      r = t / b; printf "  vof-profile --%s / bandprofile.out at %d threads: %.2fx (target <= 1.5x): %s\n",
        k, n, r, (r <= 1.5 ? "MET" : "NOT MET") }'
  done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
