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
[ $failed -eq 0 ] && echo "bench report verdicts as expected"
exit $failed
