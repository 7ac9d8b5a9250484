#!/usr/bin/env bash
# Runs the README's worked example as a user would, from a directory in
# which `build` is this build tree, and checks that every line the README
# shows as output (the whole-line comments of the example) is printed, in
# that order.
#
#   tests/readme_example_test.sh SOURCE_DIR BUILD_DIR [HEADING]
#
# HEADING (default "## Worked example") is the start of the heading line
# the example follows.
set -euo pipefail
source_dir=$1
build_dir=$2
heading=${3:-"## Worked example"}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/tmp"
ln -s "$build_dir" "$scratch/build"

# The first sh block after the example's heading.
awk -v heading="$heading" 'index($0, heading) == 1 { inside = 1 }
     inside && /^```sh$/ { block = 1; next }
     block && /^```$/ { exit }
     block' "$source_dir/README.md" >"$scratch/example.sh"
[ -s "$scratch/example.sh" ] || { echo "no worked example found in README.md" >&2; exit 1; }

# A clean PATH: the example must bring its own commands.
if ! (cd "$scratch" && env -i PATH=/usr/bin:/bin HOME="$scratch" TMPDIR="$scratch/tmp" \
  bash -euo pipefail example.sh >"$scratch/printed" 2>&1); then
  echo "the worked example failed; it printed:" >&2
  cat "$scratch/printed" >&2
  exit 1
fi

# Every shown line, in order; "#" alone stands for an empty line.
sed -n 's/^# \{0,1\}//p' "$scratch/example.sh" >"$scratch/shown"
if ! awk 'NR == FNR { shown[++n] = $0; next }
          i < n && $0 == shown[i + 1] { ++i }
          END { if (i < n) { printf "not printed: \"%s\"\n", shown[i + 1]; exit 1 } }' \
  "$scratch/shown" "$scratch/printed"; then
  echo "the example printed:" >&2
  cat "$scratch/printed" >&2
  exit 1
fi
echo "the worked example ran and printed the $(wc -l <"$scratch/shown") lines shown"
