#!/usr/bin/env bash
# `make demo`: a generated snapshot through the distance tool and the
# statistics tool to two pictures, and the line sorter on a small table.
# Everything is written under BUILD_DIR/demo, which is made afresh.
#
#   tools/demo.sh [BUILD_DIR]      (default: build)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
case $build in /*) ;; *) build=$root/$build ;; esac
bin=$build/bin
demo=$build/demo
rows=${DEMO_ROWS:-1000000}

for program in vof-generate gapfinder.out bandprofile.out keyorder; do
  if [ ! -x "$bin/$program" ]; then
    echo "demo: $bin/$program is missing; build first (make build)" >&2
    exit 1
  fi
done

rm -rf "$demo"
mkdir -p "$demo"
cd "$demo"

section() { printf '\n==== %s\n' "$*"; }
now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.2f s", b - a }'; }
show_head() {
  printf -- '---- %s: %s lines, %s bytes; first %s lines:\n' "$1" "$(wc -l <"$1")" "$(wc -c <"$1")" "$2"
  head -n "$2" "$1"
}
# Runs a program, shows what it printed on standard output and standard error.
run_tool() {
  local name=$1 start
  shift
  start=$(now)
  "$@" >"$name.stdout" 2>"$name.stderr"
  if [ -s "$name.stdout" ]; then
    printf -- '---- %s printed (in %s):\n' "$name" "$(elapsed "$start")"
    cat "$name.stdout"
  else
    printf -- '---- %s printed nothing (in %s)\n' "$name" "$(elapsed "$start")"
  fi
  if [ -s "$name.stderr" ]; then
    echo "---- and on standard error:"
    cat "$name.stderr"
  fi
}

section "1. A sample snapshot of about $rows cells: vof-generate field --rows $rows"
read -r z_spacing max_distance half_width distance_scale \
  < <("$bin/vof-generate" field --rows "$rows" --seed 1 --output input --print-arguments)
show_head input 3
echo "(columns: x y z u v w weight phase area)"

section "2. Signed distances to the interface: gapfinder.out $z_spacing $max_distance 0"
run_tool gapfinder "$bin/gapfinder.out" "$z_spacing" "$max_distance" 0
show_head output 3
echo "(columns: u v w weight signed-distance, rows with |distance| <= $max_distance, ascending)"
printf -- '---- _Area_ULeye (x cut-off and interface area): %s\n' "$(cat _Area_ULeye)"

section "3. Interface-conditioned statistics: bandprofile.out $half_width $distance_scale"
cp output ensemble
run_tool bandprofile "$bin/bandprofile.out" "$half_width" "$distance_scale"
show_head stats-output 13
echo "(columns: bin-centre count mean-u mean-v mean-w rms-u rms-v rms-w)"

section "4. Ordering a table by its third column: keyorder"
"$bin/vof-generate" input-to-sort --rows 12 --seed 7 --output input-to-sort 2>/dev/null
show_head input-to-sort 13
run_tool keyorder "$bin/keyorder"
show_head sorted-ascending 12

section "5. The pictures: the profile per bin, and the rows per signed distance"
if command -v gnuplot >/dev/null 2>&1; then
  "$bin/plot-profile" stats-output profile.png "$distance_scale"
  "$bin/plot-distances" output distances.png
else
  echo "demo: section 5 (pictures) skipped: gnuplot is not installed" >&2
  echo "gnuplot is not installed, so no picture was made."
  echo "Install it (Debian/Ubuntu: apt-get install gnuplot-nox) and run"
  echo "  plot-profile $demo/stats-output $demo/profile.png $distance_scale"
  echo "  plot-distances $demo/output $demo/distances.png"
fi

# The Python route, when the voftools module is built (pybind11 and the
# Python headers found at configure time).
module=$(ls "$build"/python/voftools/_voftools*.so 2>/dev/null | head -n 1)
if [ -n "$module" ] && /usr/bin/python3 -c 'import numpy, meshio' 2>/dev/null; then
  section "6. The same from Python: voftools on numpy arrays, vof-import from a mesh"
  PYTHONPATH=$build/python /usr/bin/python3 - "$z_spacing" "$max_distance" "$half_width" \
    "$distance_scale" <<'PY'
import sys
import numpy as np
import voftools
z, m, h, s = (float(a) for a in sys.argv[1:])
table = voftools.read_table("input", 9)
r = voftools.gapfinder(table, z, m)
near = r.near_as_written()  # r.near as output holds it ("%g"), as bandprofile.out reads it
p = voftools.bandprofile(near, h, s)
voftools.write_table("output.python", near, fmt="%g")
same = open("output.python", "rb").read() == open("output", "rb").read()
print(f"voftools.gapfinder: {r.row_count} rows, {r.vof_count} interface vectors, "
      f"{len(r.near)} near rows; the same bytes as gapfinder.out's output: {'yes' if same else 'NO'}")
print(f"voftools.bandprofile: {p.binned_total} rows binned; bin 5 (distance 0): "
      f"{int(p.stats[5, 1])} rows, mean u {p.stats[5, 2]:g}")
print(f"r.distance: every row's signed distance in table order, e.g. {r.distance[:3]}")
# A small mesh with a wavy interface, as a solver would write it.
import meshio
n = 12
axis = np.linspace(0.0, 1.0, n + 1)
px, py, pz = np.meshgrid(axis, axis, axis[:4], indexing="ij")
points = np.column_stack([px.ravel(), py.ravel(), pz.ravel()])
node = lambda i, j, k: (i * (n + 1) + j) * 4 + k
cells = np.array([[node(i, j, k), node(i + 1, j, k), node(i + 1, j + 1, k), node(i, j + 1, k),
                   node(i, j, k + 1), node(i + 1, j, k + 1), node(i + 1, j + 1, k + 1),
                   node(i, j + 1, k + 1)] for i in range(n) for j in range(n) for k in range(3)])
centre = points[cells].mean(axis=1)
surface = 0.8 + 0.1 * np.sin(6 * centre[:, 0])
fraction = np.clip(0.5 + (surface - centre[:, 1]) * n, 0.0, 1.0)
velocity = np.column_stack([np.ones(len(cells)), centre[:, 1], np.zeros(len(cells))])
meshio.write("wavy.vtu", meshio.Mesh(points, [("hexahedron", cells)],
                                     cell_data={"alpha": [fraction], "U": [velocity]}))
PY
  echo "---- vof-import wavy.vtu --fraction alpha --velocity U -o input.mesh --distance-mesh wavy-distance.vtu ..."
  PYTHONPATH=$build/python "$bin/vof-import" wavy.vtu --fraction alpha --velocity U -o input.mesh \
    --distance-mesh wavy-distance.vtu --z-spacing 0.0833333 --max-distance 0.2
  show_head input.mesh 3
  echo "(wavy-distance.vtu: the mesh again with the cell field signed_distance, for a viewer)"
elif [ -z "$module" ]; then
  echo "demo: section 6 (Python) skipped: the voftools module was not built;" \
    "install pybind11-dev and python3-dev and run make again" >&2
else
  echo "demo: section 6 (Python) skipped: /usr/bin/python3 cannot import numpy and meshio;" \
    "install python3-numpy and python3-meshio" >&2
fi

section "Summary"
interface=$(awk '/^Number of VOF vectors:/ { print $NF }' gapfinder.stdout)
binned=$(awk '/^Statistics from/ { print $3 }' bandprofile.stdout)
echo "gapfinder.out:   $rows cells, $interface interface vectors," \
  "$(wc -l <output) rows within $max_distance of the interface written to output"
echo "bandprofile.out: $binned of those rows fell in the 13 distance bins of stats-output"
echo "keyorder:        $(wc -l <sorted-ascending) lines ordered by column 3 into sorted-ascending"
[ -f profile.png ] && echo "pictures:        $demo/profile.png (rows, means and RMS deviations per bin)" &&
  echo "                 $demo/distances.png (rows per signed distance)"
echo
echo "Files in $demo:"
ls -l --time-style=+ input output _Area_ULeye ensemble stats-output input-to-sort sorted-ascending \
  $( [ -f profile.png ] && echo profile.png distances.png ) | awk '{ printf "  %-18s %12s bytes\n", $NF, $5 }'
echo "Read the manuals with: man -l $root/docs/gapfinder.out.1 (also bandprofile.out.1, keyorder.1, ...)"
