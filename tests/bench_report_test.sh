#!/usr/bin/env bash
# bench/report.awk's verdicts: the unrounded ratio decides, the figure shown
# has enough digits to say why, and a --small run is not judged against the
# full-size targets.
#
#   tests/bench_report_test.sh SOURCE_DIR
set -euo pipefail
report="$1/bench/report.awk"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
expect() {  # expect WHAT PATTERN FILE: the report holds a line matching PATTERN
  if ! grep -Eq -- "$2" "$3"; then
    echo "FAILED: $1: no line matching '$2' in:" >&2
    cat "$3" >&2
    failed=1
  fi
}
refute() {
  if grep -Eq -- "$2" "$3"; then
    echo "FAILED: $1: a line matches '$2' in:" >&2
    cat "$3" >&2
    failed=1
  fi
}

# Ratios just below, at and just above their bounds: 11.996x one thread
# (target 12x), 21.999x on two threads (target 22x, where two decimals would
# show the bound itself), 1.2500001x memory (target 1.25x).
printf '%s\n' \
  $'gapfinder-large\tall\tinfo\tgapfinder.out\t100\t1000\targs' \
  $'gapfinder-large\tplain-1\twall\t11.996' \
  $'gapfinder-large\tfast-1\twall\t1' \
  $'gapfinder-large\tfast-15\twall\t0.4' \
  $'gapfinder-large\tfast-2\twall\t0.5453' \
  $'gapfinder-large\tplain-1\trss_kib\t1000000' \
  $'gapfinder-large\tfast-1\trss_kib\t1250000.1' \
  $'gapfinder-large\tfast-15\trss_kib\t900000' >"$scratch/results"
awk -f "$report" -v cores=15 "$scratch/results" >"$scratch/full"
expect "just below the bound" 'one thread, time +11\.996x +target >= 12x +NOT MET' "$scratch/full"
expect "over the bound" 'all cores \(15 threads\), time +29\.99x +target >= 40x +NOT MET' "$scratch/full"
expect "just below, shown with a third decimal" 'two threads, time +21\.999x +target >= 22x +NOT MET' "$scratch/full"
expect "just above a maximum" 'peak resident memory +1\.2500001x +target <= 1\.25x +NOT MET' "$scratch/full"

awk -f "$report" -v cores=15 -v small=1 "$scratch/results" >"$scratch/small"
expect "a small run says it is not judged" 'not judged on a --small run' "$scratch/small"
refute "a small run has no verdict" 'met|NOT MET' "$scratch/small"
expect "no literal build is said at the top" '^NO LITERAL BUILD' "$scratch/full"
expect "no literal build: no verdict on its targets" 'NO LITERAL BUILD .*NO VERDICT' "$scratch/full"
refute "no literal build: no literal target" 'target >= 100x' "$scratch/full"

# With the literal build: its ratios beside the plain ones, the targets
# against it from the program's best of its first three runs (0.3 s, not
# the best of seven, 0.2 s), and the run after other work from medians:
# in turn 0.3, 0.5, 0.4 s (median 0.4) against alone 0.31, 0.29, 0.3 s
# (median 0.3): 1.33x, over 1.3x.
cp "$scratch/results" "$scratch/literal"
printf '%s\n' \
  $'gapfinder-large\tliteral-1\twall\t30' \
  $'gapfinder-large\tliteral-1\trss_kib\t800000' \
  $'gapfinder-large\tfast-15\twall_best3\t0.3' \
  $'gapfinder-large\tfast-2\twall_best3\t1.25' \
  $'gapfinder-large\tfast-1\twall_best3\t2.1' \
  $'gapfinder-large\tafter-15\tafter\tliteral\t1\t30\t0.1\t1000\t800000' \
  $'gapfinder-large\tafter-15\tafter\tin-turn\t1\t0.3\t1.5\t200000\t900000' \
  $'gapfinder-large\tafter-15\tafter\tin-turn\t2\t0.5\t2.5\t210000\t900000' \
  $'gapfinder-large\tafter-15\tafter\tin-turn\t3\t0.4\t2\t220000\t900000' \
  $'gapfinder-large\tafter-15\tafter\talone\t1\t0.31\t0.3\t1000\t900000' \
  $'gapfinder-large\tafter-15\tafter\talone\t2\t0.29\t0.3\t1000\t900000' \
  $'gapfinder-large\tafter-15\tafter\talone\t3\t0.3\t0.3\t1000\t900000' >>"$scratch/literal"
