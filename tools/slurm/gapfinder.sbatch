#!/bin/bash
# One array task per snapshot: runs gapfinder.out in the snapshot directory
# that the task's index picks from the directories given.
#
#   sbatch --array=0-$((N - 1)) gapfinder.sbatch Z_SPACING MAX_DISTANCE DIR...
#
# tools/slurm/submit-snapshots sets the array size and the dependent
# bandprofile.sbatch job. gapfinder.out comes from the PATH at submission
# (sbatch passes the environment on). The directives below are defaults for
# 10 million cells a snapshot; options given to sbatch take precedence.
#SBATCH --job-name=gapfinder
#SBATCH --array=0-199%50
#SBATCH --cpus-per-task=8
#SBATCH --mem=4G
#SBATCH --time=00:10:00
set -euo pipefail

if [ $# -lt 3 ]; then
  echo "usage: sbatch --array=0-N gapfinder.sbatch Z_SPACING MAX_DISTANCE DIR..." >&2
  exit 2
fi
z_spacing=$1
max_distance=$2
shift 2
dirs=("$@")
task=${SLURM_ARRAY_TASK_ID:?run this as an array job: sbatch --array=0-N}
if [ "$task" -ge ${#dirs[@]} ]; then
  echo "gapfinder.sbatch: array task $task, but only ${#dirs[@]} snapshot directories" >&2
  exit 2
fi
dir=${dirs[$task]}

cd "$dir"
export VOF_THREADS=${SLURM_CPUS_PER_TASK:-1}
if ! gapfinder.out "$z_spacing" "$max_distance" 0 >gapfinder.log 2>&1; then
  echo "gapfinder.sbatch: gapfinder.out failed in $dir:" >&2
  sed 's/^/  /' gapfinder.log >&2
  exit 1
fi
# A reading that ended at text after some rows is not a failure, but the
# task's log says so.
if grep -q 'reading stopped at row' gapfinder.log; then
  echo "gapfinder.sbatch: reading ended early in $dir:" >&2
  grep 'reading stopped at row' gapfinder.log | sed 's/^/  /' >&2
fi
