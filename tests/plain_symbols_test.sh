#!/bin/bash
# A plain program holds no fast function that has a plain twin: the names in
# the "fast" column of its program's stage table and of the shared code's
# in docs/architecture.md, in every row that names a `..._plain` twin, are
# looked for among the symbols of the plain binary (nm -C). The link rule
# keeps the fast libraries out; this checks what the rule cannot see, a fast
# function compiled into a plain library.
# Usage: plain_symbols_test.sh SOURCE_DIR BIN_DIR PLAIN_PROGRAM FAST_PROGRAM SECTION
# (SECTION: the heading of the program's part of the document, "gapfinder.out").
set -u
source_dir=$1
bin_dir=$2
plain=$3
fast=$4
section=$5
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Every backticked name of the fast column of a row whose twin column holds
# a name ending in _plain; files, and names with a part ending in _plain,
# left out. The columns are found by the header row of each table; only the
# tables under the program's heading and the shared code's are read (another
# program may have a function of the same name that is its own plain form).
awk -F'|' -v section="## $section" '
  /^## / { reading = ($0 == section || $0 ~ /^## Shared code/); next }
  !reading { next }
  /^\|/ {
    if ($0 ~ /\| *fast *\|/) {
      fast_col = 0; twin_col = 0
      for (i = 1; i <= NF; ++i) {
        field = $i; gsub(/^ +| +$/, "", field)
        if (field == "fast") fast_col = i
        if (field == "plain twin") twin_col = i
      }
      next
    }
    if (fast_col == 0 || twin_col == 0) next
    if ($twin_col !~ /`[A-Za-z_:]*_plain`/) next
    text = $fast_col
    while (match(text, /`[^`]+`/)) {
      name = substr(text, RSTART + 1, RLENGTH - 2)
      text = substr(text, RSTART + RLENGTH)
      if (name ~ /^[A-Za-z_][A-Za-z0-9_]*(::[A-Za-z_][A-Za-z0-9_]*)?$/ && name !~ /_plain$/) print name
    }
    next
  }
  { fast_col = 0; twin_col = 0 }
' "$source_dir/docs/architecture.md" | sort -u > "$scratch/names"

count=$(wc -l < "$scratch/names")
if [ "$count" -lt 8 ]; then
  echo "only $count fast names with a plain twin read from docs/architecture.md" >&2
  exit 1
fi

symbols() {
  nm -C --defined-only "$1" | sed 's/^[0-9a-f]* [A-Za-z] //' > "$2" || exit 1
}
symbols "$bin_dir/$plain" "$scratch/plain"
symbols "$bin_dir/$fast" "$scratch/fast"

# A function of that name, or a member of a class of that name, in any
# namespace: "vof::gapfinder::build_bands(" or "vof::BinLocator::index(".
pattern_of() {
  printf '(^|[ :])%s(\\(|::|$)' "$1"
}

status=0
seen_in_fast=0
while read -r name; do
  pattern=$(pattern_of "$name")
  if grep -Eq -- "$pattern" "$scratch/plain"; then
    echo "$plain holds the fast $name:" >&2
    grep -E -- "$pattern" "$scratch/plain" | head -3 >&2
    status=1
  fi
  if grep -Eq -- "$pattern" "$scratch/fast"; then seen_in_fast=$((seen_in_fast + 1)); fi
done < "$scratch/names"

# The same search finds the fast functions in the fast program, so a
# silence above is not a search that cannot match.
if [ "$seen_in_fast" -lt 3 ]; then
  echo "only $seen_in_fast of the $count fast names found in $fast itself" >&2
  status=1
fi
exit $status
