#!/bin/bash
# One array task per snapshot: runs gapfinder.out in the snapshot directory
# that the task's index picks from the directories given.
#
#   sbatch --array=0-$((N - 1)) gapfinder.sbatch [--to cells|surface] Z_SPACING MAX_DISTANCE DIR...
#
# With --to MODE the task runs vof-distance --to MODE MAX_DISTANCE instead
# (Z_SPACING is then unused) and its log is DIR/vof-distance.log, not
# DIR/gapfinder.log.
#
# tools/slurm/submit-snapshots sets the array size and the dependent
# bandprofile.sbatch job. The programs come from the PATH at submission
# (sbatch passes the environment on). The directives below are defaults for
# 10 million cells a snapshot; options given to sbatch take precedence.
#SBATCH --job-name=gapfinder
#SBATCH --array=0-199%50
#SBATCH --cpus-per-task=8
#SBATCH --mem=4G
#SBATCH --time=00:10:00
set -euo pipefail
unset CDPATH

usage() {
  echo "usage: sbatch --array=0-N gapfinder.sbatch [--to cells|surface] Z_SPACING MAX_DISTANCE DIR..." >&2
  exit 2
}
mode=
if [ "${1:-}" = --to ]; then
  [ $# -ge 2 ] || usage
  case $2 in cells | surface) mode=$2 ;; *) echo "gapfinder.sbatch: --to takes cells or surface, not '$2'" >&2; usage ;; esac
  shift 2
fi
[ $# -ge 3 ] || usage
z_spacing=$1
max_distance=$2
shift 2
dirs=("$@")
task=${SLURM_ARRAY_TASK_ID:?run this as an array job: sbatch --array=0-N}
case $task in '' | *[!0-9]*) echo "gapfinder.sbatch: array task '$task' is not a number" >&2; exit 2 ;; esac
if [ "$task" -ge ${#dirs[@]} ]; then
  echo "gapfinder.sbatch: array task $task, but only ${#dirs[@]} snapshot directories" >&2
  exit 2
fi
dir=${dirs[$task]}

# The name exactly as given: `cd -` would go to $OLDPWD, `cd -x` take an option.
case $dir in /*) cd -- "$dir" ;; *) cd -- "./$dir" ;; esac
export VOF_THREADS=${SLURM_CPUS_PER_TASK:-1}
if [ -n "$mode" ]; then
  program=vof-distance log=vof-distance.log
  run() { vof-distance --to "$mode" "$max_distance"; }
else
  program=gapfinder.out log=gapfinder.log
  run() { gapfinder.out "$z_spacing" "$max_distance" 0; }
fi
if ! run </dev/null >"$log" 2>&1; then
  echo "gapfinder.sbatch: $program failed in $dir:" >&2
  sed 's/^/  /' "$log" >&2
  exit 1
fi
# A reading that ended at text after some rows, or no interface found, is
# not a failure, but the task's log says so.
if grep -q 'reading stopped at row' "$log"; then
  echo "gapfinder.sbatch: reading ended early in $dir:" >&2
  grep 'reading stopped at row' "$log" | sed 's/^/  /' >&2
fi
if grep -E '^(gapfinder\.out|vof-distance): (warning: no interface vector|note: only )' "$log" >"$log.interface"; then
  echo "gapfinder.sbatch: no interface or few interface vectors in $dir:" >&2
  sed 's/^/  /' "$log.interface" >&2
fi
rm -f -- "$log.interface"
