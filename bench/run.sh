#!/usr/bin/env bash
# `make bench`: generates the workloads with vof-generate, runs every program
# and its -plain twin side by side on them (the twin on one thread, the fast
# program on one thread and on all cores), and prints per-stage times, the
# whole-run wall time, the plain/fast ratios, peak resident memory, throughput
# and whether the outputs are byte-identical. keyorder is also measured
# against keyorder-baseline, the old keyed line sorter (a million 1008-byte
# records read with fscanf and fgets), and against `LC_ALL=C sort -g -k3,3`
# on the same lines. At the end the report checks the whole-run targets.
#
# The yardstick: when ../shared/literal (beside the project;
# BENCH_LITERAL_SOURCE names another place) exists, the literal build (a
# plain C translation of the defined steps) is built from there into
# BUILD_DIR/literal, never copied into the project, and run on the same
# files (best of two runs; on the large workloads its first two runs of the
# sequence below); every ratio is then also given against it, with the
# targets set against it. Without it the report says so at its
# top and gives no verdict on those targets. The run after other work: on
# the large workloads, the literal build and the fast program in turn
# (BENCH_AFTER_PAIRS pairs, default 3) at all cores and at two threads, then
# the fast program alone back to back as often; medians, with each run's
# system time and page faults. Where the program's median in turn is over
# 1.3x its median alone (BENCH_FLOOR=1: always; 0: never), its floor the
# same way: vof-fresh-pages, which reads the same file and takes as many
# fresh bytes as the program's peak, in the same way, and does nothing else.
#
#   bench/run.sh [BUILD_DIR] [--small]
#
# --small (or BENCH_SMALL=1) runs a tenth of the sizes, to try the harness.
# Each program runs BENCH_RUNS times (default 3; BENCH_SHORT_RUNS, default 7,
# when its runs take under 3 s) and the fastest run counts.
# Data and outputs go to BUILD_DIR/bench; the report is also kept there as
# report.txt. Exits non-zero when a run fails or outputs differ.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=build
small=${BENCH_SMALL:-0}
for arg in "$@"; do
  case $arg in
    --small) small=1 ;;
    -*) echo "usage: bench/run.sh [BUILD_DIR] [--small]" >&2; exit 2 ;;
    *) build=$arg ;;
  esac
