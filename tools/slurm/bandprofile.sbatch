#!/bin/bash
# The statistics over all snapshots: joins the snapshots' `output` files in
# the order given into OUTDIR/ensemble and runs bandprofile.out there once.
# Submitted with --dependency=afterok on the gapfinder.sbatch array, so it
# starts only when every snapshot has its `output`.
#
#   sbatch --dependency=afterok:ARRAY_JOB bandprofile.sbatch OUTDIR HALF_WIDTH DISTANCE_SCALE DIR...
#
# bandprofile.out comes from the PATH at submission.
#SBATCH --job-name=bandprofile
#SBATCH --cpus-per-task=8
#SBATCH --mem=8G
#SBATCH --time=00:30:00
set -euo pipefail

if [ $# -lt 4 ]; then
  echo "usage: sbatch bandprofile.sbatch OUTDIR HALF_WIDTH DISTANCE_SCALE DIR..." >&2
  exit 2
fi
outdir=$1
half_width=$2
distance_scale=$3
shift 3

mkdir -p "$outdir"
# The sums run in file order: the order given fixes the bytes of the result.
for dir in "$@"; do
  [ -r "$dir/output" ] || { echo "bandprofile.sbatch: no output in $dir" >&2; exit 1; }
  cat "$dir/output"
done >"$outdir/ensemble"
cd "$outdir"
export VOF_THREADS=${SLURM_CPUS_PER_TASK:-1}
bandprofile.out "$half_width" "$distance_scale"
