#!/bin/bash
# The statistics over all snapshots: joins the snapshots' `output` files in
# the order given into OUTDIR/ensemble and runs bandprofile.out there once.
# Submitted with --dependency=afterok on the gapfinder.sbatch array, so it
# starts only when every snapshot has its `output`.
#
#   sbatch --dependency=afterok:ARRAY_JOB bandprofile.sbatch [--profile EDGES] OUTDIR HALF_WIDTH DISTANCE_SCALE DIR...
#
# With --profile EDGES it runs vof-profile on the snapshots' output files
# instead (--edges EDGES when EDGES is LO:HI:N, else --edges-file EDGES),
# into OUTDIR/profile.tsv; HALF_WIDTH and DISTANCE_SCALE are then unused.
# The results are made in a directory of this job's own inside OUTDIR and
# renamed into place only when complete: a failed job leaves the old ones.
#
# The programs come from the PATH at submission.
#SBATCH --job-name=bandprofile
#SBATCH --cpus-per-task=8
#SBATCH --mem=8G
#SBATCH --time=00:30:00
set -euo pipefail
unset CDPATH

usage() {
  echo "usage: sbatch bandprofile.sbatch [--profile EDGES] OUTDIR HALF_WIDTH DISTANCE_SCALE DIR..." >&2
  exit 2
}
edges=
if [ "${1:-}" = --profile ]; then
  [ $# -ge 2 ] && [ -n "$2" ] || usage
  edges=$2
  shift 2
fi
[ $# -ge 4 ] || usage
outdir=$1
half_width=$2
distance_scale=$3
shift 3

# Names exactly as given: a relative one gets ./ in front, so that no name
# is ever taken for an option.
literal() { case $1 in /*) REPLY=$1 ;; *) REPLY=./$1 ;; esac; }
files=()
for dir in "$@"; do
  literal "$dir"
  [ -r "$REPLY/output" ] || { echo "bandprofile.sbatch: no output in $dir" >&2; exit 1; }
  files+=("$REPLY/output")
done
literal "$outdir"
outdir=$REPLY
mkdir -p -- "$outdir"
work=$(mktemp -d "$outdir/.bandprofile.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
export VOF_THREADS=${SLURM_CPUS_PER_TASK:-1}
if [ -n "$edges" ]; then
  if [[ $edges =~ ^[^:]+:[^:]+:[0-9]+$ ]]; then
    edges_option=(--edges "$edges")
  else
    literal "$edges"
    edges_option=(--edges-file "$REPLY")
  fi
  vof-profile "${edges_option[@]}" -o "$work/profile.tsv" "${files[@]}"
  mv -f -- "$work/profile.tsv" "$outdir/profile.tsv"
else
  # The sums run in file order: the order given fixes the bytes of the result.
  for file in "${files[@]}"; do cat -- "$file"; done >"$work/ensemble"
  (cd -- "$work" && bandprofile.out "$half_width" "$distance_scale")
  mv -f -- "$work/ensemble" "$outdir/ensemble"
  mv -f -- "$work/stats-output" "$outdir/stats-output"
fi