done
case $build in /*) ;; *) build=$root/$build ;; esac
bin=$build/bin
work=$build/bench
cores=$(nproc)
runs=${BENCH_RUNS:-3}
# Runs under 3 s are taken more often: a run of keyorder waits for awk, whose
# time alone varies by half from one run to the next here.
short_runs=${BENCH_SHORT_RUNS:-7}

for program in vof-generate vof-measure vof-fresh-pages gapfinder.out gapfinder-plain bandprofile.out \
  bandprofile-plain keyorder keyorder-plain keyorder-baseline; do
  [ -x "$bin/$program" ] || { echo "bench: $bin/$program is missing; build first" >&2; exit 1; }
done
# The runs of an earlier benchmark go: a variant not run this time (the
# literal build, when it is missing) must not be compared.
rm -rf "$work/runs"
mkdir -p "$work/data" "$work/runs"
results=$work/results.tsv
: >"$results"
failures=0

# The literal build, out of tree; shared/ may be read-only.
literal_source=${BENCH_LITERAL_SOURCE:-$root/../shared/literal}
literal_bin=$build/literal
have_literal=0
if [ -f "$literal_source/Makefile" ]; then
  echo "bench: building the literal build from $literal_source into $literal_bin ..." >&2
  if make -s -C "$literal_source" BUILD="$literal_bin" >&2; then
    have_literal=1
  else
    echo "bench: THE LITERAL BUILD FAILED TO BUILD; no ratio against it, no verdict on its targets" >&2
  fi
else
  echo "bench: NO LITERAL BUILD: $literal_source is missing; no ratio against it, no verdict on its targets" >&2
fi
pairs=${BENCH_AFTER_PAIRS:-3}
floor=${BENCH_FLOOR:-auto}

if [ "$small" = 1 ]; then
  field_small=(--grid 46x46x46) field_large=(--rows 1000000)
  rows_small=100000 rows_large=1000000 sort_rows=100000
else
  field_small=(--rows 1000000) field_large=(--grid 216x215x215)
  rows_small=1000000 rows_large=10000000 sort_rows=1000000
fi

# Generates a data file once; the stamp records the request and the
# generator, so a changed request or a rebuilt generator makes it anew.
generate() {
  local file=$1 stamp
  shift
  stamp="$* $(cksum <"$bin/vof-generate")"
  if [ -f "$work/data/$file" ] && [ "$(cat "$work/data/$file.stamp" 2>/dev/null)" = "$stamp" ]; then
    return
  fi
  "$bin/vof-generate" "$@" --output "$work/data/$file" 2>/dev/null
  echo "$stamp" >"$work/data/$file.stamp"
}

# True when wall time $1 is below $2 (or $2 is empty).
faster() { [ -z "$2" ] || awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }

# Runs one program with stage times on, in its own directory whose fixed
# input name links to the data file, $runs times, and appends the figures of
# the fastest run to the results (a failed run is reported at once). The
# first run of a program on a large table can pay for memory that the system
# has not handed out since it was last freed, or for the file's pages coming
# back into the page cache; the fastest of a few runs shows the program.
#   measure WORKLOAD VARIANT THREADS INPUT_NAME DATA_FILE PROGRAM [ARG...]
measure() {
  local workload=$1 variant=$2 threads=$3 input_name=$4 data=$5 dir try line run
  local wall= rss= status= best= best_rss= best_status= best3=
  shift 5
  dir=$work/runs/$workload/$variant
  try=$dir.try
  rm -rf "$dir"
  run=0
  while [ "$run" -lt "$runs" ] || { [ "$run" -lt "$short_runs" ] && faster "$best" 3; }; do
    run=$((run + 1))
    rm -rf "$try"
    mkdir -p "$try"
    ln -s "$work/data/$data" "$try/$input_name"
    line=$(VOF_STAGE_TIMES=1 VOF_THREADS=$threads "$bin/vof-measure" -C "$try" -o "$try/stdout" \
      -e "$try/stderr" -- "$@")
    read -r _ wall _ rss _ status <<<"$line"
    if [ "$run" -le 3 ] && faster "$wall" "$best3"; then best3=$wall; fi
    if [ "$status" != 0 ] || faster "$wall" "$best"; then
      rm -rf "$dir"
      mv "$try" "$dir"
      best=$wall best_rss=$rss best_status=$status
      if [ "$status" != 0 ]; then break; fi
    fi
  done
  rm -rf "$try"
  wall=$best rss=$best_rss status=$best_status
  {
    printf '%s\t%s\twall\t%s\n' "$workload" "$variant" "$wall"
    printf '%s\t%s\twall_best3\t%s\n' "$workload" "$variant" "$best3"
    printf '%s\t%s\trss_kib\t%s\n' "$workload" "$variant" "$rss"
    printf '%s\t%s\tstatus\t%s\n' "$workload" "$variant" "$status"
    awk -v w="$workload" -v v="$variant" '$1 == "stage" && NF == 3 { printf "%s\t%s\tstage:%s\t%s\n", w, v, $2, $3 }' \
      "$dir/stderr"
  } >>"$results"
  if [ "$status" != 0 ]; then
    echo "bench: $* failed in $dir with status $status:" >&2
    grep -v '^stage ' "$dir/stderr" >&2 || true
    failures=$((failures + 1))
  fi
}

# Byte-compares the files of every variant with those of the plain run.
compare() {
  local workload=$1 variant file verdict=identical
  shift
  for variant in fast-1 fast-2 "fast-$cores"; do
    [ -d "$work/runs/$workload/$variant" ] || continue
    for file in "$@"; do
      if ! cmp -s "$work/runs/$workload/plain-1/$file" "$work/runs/$workload/$variant/$file"; then
        verdict="DIFFERENT ($variant: $file)"
        failures=$((failures + 1))
      fi
    done
  done
  printf '%s\tall\tcompare\t%s: %s\n' "$workload" "$verdict" "$*" >>"$results"
  [ -d "$work/runs/$workload/literal-1" ] || return 0
  verdict="literal build's are identical"
  for file in "$@"; do
    if ! cmp -s "$work/runs/$workload/plain-1/$file" "$work/runs/$workload/literal-1/$file"; then
      verdict="literal build's DIFFER ($file)"
      failures=$((failures + 1))
    fi
  done
  printf '%s\tall\tcompare-literal\t%s: %s\n' "$workload" "$verdict" "$*" >>"$results"
}

# The literal build on a workload, best of two runs (it takes seconds to
# minutes a run; its outputs are compared with the plain twin's).
measure_literal() {  # WORKLOAD INPUT_NAME DATA PROGRAM [ARG...]
  local runs=2 short_runs=2 workload=$1 input_name=$2 data=$3 program=$4
  shift 4
  [ "$have_literal" = 1 ] || return 0
  echo "bench: $workload: the literal build ..." >&2
  measure "$workload" literal-1 1 "$input_name" "$data" "$literal_bin/$program" "$@"
}

# One run of the literal build or the fast program for the run after other
# work, in its own directory; appends its figures (wall, system time, page
# faults, peak memory) as one line of the results.
#   one_after WORKLOAD VARIANT KIND RUN THREADS INPUT_NAME DATA PROGRAM [ARG...]
one_after() {
  local workload=$1 variant=$2 kind=$3 run=$4 threads=$5 input_name=$6 data=$7 dir line
  local wall rss status sys minor major
  shift 7
  dir=$work/runs/$workload/$variant-$kind
  rm -rf "$dir"
  mkdir -p "$dir"
  ln -s "$work/data/$data" "$dir/$input_name"
  line=$(VOF_THREADS=$threads "$bin/vof-measure" --kernel -C "$dir" -o "$dir/stdout" \
    -e "$dir/stderr" -- "$@")
  read -r _ wall _ rss _ status _ sys _ minor _ major <<<"$line"
  after_dir=$dir after_wall=$wall after_rss=$rss after_status=$status
  printf '%s\t%s\tafter\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$workload" "$variant" "$kind" "$run" \
    "$wall" "$sys" "$((minor + major))" "$rss" >>"$results"
  if [ "$status" != 0 ]; then
    echo "bench: $* failed in $dir with status $status" >&2
    failures=$((failures + 1))
  fi
}

# The fresh bytes of a program's run for its floor: its peak resident memory
# (RSS_KIB) less the floor's own when it only reads the file (taking no
# fresh byte), run here once on THREADS threads in DIR, which holds the input.
# The peak is the least a run takes fresh (what it gives back and takes
# again is fresh once more), so the floor is if anything lower than the
# program's share of the host's price.
#   floor_bytes_for RSS_KIB THREADS DIR INPUT_NAME
floor_bytes_for() {
  local line rss
  line=$(VOF_THREADS=$2 "$bin/vof-measure" -C "$3" -o /dev/null -- "$bin/vof-fresh-pages" "$4" 0)
  read -r _ _ _ rss _ <<<"$line"
  echo $(($1 > rss ? ($1 - rss) * 1024 : 0))
}

# Whether to run the floor after the program's runs, whose wall times in
# turn and alone are $1 and $2 (lists): BENCH_FLOOR=1 always, 0 never, and
# by default only where the program's median in turn is over 1.3x its
# median alone, the case the floor is there to explain (it doubles the
# literal build's runs of the sequence).
floor_wanted() {
  case $floor in
    1) return 0 ;;
    0) return 1 ;;
  esac
  awk -v turn="$1" -v alone="$2" '
    function median(list,    a, n, i, j, t) {
      n = split(list, a, " ")
      for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] + 0 > a[j] + 0; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    BEGIN { exit !(median(turn) > 1.3 * median(alone)) }'
}

# The run after other work: the literal build and the fast program in turn,
# $pairs times, then the fast program alone back to back $pairs times. Then,
# where floor_wanted says so, the same for the floor (vof-fresh-pages: the
# same file read and as many fresh bytes as the program's peak taken, in the
# same way, on as many threads, and nothing else): the literal build and
# the floor in turn, then the floor alone. With
# `keep`, the faster of the literal's first two runs also counts as its
# best of two on the workload (literal-1), which saves two more of its long
# runs.
#   after_other_work WORKLOAD THREADS keep|- INPUT_NAME DATA PROGRAM [ARG...]
after_other_work() {
  local workload=$1 threads=$2 keep=$3 input_name=$4 data=$5 program=$6 i best= fresh= peak=
  local after_dir after_wall after_rss after_status turn_walls= alone_walls= floor_dir=
  shift 6
  [ "$have_literal" = 1 ] || return 0
  echo "bench: $workload: after other work, $threads threads ..." >&2
  for i in $(seq "$pairs"); do
    one_after "$workload" "after-$threads" literal "$i" 1 "$input_name" "$data" "$literal_bin/$program" "$@"
    if [ "$keep" = keep ] && [ "$i" -le 2 ] && faster "$after_wall" "$best"; then
      best=$after_wall
      rm -rf "$work/runs/$workload/literal-1"
      mv "$after_dir" "$work/runs/$workload/literal-1"
      printf '%s\tliteral-1\twall\t%s\n%s\tliteral-1\twall_best3\t%s\n' "$workload" "$after_wall" \
        "$workload" "$after_wall" >"$work/runs/$workload/literal-1.results"
      printf '%s\tliteral-1\trss_kib\t%s\n%s\tliteral-1\tstatus\t%s\n' "$workload" "$after_rss" \
        "$workload" "$after_status" >>"$work/runs/$workload/literal-1.results"
    fi
    one_after "$workload" "after-$threads" in-turn "$i" "$threads" "$input_name" "$data" "$bin/$program" "$@"
    turn_walls="$turn_walls $after_wall"
    [ -n "$peak" ] || peak=$after_rss floor_dir=$after_dir
  done
  for i in $(seq "$pairs"); do
    one_after "$workload" "after-$threads" alone "$i" "$threads" "$input_name" "$data" "$bin/$program" "$@"
    alone_walls="$alone_walls $after_wall"
  done
  if floor_wanted "$turn_walls" "$alone_walls"; then
    echo "bench: $workload: the floor after other work, $threads threads ..." >&2
    fresh=$(floor_bytes_for "$peak" "$threads" "$floor_dir" "$input_name")
    printf '%s\t%s\tfloor_bytes\t%s\t%s\n' "$workload" "after-$threads" "$fresh" "$peak" >>"$results"
    for i in $(seq "$pairs"); do
      one_after "$workload" "after-$threads" literal "$i" 1 "$input_name" "$data" "$literal_bin/$program" "$@"
      one_after "$workload" "after-$threads" floor-in-turn "$i" "$threads" "$input_name" "$data" \
        "$bin/vof-fresh-pages" "$input_name" "$fresh"
    done
    for i in $(seq "$pairs"); do
      one_after "$workload" "after-$threads" floor-alone "$i" "$threads" "$input_name" "$data" \
        "$bin/vof-fresh-pages" "$input_name" "$fresh"
    done
  fi
  if [ -n "$best" ]; then
    cat "$work/runs/$workload/literal-1.results" >>"$results"
    rm -f "$work/runs/$workload/literal-1.results"
  fi
}

# One workload: plain on one thread, fast on one thread and on all cores.
run_three() {
  local workload=$1 fast=$2 plain=$3 input_name=$4 data=$5
  shift 5
  echo "bench: $workload ..." >&2
  measure "$workload" plain-1 1 "$input_name" "$data" "$bin/$plain" "$@"
  measure "$workload" fast-1 1 "$input_name" "$data" "$bin/$fast" "$@"
  measure "$workload" "fast-$cores" "$cores" "$input_name" "$data" "$bin/$fast" "$@"
}

describe_workload() {  # WORKLOAD PROGRAM DATA ROWS ARGS...
  local workload=$1 program=$2 data=$3 rows=$4
  shift 4
  printf '%s\tall\tinfo\t%s\t%s\t%s\t%s\n' "$workload" "$program" "$rows" \
    "$(stat -c %s "$work/data/$data")" "$*" >>"$results"
}

# The user's single run: a snapshot is usually processed once, right after
# a solver, a copy or another job has filled the page cache. first_run_after_churn
# drops a bounded file (BENCH_CHURN_MIB, default 4096, at most a quarter of
# the available memory) from the page cache, reads it back, and then runs
# the program once on all cores: that run is reported beside the fastest of
# the runs before it. The churn file is dropped again and removed at the end.
churn=$work/data/churn
churn_mib=${BENCH_CHURN_MIB:-4096}
available_mib=$(awk '/^MemAvailable:/ { printf "%d", $2 / 1024 }' /proc/meminfo)
if [ "$churn_mib" -gt $((available_mib / 4)) ]; then churn_mib=$((available_mib / 4)); fi
[ "$small" = 1 ] && churn_mib=$((churn_mib / 10))
first_run_after_churn() {  # WORKLOAD INPUT_NAME DATA PROGRAM [ARG...]
  local workload=$1 input_name=$2 data=$3 runs=1 short_runs=1
  shift 3
  if [ "$(stat -c %s "$churn" 2>/dev/null || echo 0)" != $((churn_mib << 20)) ]; then
    dd if=/dev/zero of="$churn" bs=1M count="$churn_mib" status=none
  fi
  echo "bench: $workload: first run after reading $churn_mib MiB into the page cache ..." >&2
  dd if="$churn" iflag=nocache count=0 status=none
  cat "$churn" >/dev/null
  measure "$workload" "first-$cores" "$cores" "$input_name" "$data" "$@"
  dd if="$churn" iflag=nocache count=0 status=none
}

echo "bench: generating workloads in $work/data ..." >&2
generate field-small field "${field_small[@]}"
generate field-large field "${field_large[@]}"
generate ensemble-small ensemble --rows "$rows_small"
generate ensemble-large ensemble --rows "$rows_large"
# Lines of 46 bytes, as wide as the tables keyorder is usually given.
generate sort-table input-to-sort --rows "$sort_rows" --line-bytes 46

for size in small large; do
  grid=field_$size[@]
  read -r z_spacing max_distance _ < <("$bin/vof-generate" field "${!grid}" --output /dev/null --print-arguments 2>/dev/null)
  rows=$(wc -l <"$work/data/field-$size")
  describe_workload "gapfinder-$size" gapfinder.out "field-$size" "$rows" "$z_spacing" "$max_distance" 0
  run_three "gapfinder-$size" gapfinder.out gapfinder-plain input "field-$size" "$z_spacing" "$max_distance" 0
  [ "$size" = large ] || measure_literal "gapfinder-$size" input "field-$size" gapfinder.out "$z_spacing" "$max_distance" 0
  if [ "$size" = large ]; then
    # A small machine: two threads.
    [ "$cores" = 2 ] || measure "gapfinder-$size" fast-2 2 input "field-$size" "$bin/gapfinder.out" "$z_spacing" "$max_distance" 0
    first_run_after_churn "gapfinder-$size" input "field-$size" "$bin/gapfinder.out" "$z_spacing" "$max_distance" 0
    for threads in $([ "$cores" = 2 ] && echo 2 || echo "$cores 2"); do
      keep=-
      [ "$threads" = "$cores" ] && keep=keep
      after_other_work "gapfinder-$size" "$threads" "$keep" input "field-$size" gapfinder.out "$z_spacing" "$max_distance" 0
    done
  fi
  compare "gapfinder-$size" output _Area_ULeye stdout
done

for size in small large; do
  rows=$(wc -l <"$work/data/ensemble-$size")
  describe_workload "bandprofile-$size" bandprofile.out "ensemble-$size" "$rows" 0.01 0.2
  run_three "bandprofile-$size" bandprofile.out bandprofile-plain ensemble "ensemble-$size" 0.01 0.2
  [ "$size" = large ] || measure_literal "bandprofile-$size" ensemble "ensemble-$size" bandprofile.out 0.01 0.2
  if [ "$size" = large ]; then
    first_run_after_churn "bandprofile-$size" ensemble "ensemble-$size" "$bin/bandprofile.out" 0.01 0.2
    for threads in $([ "$cores" = 2 ] && echo 2 || echo "$cores 2"); do
      keep=-
      [ "$threads" = "$cores" ] && keep=keep
      after_other_work "bandprofile-$size" "$threads" "$keep" ensemble "ensemble-$size" bandprofile.out 0.01 0.2
    done
  fi
  compare "bandprofile-$size" stats-output stdout
done

describe_workload keyorder keyorder sort-table "$sort_rows" "(key column 3)"
echo "bench: keyorder-baseline ..." >&2
measure keyorder baseline-1 1 input-to-sort sort-table "$bin/keyorder-baseline"
run_three keyorder keyorder keyorder-plain input-to-sort sort-table
measure_literal keyorder input-to-sort sort-table keyorder
compare keyorder sorted-ascending stdout
# keyorder's floor: it waits on its key command, timed here alone on the same
# table (the command keyorder starts for key column 3, printing to nowhere).
echo "bench: keyorder's key command alone ..." >&2
measure keyorder key-command 1 input-to-sort sort-table /bin/sh -c \
  "awk '{if(NR>1) print \$3;}'<input-to-sort >/dev/null"
# The baseline sorter pairs keys and lines by position, which on this clean
# table gives keyorder's bytes; on odd tables it would not.
if cmp -s "$work/runs/keyorder/baseline-1/sorted-ascending" \
  "$work/runs/keyorder/fast-$cores/sorted-ascending"; then
  verdict="keyorder-baseline's sorted-ascending is identical"
else
  verdict="keyorder-baseline's sorted-ascending DIFFERS"
  failures=$((failures + 1))
fi
printf 'keyorder\tall\tcompare-baseline\t%s\n' "$verdict" >>"$results"

# The same data lines through sort(1), on one core and on all of them.
tail -n +2 "$work/data/sort-table" >"$work/data/sort-table.lines"
for parallel in 1 "$cores"; do
  variant=sort-$parallel
  dir=$work/runs/keyorder/$variant
  mkdir -p "$dir"
  best=
  for run in $(seq "$short_runs"); do
    line=$("$bin/vof-measure" -o "$dir/sorted" -e "$dir/stderr" -- env LC_ALL=C sort -g -k3,3 \
      --parallel="$parallel" "$work/data/sort-table.lines")
    read -r _ wall _ rss _ status <<<"$line"
    if faster "$wall" "$best"; then best=$wall best_rss=$rss best_status=$status; fi
  done
  wall=$best rss=$best_rss status=$best_status
  printf 'keyorder\t%s\twall\t%s\nkeyorder\t%s\trss_kib\t%s\nkeyorder\t%s\tstatus\t%s\n' \
    "$variant" "$wall" "$variant" "$rss" "$variant" "$status" >>"$results"
done
# Equal keys may stand in another order, but the keys must agree.
if cmp -s <(awk '{ print $3 + 0 }' "$work/runs/keyorder/fast-$cores/sorted-ascending") \
  <(awk '{ print $3 + 0 }' "$work/runs/keyorder/sort-$cores/sorted"); then
  verdict="same key sequence as sort -g"
else
  verdict="KEY SEQUENCE DIFFERS from sort -g"
  failures=$((failures + 1))
fi
printf 'keyorder\tall\tcompare-sort\t%s\n' "$verdict" >>"$results"

cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo 2>/dev/null || true)
{
  echo "Benchmark of $(git -C "$root" describe --always --dirty 2>/dev/null || echo "this tree")" \
    "on $(uname -n): $cores cores (nproc)${cpu:+, $cpu}; each figure from the fastest of" \
    "$runs runs ($short_runs for runs under 3 s); load average $(cut -d' ' -f1-3 /proc/loadavg) at the end"
  "$root/bench/report.awk" -v cores="$cores" -v small="$small" -v literal="$have_literal" \
    -v literal_source="$literal_source" "$results"
  awk -F'\t' -v cores="$cores" -v mib="$churn_mib" -v small="$small" '
    $3 == "wall" { wall[$1, $2] = $4 }
    END {
      print ""
      print "First run after reading " mib " MiB into the page cache, against the fastest run (" cores " threads):"
      n = split("gapfinder-large bandprofile-large", w, " ")
      for (i = 1; i <= n; i++) {
        best = wall[w[i], "fast-" cores]; first = wall[w[i], "first-" cores]
        if (best == "" || first == "") continue
        r = first / best
        # Two decimals, or as many more as keep the shown ratio on the side of
        # 1.25 that the unrounded one is on.
        for (d = 2; d < 9; d++) {
          text = sprintf("%." d "f", r)
          if ((text + 0 > 1.25) == (r > 1.25) && (text + 0 < 1.25) == (r < 1.25)) break
        }
        verdict = small == 1 ? "(not judged on a --small run)" : "target <= 1.25x  " (r <= 1.25 ? "met" : "NOT MET")
        printf "    %-18s first %.3f s, fastest %.3f s: %sx  %s\n", w[i], first, best, text, verdict
      }
    }' "$results"
} | tee "$work/report.txt"

rm -f "$churn"

if [ "$failures" -gt 0 ]; then
  echo "bench: $failures failed runs or differing outputs" >&2
  exit 1
fi
