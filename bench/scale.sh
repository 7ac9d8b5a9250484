#!/usr/bin/env bash
# `make bench-scale`: the programs at a hundred million rows against ten
# million. Generates its data with vof-generate, then
#   - gapfinder.out on a 10M-row and a 100M-row field (about 7.3 GB of text),
#     each with the arguments the generator gives for it: whole-run time
#     (target: at most 12x for 10x the rows, n log n) and peak resident
#     memory per row of the rows the program counted (target: no more at
#     100M than at 10M);
#   - bandprofile.out on a 100M-row ensemble in a regular file: peak resident
#     memory (target: at most 256 MB) and time per row against the in-memory
#     path (target: at most 1.5x). A file of 1 GiB or more is read twice;
#     the 10M-row ensemble (about 0.5 GB) is held in memory, as it is when
#     given through a FIFO, which is measured beside it;
# and prints the figures with the machine's cores and memory, a verdict
# per target with the unrounded ratio, and gapfinder.out's stage times.
#
#   bench/scale.sh [BUILD_DIR] [--keep] [--force]
#
# Needs about 10 GB of free memory and 11 GB of disk under BENCH_SCALE_DIR
# (default /tmp/vof-bench-scale); refuses to start with less unless --force.
# Only one run at a time (a lock under /tmp). The data is removed at the end
# unless --keep; a kept data set is reused by the next run.
# BENCH_SCALE_SMALL_ROWS and BENCH_SCALE_LARGE_ROWS change the two sizes
# (to try the script on small data). Each run at the small size is
# taken BENCH_SCALE_RUNS times (default 3), each at the large size twice; the
# fastest counts. The report is also written to BUILD_DIR/bench-scale.txt.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=build
keep=0
force=0
for arg in "$@"; do
  case $arg in
    --keep) keep=1 ;;
    --force) force=1 ;;
    -*) echo "usage: bench/scale.sh [BUILD_DIR] [--keep] [--force]" >&2; exit 2 ;;
    *) build=$arg ;;
  esac
