#!/usr/bin/python3
"""Accuracy and time of the distances to the reconstructed interface.

For each shape (tilted plane, sphere, sine wave), grid (uniform, stretched)
and feature size (5, 11 and 22 cells), generates the sample with
`vof-generate shape ... --distances`, runs `surface-measure` on it (the
kernel and, for its time, the cell-centre distances through the same exact
tree search) at 1 thread and at --threads threads, and prints, in cell sizes
(the cube root of each row's weight), the error against the analytic signed
distance:

  mean3, max3    over the rows within 3 cells of the interface
  edge3          max3 without the rows within 3 cells of two walls at once
  max            over every row

for the reconstructed interface and for the cell-centre distances (each row
to the nearest interface row's centre, signed by its phase: scipy's exact
cKDTree in this script), with the kernel times. --vtk NAME:CELLS adds, for
one sample, VTK's 0.5 iso-surface of the fractions interpolated to the
corners (vtkCellDataToPointData, vtkContourFilter,
vtkImplicitPolyDataDistance), a one-off measurement (it takes minutes).

  bench/surface_accuracy.py [--build BUILD_DIR] [--threads N] [--cells 5,11,22]
                            [--runs R] [--vtk sphere:11]
"""

import argparse
import os
import pathlib
import subprocess
import sys
import tempfile
import time

import numpy as np
from scipy.spatial import cKDTree


def errors(distance, truth, table):
    h = np.cbrt(table[:, 6])
    error = np.abs(distance - truth) / h
    near = np.abs(truth) <= 3.0 * h
    walls = (np.minimum(table[:, :3], 1.0 - table[:, :3]) < 3.0 * h[:, None]).sum(axis=1)
    away = near & (walls <= 1)
    return (error[near].mean(), error[near].max(), error[away].max() if away.any() else np.nan,
            error.max())


def cell_centre_distances(table):
    phase = table[:, 7]
    interface = ~np.isnan(phase) & (phase != 1.0) & (phase != -1.0)
    tree = cKDTree(table[interface, :3])
    d, _ = tree.query(table[:, :3], workers=-1)
    return np.where(phase < 0.0, -d, d)


def measure(binary, table_path, out_path, threads, runs):
    best = None
    for _ in range(runs):
        env = dict(os.environ, VOF_THREADS=str(threads))
        line = subprocess.run([str(binary), str(table_path), str(out_path)], env=env, check=True,
                              capture_output=True, text=True).stdout.split()
        figures = dict(zip(line[0::2], line[1::2]))
        pair = (float(figures["surface_seconds"]), float(figures["cells_seconds"]))
        best = pair if best is None else (min(best[0], pair[0]), min(best[1], pair[1]))
    return best


def vtk_distances(table):
    import vtk
    from vtk.util import numpy_support

    def faces(centres):
        # The samples' cells start at 0 and have their centres midway between faces.
        f = [0.0]
        for c in centres:
            f.append(2.0 * c - f[-1])
        return np.array(f)

    axes = [np.unique(table[:, a]) for a in range(3)]
    grid = vtk.vtkRectilinearGrid()
    grid.SetDimensions(*(len(a) + 1 for a in axes))
    for setter, a in zip((grid.SetXCoordinates, grid.SetYCoordinates, grid.SetZCoordinates), axes):
        setter(numpy_support.numpy_to_vtk(faces(a), deep=True))
    # The samples are written x fastest, then y, then z: VTK's cell order.
    fraction = numpy_support.numpy_to_vtk(0.5 * (table[:, 7] + 1.0), deep=True)
    fraction.SetName("f")
    grid.GetCellData().SetScalars(fraction)
    to_points = vtk.vtkCellDataToPointData()
    to_points.SetInputData(grid)
    contour = vtk.vtkContourFilter()
    contour.SetInputConnection(to_points.GetOutputPort())
    contour.SetValue(0, 0.5)
    contour.Update()
    implicit = vtk.vtkImplicitPolyDataDistance()
    implicit.SetInput(contour.GetOutput())
    d = np.array([abs(implicit.EvaluateFunction(p)) for p in table[:, :3]])
    return np.where(table[:, 7] < 0.0, -d, d)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--threads", type=int, default=15)
    parser.add_argument("--cells", default="5,11,22")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--vtk", metavar="SHAPE:CELLS")
    args = parser.parse_args()
    bin_dir = pathlib.Path(args.build) / "bin"
    generate, binary = bin_dir / "vof-generate", bin_dir / "surface-measure"
    cores = os.cpu_count()
    print(f"# cores {cores}, load {os.getloadavg()[0]:.1f}; errors in cell sizes; "
          f"times: best of {args.runs}, kernel only (no reading), seconds")
    print(f"{'shape':7} {'grid':9} {'N':>3} {'rows':>8} | {'mean3':>7} {'max3':>7} {'edge3':>7} "
          f"{'max':>7} | {'cells:mean3':>11} {'max3':>6} {'max':>6} | "
          f"{'t1 surf':>8} {'t1 cells':>8} {'ratio':>5} | {'tN surf':>8} {'tN cells':>8} "
          f"{'ratio':>5}")
    with tempfile.TemporaryDirectory() as scratch:
        scratch = pathlib.Path(scratch)
        table_path, truth_path, out_path = scratch / "input", scratch / "truth", scratch / "out"
        for shape in ("plane", "sphere", "wave"):
            for stretched in (False, True):
                for cells in (int(c) for c in args.cells.split(",")):
                    command = [str(generate), "shape", "--shape", shape, "--cells", str(cells),
                               "--output", str(table_path), "--distances", str(truth_path)]
                    if stretched:
                        command.append("--stretch")
                    subprocess.run(command, check=True, capture_output=True)
                    table = np.loadtxt(table_path)
                    truth = np.loadtxt(truth_path)
                    one = measure(binary, table_path, out_path, 1, args.runs)
                    many = measure(binary, table_path, out_path, args.threads, args.runs)
                    surface = np.loadtxt(out_path)[:, 0]
                    s = errors(surface, truth, table)
                    c = errors(cell_centre_distances(table), truth, table)
                    print(f"{shape:7} {'stretched' if stretched else 'uniform':9} {cells:3} "
                          f"{len(table):8} | {s[0]:7.4f} {s[1]:7.4f} {s[2]:7.4f} {s[3]:7.4f} | "
                          f"{c[0]:11.4f} {c[1]:6.3f} {c[3]:6.3f} | {one[0]:8.3f} {one[1]:8.3f} "
                          f"{one[0] / one[1]:5.2f} | {many[0]:8.3f} {many[1]:8.3f} "
                          f"{many[0] / many[1]:5.2f}", flush=True)
        if args.vtk:
            shape, cells = args.vtk.split(":")
            subprocess.run([str(generate), "shape", "--shape", shape, "--cells", cells,
                            "--output", str(table_path), "--distances", str(truth_path)],
                           check=True, capture_output=True)
            table = np.loadtxt(table_path)
            truth = np.loadtxt(truth_path)
            start = time.perf_counter()
            v = errors(vtk_distances(table), truth, table)
            seconds = time.perf_counter() - start
            print(f"VTK iso-surface, {shape} {cells} cells, {len(table)} rows: mean3 {v[0]:.4f} "
                  f"max3 {v[1]:.4f} edge3 {v[2]:.4f} max {v[3]:.4f}, {seconds:.1f} s on one thread")


if __name__ == "__main__":
    sys.exit(main())