cp "$scratch/literal" "$scratch/no-floor"
# The floor: in turn 0.2, 0.15, 0.17 s (median 0.17), alone 0.1 s: it pays
# 0.07 s for coming after other work, and 0.4 / (0.3 + 0.07) is 1.081x, within
# 1.1x; with 0.18 s in turn (0.4 / 0.38 = 1.053x) and 0.15 s (0.4 / 0.35 =
# 1.143x) on either side.
floor_runs() {  # floor_runs IN_TURN... : three floor runs in turn, three alone
  printf '%s\n' $'gapfinder-large\tafter-15\tfloor_bytes\t943718400\t921600'
  local i=0 wall
  for wall in "$@"; do
    i=$((i + 1))
    printf 'gapfinder-large\tafter-15\tafter\tfloor-in-turn\t%d\t%s\t1\t5000\t921000\n' "$i" "$wall"
    printf 'gapfinder-large\tafter-15\tafter\tfloor-alone\t%d\t0.1\t0.1\t500\t921000\n' "$i"
  done
}
floor_runs 0.2 0.15 0.17 >>"$scratch/literal"
awk -f "$report" -v cores=15 -v literal=1 "$scratch/literal" >"$scratch/with-literal"
refute "a literal build is not reported missing" 'NO LITERAL' "$scratch/with-literal"
expect "literal ratio column" 'literal/fast 15' "$scratch/with-literal"
expect "literal target from the best of three" 'all cores \(15 threads\), time +100\.00x +target >= 100x +met' "$scratch/with-literal"
expect "literal two threads" 'two threads, time +24\.00x +target >= 24x +met' "$scratch/with-literal"
expect "literal one thread" 'one thread, time +14\.29x +target >= 14x +met' "$scratch/with-literal"
expect "memory per row" 'peak memory per row, 15 threads +9216000\.0 B +target <= 56 B +NOT MET' "$scratch/with-literal"
expect "in-turn median and each run" 'in-turn +median 0\.400 s: 0\.300 s \(sys 1\.50 s, 200000 faults\), 0\.500 s' "$scratch/with-literal"
expect "alone median" 'alone +median 0\.300 s' "$scratch/with-literal"
expect "after other work, verdict" 'in turn / alone, time +1\.33x +target <= 1\.3x +NOT MET' "$scratch/with-literal"
expect "floor in turn" 'floor-in-turn +median 0\.170 s: 0\.200 s' "$scratch/with-literal"
expect "floor alone" 'floor-alone +median 0\.100 s' "$scratch/with-literal"
expect "floor's bytes" 'the floor took 900 MiB fresh \(the program.s peak 900 MiB' "$scratch/with-literal"
expect "floor check met" 'in turn / \(alone \+ floor.s extra\) +1\.08x +target <= 1\.1x +met' "$scratch/with-literal"
expect "the rest is the host's" 'the rest beyond 1\.3x is the host' "$scratch/with-literal"
floor_case() {  # floor_case NAME IN_TURN...: the report with these floor runs
  cp "$scratch/no-floor" "$scratch/$1"
  floor_runs "${@:2}" >>"$scratch/$1"
  awk -f "$report" -v cores=15 -v literal=1 "$scratch/$1" >"$scratch/$1.out"
}
floor_case over 0.15 0.15 0.2
expect "floor check over the bound" 'in turn / \(alone \+ floor.s extra\) +1\.14x +target <= 1\.1x +NOT MET' "$scratch/over.out"
refute "the floor not met: nothing said of the host" 'is the host' "$scratch/over.out"
floor_case under 0.18 0.18 0.1
expect "floor check under the bound" 'in turn / \(alone \+ floor.s extra\) +1\.05x +target <= 1\.1x +met' "$scratch/under.out"
awk -f "$report" -v cores=15 -v literal=1 "$scratch/no-floor" >"$scratch/no-floor.out"
refute "no floor run, no floor check" 'floor' "$scratch/no-floor.out"
awk -f "$report" -v cores=15 -v literal=1 -v small=1 "$scratch/literal" >"$scratch/small-literal"
refute "a small run judges nothing after other work" 'met|NOT MET' "$scratch/small-literal"
[ $failed -eq 0 ] && echo "bench report verdicts as expected"
exit $failed