done
case $build in /*) ;; *) build=$root/$build ;; esac
bin=$build/bin
work=${BENCH_SCALE_DIR:-/tmp/vof-bench-scale}
runs=${BENCH_SCALE_RUNS:-3}
large_runs=2
small_rows=${BENCH_SCALE_SMALL_ROWS:-10000000}
large_rows=${BENCH_SCALE_LARGE_ROWS:-100000000}
need_memory_gib=10
need_disk_gib=11

say() { echo "bench-scale: $*" >&2; }
die() { say "$*"; exit 1; }

for program in vof-generate vof-measure gapfinder.out bandprofile.out; do
  [ -x "$bin/$program" ] || die "$bin/$program is missing; build first"
done

exec 9>/tmp/vof-bench-scale.lock
flock -n 9 || die "another bench-scale run holds /tmp/vof-bench-scale.lock; one at a time"

mkdir -p "$work/data" "$work/runs"
available_gib=$(awk '/^MemAvailable:/ { printf "%d", $2 / 1048576 }' /proc/meminfo)
disk_gib=$(df -Pk "$work" | awk 'NR == 2 { printf "%d", $4 / 1048576 }')
if [ "$available_gib" -lt "$need_memory_gib" ] || [ "$disk_gib" -lt "$need_disk_gib" ]; then
  msg="needs ${need_memory_gib} GiB of available memory and ${need_disk_gib} GiB of disk in $work;"
  msg+=" there are ${available_gib} GiB and ${disk_gib} GiB"
  if [ "$force" = 1 ]; then say "$msg (going on: --force)"; else die "$msg (--force to try anyway)"; fi
fi

cleanup() {
  rm -rf "$work/runs"
  if [ "$keep" = 1 ]; then
    say "data kept in $work/data"
  else
    rm -rf "$work/data"
    rmdir "$work" 2>/dev/null || true
  fi
}
trap cleanup EXIT

# Generates a data file once per request and generator (as bench/run.sh).
generate() {
  local file=$1 stamp
  shift
  stamp="$* $(cksum <"$bin/vof-generate")"
  if [ -f "$work/data/$file" ] && [ "$(cat "$work/data/$file.stamp" 2>/dev/null)" = "$stamp" ]; then
    return
  fi
  say "generating $file ($*) ..."
  rm -f "$work/data/$file.stamp"
  "$bin/vof-generate" "$@" --output "$work/data/$file" 2>/dev/null
  # On the disk before a run, so that no run shares the machine with the
  # writing back of its own input.
  sync "$work/data/$file"
  echo "$stamp" >"$work/data/$file.stamp"
}

faster() { [ -z "$2" ] || awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }

# measure NAME RUNS INPUT_NAME DATA PROGRAM [ARG...]: the fastest of RUNS
# runs (and the largest peak memory of them), each in a fresh directory whose input name links to DATA (a FIFO
# fed by cat when DATA is fifo:FILE); sets wall, rss_kib.
measure() {
  local name=$1 count=$2 input_name=$3 data=$4 dir line w r status run feeder
  shift 4
  wall= rss_kib=
  for run in $(seq "$count"); do
    dir=$work/runs/$name
    rm -rf "$dir"
    mkdir -p "$dir"
    feeder=
    case $data in
      fifo:*)
        mkfifo "$dir/$input_name"
        cat "$work/data/${data#fifo:}" >"$dir/$input_name" &
        feeder=$!
        ;;
      *) ln -s "$work/data/$data" "$dir/$input_name" ;;
    esac
    line=$(VOF_STAGE_TIMES=1 "$bin/vof-measure" -C "$dir" -o "$dir/stdout" -e "$dir/stderr" -- "$@")
    [ -z "$feeder" ] || wait "$feeder" || true
    read -r _ w _ r _ status <<<"$line"
    if [ "$status" != 0 ]; then
      sed 's/^/  /' "$dir/stderr" >&2
      die "$name: $* ended with status $status"
    fi
    say "$name run $run: $w s, $r KiB"
    if faster "$w" "$wall"; then
      wall=$w
      awk -v name="$name" '$1 == "stage" { print name "\t" $2 "\t" $3 }' "$dir/stderr" \
        >"$work/runs/$name.stages"
    fi
    # Memory is judged by the largest peak of the runs, not the fastest run's.
    if [ -z "$rss_kib" ] || [ "$r" -gt "$rss_kib" ]; then rss_kib=$r; fi
  done
  printf '%s\t%s\t%s\n' "$name" "$wall" "$rss_kib" >>"$work/runs/results.tsv"
}

: >"$work/runs/results.tsv"
: >"$work/runs/rows.tsv"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
# The arguments the generator gives for a field of ROWS rows: its own z spacing
# (the larger grid has finer layers), the distance bound and bandprofile's two.
field_arguments() {
  "$bin/vof-generate" field --rows "$1" --output /dev/null --print-arguments 2>/dev/null
}
read -r _ _ half_width distance_scale < <(field_arguments "$small_rows")

# gapfinder_field NAME RUNS ROWS: generates the field and measures gapfinder.out
# on it with its own arguments; the rows are those the program counted.
gapfinder_field() {
  local name=$1 count=$2 rows=$3 z_spacing max_distance
  read -r z_spacing max_distance _ < <(field_arguments "$rows")
  generate "field-$name" field --rows "$rows"
  measure "gapfinder-$name" "$count" input "field-$name" "$bin/gapfinder.out" "$z_spacing" \
    "$max_distance" 0
  printf 'gapfinder-%s\t%s\n' "$name" \
    "$(awk '/^Number of All Vectors:/ { print $5 }' "$work/runs/gapfinder-$name/stdout")" \
    >>"$work/runs/rows.tsv"
  [ "$keep" = 1 ] || rm -f "$work/data/field-$name"*
}
gapfinder_field small "$runs" "$small_rows"
gapfinder_field large "$large_runs" "$large_rows"

generate ensemble-small ensemble --rows "$small_rows"
measure bandprofile-small-fifo "$runs" ensemble fifo:ensemble-small "$bin/bandprofile.out" "$half_width" \
  "$distance_scale"
measure bandprofile-small-file "$runs" ensemble ensemble-small "$bin/bandprofile.out" "$half_width" \
  "$distance_scale"
generate ensemble-large ensemble --rows "$large_rows"
measure bandprofile-large-file "$large_runs" ensemble ensemble-large "$bin/bandprofile.out" \
  "$half_width" "$distance_scale"

memory=$(free -g | awk '/^Mem:/ { print $2 " GiB total, " $7 " GiB available" }')
{
  echo "Scale benchmark of $(git -C "$root" describe --always --dirty 2>/dev/null || echo "this tree")" \
    "on $(uname -n): $(nproc) cores (nproc), memory $memory (free -g);" \
    "fastest of $runs runs at $small_rows rows, of $large_runs at $large_rows;" \
    "load average $load_before at the start, $(cut -d' ' -f1-3 /proc/loadavg) at the end"
  awk -F'\t' -v small="$small_rows" -v large="$large_rows" '
    FNR == NR { counted[$1] = $2; next }
    { wall[$1] = $2; rss[$1] = $3 }
    function verdict(name, ratio, limit, unit) {
      printf "  %-64s %.17g %s %g%s: %s\n", name, ratio, "(limit", limit, unit ")",
        (ratio <= limit ? "MET" : "NOT MET")
    }
    END {
      printf "%-24s %10s %10s %12s %14s %16s\n", "run", "rows", "wall s", "peak RSS MiB", "ns per row", "RSS bytes/row"
      n = split("gapfinder-small gapfinder-large bandprofile-small-fifo bandprofile-small-file bandprofile-large-file", names, " ")
      for (i = 1; i <= n; i++) {
        k = names[i]; rows = (k in counted) ? counted[k] : (k ~ /large/) ? large : small
        rows_of[k] = rows
        printf "%-24s %10d %10.3f %12.1f %14.2f %16.2f\n", k, rows, wall[k], rss[k] / 1024, wall[k] / rows * 1e9, rss[k] * 1024 / rows
      }
      print "Targets:"
      g = rows_of["gapfinder-large"] / rows_of["gapfinder-small"]
      verdict(sprintf("gapfinder.out time large / small (%.4fx the rows)", g), wall["gapfinder-large"] / wall["gapfinder-small"], 12, "")
      verdict("gapfinder.out peak RSS per row large / small", (rss["gapfinder-large"] / rows_of["gapfinder-large"]) / (rss["gapfinder-small"] / rows_of["gapfinder-small"]), 1, "")
      verdict("bandprofile.out large file: peak RSS in MiB", rss["bandprofile-large-file"] / 1024, 256, " MiB")
      verdict("bandprofile.out large file time/row / small file (in memory) time/row",
        (wall["bandprofile-large-file"] / large) / (wall["bandprofile-small-file"] / small), 1.5, "")
      printf "  %-64s %.17g\n", "(beside it) large file time/row / small FIFO time/row",
        (wall["bandprofile-large-file"] / large) / (wall["bandprofile-small-fifo"] / small)
    }' "$work/runs/rows.tsv" "$work/runs/results.tsv"
  echo "gapfinder.out stages of the fastest runs (VOF_STAGE_TIMES=1), s, and their ratio:"
  awk -F'\t' '
    FNR == NR { small[$2] = $3; order[++n] = $2; next }
    { large[$2] = $3 }
    END {
      for (i = 1; i <= n; i++) {
        k = order[i]
        printf "  %-14s %10.3f %10.3f %8.2fx\n", k, small[k], large[k], (small[k] > 0 ? large[k] / small[k] : 0)
      }
    }' "$work/runs/gapfinder-small.stages" "$work/runs/gapfinder-large.stages"
} | tee "$build/bench-scale.txt"
