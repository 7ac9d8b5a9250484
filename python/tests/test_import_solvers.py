"""vof-import on what two VOF solvers write, read as they wrote it: a small
3D Gerris run (legacy VTK, voxels, point data) and OpenFOAM's damBreak read
from its case directory, each against the solver's own figures."""

import os
import re
import shutil
import signal
import subprocess

import numpy as np
import pytest

from conftest import MEMORY_LIMIT_BYTES, VOF_IMPORT, printed_phase_fraction, run
from test_openfoam import OPENFOAM_BASHRC, tutorial_directory

# A unit box refined to level 5 (32768 voxels) with a wavy VOF tracer and a
# velocity, two time steps, then the whole simulation as legacy VTK and the
# solver's own volume integrals of T and of 1.
GERRIS_CASE = """1 0 GfsSimulation GfsBox GfsGEdge {} {
  Time { iend = 2 }
  Refine 5
  VariableTracerVOF T
  InitFraction T ({ return 0.1 - y + 0.05*sin(6.*x); })
  Init {} { U = 0.2 V = 0.1*x W = 0 }
  OutputScalarSum { start = end } sum-T { v = T }
  OutputScalarSum { start = end } sum-1 { v = 1 }
  OutputSimulation { start = end } sim.vtk { format = VTK }
}
GfsBox {}
"""


def bounded(seconds):
    def limits():
        import resource
        resource.setrlimit(resource.RLIMIT_AS, (MEMORY_LIMIT_BYTES, MEMORY_LIMIT_BYTES))
        resource.setrlimit(resource.RLIMIT_CPU, (seconds, seconds))
        os.setsid()
    return limits


def run_solver(command, cwd, seconds=60, log="log"):
    """A solver run in its own process group, stopped (the whole group) if
    it outlives its time."""
    with open(cwd / log, "wb") as out:
        process = subprocess.Popen(command, cwd=cwd, stdout=out, stderr=subprocess.STDOUT,
                                   preexec_fn=bounded(seconds))
        try:
            status = process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            raise AssertionError(f"{command[0]} did not finish in {seconds} s")
    assert status == 0, (cwd / log).read_text()[-3000:]


def solver_sum(path):
    """The integral that Gerris's OutputScalarSum wrote last."""
    return float(path.read_text().split()[-1])


def test_gerris_voxels_and_point_data(tmp_path, voftools):
    if shutil.which("gerris3D") is None:
        pytest.skip("Gerris is not installed (apt-get install gerris)")
    (tmp_path / "box.gfs").write_text(GERRIS_CASE)
    run_solver(["gerris3D", "box.gfs"], tmp_path)
    result = run([VOF_IMPORT, "sim.vtk", "--fraction", "T", "--velocity", "U,V,W"], tmp_path)
    said = result.stderr.decode()
    for name in ("T", "U", "V", "W"):
        assert f"'{name}' is point data: each cell takes the mean over its points" in said
    table = voftools.read_table(tmp_path / "input", 9)
    assert table.shape == (32768, 9)
    # The solver's own volume of its domain, exactly (the voxels are
    # dyadic boxes), and its own integral of T: the cells' means over their
    # corners give it back to the solver's printed digits.
    assert table[:, 6].sum() == solver_sum(tmp_path / "sum-1") == 1.0
    assert np.all(table[:, 6] == 2.0 ** -15)
    mean = float(re.search(r"volume-weighted mean fraction (\S+)", said).group(1))
    assert mean == pytest.approx(solver_sum(tmp_path / "sum-T"), rel=2e-6)

    # VTK's own filters on the same file: its point-to-cell average and
    # cell sizes give the same integral.
    import vtkmodules.vtkFiltersCore as filters
    import vtkmodules.vtkFiltersVerdict as verdict
    import vtkmodules.vtkIOLegacy as legacy
    from vtkmodules.util.numpy_support import vtk_to_numpy
    reader = legacy.vtkUnstructuredGridReader()
    reader.SetFileName(str(tmp_path / "sim.vtk"))
    reader.ReadAllScalarsOn()
    to_cells = filters.vtkPointDataToCellData()
    to_cells.SetInputConnection(reader.GetOutputPort())
    sizes = verdict.vtkCellSizeFilter()
    sizes.SetInputConnection(to_cells.GetOutputPort())
    sizes.Update()
    cells = sizes.GetOutput().GetCellData()
    volume = vtk_to_numpy(cells.GetArray("Volume"))
    fraction = vtk_to_numpy(cells.GetArray("T")).astype(float)
    assert volume.sum() == pytest.approx(1.0, rel=1e-12)
    assert mean == pytest.approx((fraction * volume).sum() / volume.sum(), rel=1e-6)
    # VTK averages in single precision, as the file holds its values.
    assert np.allclose(table[:, 3], vtk_to_numpy(cells.GetArray("U")), rtol=1e-6, atol=1e-7)
    # Every phase occurs, and the suggestion is the voxels' layering.
    assert set(np.unique(table[:, 7])) == {-1.0, 0.0, 1.0}
    assert result.stdout.split()[:2] == [b"gapfinder.out", b"0.03125"]


DAM_BREAK_STEPS = [
    "cp 0/alpha.water.orig 0/alpha.water",
    "blockMesh > log.blockMesh 2>&1",
    "setFields > log.setFields 2>&1",
    # Three fixed steps of 1 ms, each written.
    "foamDictionary -entry endTime -set 0.003 system/controlDict > /dev/null",
    "foamDictionary -entry writeControl -set timeStep system/controlDict > /dev/null",
    "foamDictionary -entry writeInterval -set 1 system/controlDict > /dev/null",
    "foamDictionary -entry adjustTimeStep -set no system/controlDict > /dev/null",
    "interFoam > log.interFoam 2>&1",
    "checkMesh -constant > log.checkMesh 2>&1",
    "foamToVTK > log.foamToVTK 2>&1",
]


@pytest.fixture(scope="module")
def dam_break(tmp_path_factory):
    source = tutorial_directory()
    if source is None or shutil.which("interFoam") is None:
        pytest.skip("OpenFOAM's damBreak tutorial is not installed (openfoam, openfoam-examples)")
    case = tmp_path_factory.mktemp("openfoam") / "damBreak"
    shutil.copytree(source, case)
    script = f". {OPENFOAM_BASHRC} > /dev/null 2>&1 || true\nset -e\n" + "\n".join(DAM_BREAK_STEPS)
    run_solver(["bash", "-c", script], case, seconds=120, log="log.run")
    return case


def checked_import(case, cwd, *arguments):
    result = run([VOF_IMPORT, case, "--fraction", "alpha.water", "--velocity", "U",
                  *arguments], cwd)
    said = result.stderr.decode()
    time = re.search(r"read time (\S+) of the case", said).group(1)
    volume = float(re.search(r"cells, volume (\S+),", said).group(1))
    mean = float(re.search(r"volume-weighted mean fraction (\S+)", said).group(1))
    return time, volume, mean, result


def test_dam_break_case_directory_at_two_times(dam_break, tmp_path, voftools):
    case = dam_break
    total = float(re.search(r"Total volume = ([0-9.eE+-]+?)\.?\s",
                            (case / "log.checkMesh").read_text()).group(1))
    log = (case / "log.interFoam").read_text()
    tables = {}
    for arguments, expected_time in (([], "0.003"), (["--time", "0.002"], "0.002")):
        time, volume, mean, result = checked_import(case, tmp_path, *arguments, "-o",
                                                    f"input-{expected_time}")
        assert time == expected_time
        assert volume == pytest.approx(total, rel=5e-6)
        assert "%g" % mean == printed_phase_fraction(log, time)
        table = voftools.read_table(tmp_path / f"input-{time}", 9)
        assert table.shape == (2268, 9)
        assert np.count_nonzero(table[:, 7] == 0.0) > 0
        assert result.stdout.split()[0] == b"gapfinder.out"
        tables[time] = (tmp_path / f"input-{time}").read_bytes()
    assert tables["0.002"] != tables["0.003"]

    # The same case through a .foam file, and every time as a snapshot.
    (case / "case.foam").write_text("")
    checked_import(case / "case.foam", tmp_path, "-o", "through-foam")
    assert (tmp_path / "through-foam").read_bytes() == tables["0.003"]
    run([VOF_IMPORT, case, "--fraction", "alpha.water", "--velocity", "U",
         "--times", "0.002,0.003", "--snapshots", "snaps"], tmp_path)
    assert sorted(os.listdir(tmp_path / "snaps")) == ["0.002", "0.003"]
    for time, text in tables.items():
        assert (tmp_path / "snaps" / time / "input").read_bytes() == text
    # What foamToVTK wrote: its list of times, its multi-block file of the
    # latest (the block named internal), its internal.vtu with either reader.
    series = next(case.glob("VTK/*.vtm.series"))
    run([VOF_IMPORT, series, "--fraction", "alpha.water", "--velocity", "U", "-o", "series"],
        tmp_path)
    assert (tmp_path / "series").read_bytes() == tables["0.003"]
    run([VOF_IMPORT, series, "--fraction", "alpha.water", "--velocity", "U",
         "--times", "0.002,0.003", "--snapshots", "series-snaps"], tmp_path)
    for time, text in tables.items():
        assert (tmp_path / "series-snaps" / time / "input").read_bytes() == text
    multi_block = max(case.glob("VTK/*_3.vtm"))
    internal = max(case.glob("VTK/*_3/internal.vtu"))
    for name, source, extra in (("vtm", multi_block, []), ("vtu", internal, []),
                                ("meshio", internal, ["--reader", "meshio"])):
        run([VOF_IMPORT, source, "--fraction", "alpha.water", "--velocity", "U", *extra,
             "-o", f"from-{name}"], tmp_path)
        assert (tmp_path / f"from-{name}").read_bytes() == tables["0.003"], name
    # A file that the multi-block file names is an input too.
    for inside in (internal, max(case.glob("VTK/*_3/boundary/lowerWall.vtp"))):
        refused = run([VOF_IMPORT, multi_block, "--fraction", "alpha.water", "--velocity", "U",
                       "-o", inside], tmp_path, check=False)
        assert refused.returncode == 1 and b"which this run reads" in refused.stderr

    missing = run([VOF_IMPORT, case, "--fraction", "alpha.water", "--velocity", "U",
                   "--time", "7"], tmp_path, check=False)
    assert missing.returncode == 1
    assert b"no time '7'; its times: 0, 0.001, 0.002, 0.003" in missing.stderr
    # The tutorial's alpha.water.orig names itself alpha.water, which VTK's
    # reader may take for the field.
    twin = run([VOF_IMPORT, case, "--fraction", "alpha.water", "--velocity", "U", "--times", "all",
                "--snapshots", "all"], tmp_path, check=False)
    assert twin.returncode == 1 and b"alpha.water.orig" in twin.stderr
    assert not (tmp_path / "all").exists()
    clean = tmp_path / "clean"
    shutil.copytree(case, clean, ignore=shutil.ignore_patterns("VTK", "processor*"))
    (clean / "0" / "alpha.water.orig").unlink()
    run([VOF_IMPORT, clean, "--fraction", "alpha.water", "--velocity", "U", "--times", "all",
         "--snapshots", "all"], tmp_path)
    assert sorted(os.listdir(tmp_path / "all")) == ["0", "0.001", "0.002", "0.003"]
    assert (tmp_path / "all" / "0.003" / "input").read_bytes() == tables["0.003"]


def test_dam_break_decomposed(dam_break, tmp_path):
    case = tmp_path / "decomposed"
    shutil.copytree(dam_break, case, ignore=shutil.ignore_patterns("processor*"))
    run_solver(["bash", "-c", f". {OPENFOAM_BASHRC} > /dev/null 2>&1 || true\n"
                              "decomposePar -latestTime"], case, log="log.decomposePar")
    serial = checked_import(dam_break, tmp_path, "-o", "serial")
    for time in ("0.001", "0.002", "0.003"):
        shutil.rmtree(case / time)
    decomposed = checked_import(case, tmp_path, "-o", "decomposed-input")
    assert b"is decomposed" in decomposed[3].stderr
    assert decomposed[0] == serial[0]
    assert decomposed[1] == pytest.approx(serial[1], rel=1e-12)
    assert decomposed[2] == pytest.approx(serial[2], rel=1e-12)
    # The processors' cells in their own order: the same rows.
    rows = sorted((tmp_path / "decomposed-input").read_text().splitlines())
    assert rows == sorted((tmp_path / "serial").read_text().splitlines())


OBSTACLE_TUTORIAL = "multiphase/interFoam/laminar/damBreakWithObstacle"
OBSTACLE_STEPS = [
    "rm -rf 0 && cp -r 0.orig 0 && rm -f 0/alpha.water.orig",
    "blockMesh > log.blockMesh 2>&1",
    "topoSet > log.topoSet 2>&1",
    "subsetMesh -overwrite c0 -patch walls > log.subsetMesh 2>&1",
    "setFields > log.setFields 2>&1",
    # Two steps: the mesh is refined at each, which makes polyhedra.
    "foamDictionary -entry endTime -set 0.004 system/controlDict > /dev/null",
    "foamDictionary -entry writeControl -set timeStep system/controlDict > /dev/null",
    "foamDictionary -entry writeInterval -set 2 system/controlDict > /dev/null",
    "interFoam > log.interFoam 2>&1",
    "checkMesh -latestTime > log.checkMesh 2>&1",
]


def test_refined_dam_break_with_obstacle_keeps_its_polyhedra(tmp_path, voftools):
    dam_break = tutorial_directory()
    source = None if dam_break is None else dam_break.parents[1] / "damBreakWithObstacle"
    if source is None or not source.is_dir() or shutil.which("interFoam") is None:
        pytest.skip(f"OpenFOAM's {OBSTACLE_TUTORIAL} is not installed")
    case = tmp_path / "obstacle"
    shutil.copytree(source, case)
    script = f". {OPENFOAM_BASHRC} > /dev/null 2>&1 || true\nset -e\n" + "\n".join(OBSTACLE_STEPS)
    run_solver(["bash", "-c", script], case, seconds=280, log="log.run")
    check_mesh = (case / "log.checkMesh").read_text()
    cells = int(re.search(r"cells:\s+(\d+)", check_mesh).group(1))
    polyhedra = int(re.search(r"polyhedra:\s+(\d+)", check_mesh).group(1))
    total = float(re.search(r"Total volume = ([0-9.eE+-]+?)\.?\s", check_mesh).group(1))
    assert polyhedra > 0
    time, volume, mean, _ = checked_import(case, tmp_path, "-o", "input")
    table = voftools.read_table(tmp_path / "input", 9)
    assert len(table) == cells
    assert volume == pytest.approx(total, rel=5e-6)
    assert "%g" % mean == printed_phase_fraction((case / "log.interFoam").read_text(), time)


def test_a_decomposed_case_vtk_cannot_read_is_refused_with_the_hint(dam_break, tmp_path):
    case = tmp_path / "broken"
    shutil.copytree(dam_break, case, ignore=shutil.ignore_patterns("VTK", "0.0*"))
    (case / "processor0").mkdir()
    (tmp_path / "input").write_text("old\n")
    result = run([VOF_IMPORT, case, "--fraction", "alpha.water", "--velocity", "U"], tmp_path,
                 check=False)
    assert result.returncode == 1 and b"reconstructPar" in result.stderr, result.stderr
    assert (tmp_path / "input").read_text() == "old\n"


def test_snapshots_are_renamed_into_place_only_when_all_are_written(dam_break, tmp_path):
    snaps = tmp_path / "snaps"
    (snaps / "0.002").mkdir(parents=True)
    (snaps / "0.002" / "input").write_text("old\n")
    (snaps / "0.003").write_text("a file where the second time's directory goes\n")
    before = sorted(p.name for p in snaps.rglob("*"))
    result = run([VOF_IMPORT, dam_break, "--fraction", "alpha.water", "--velocity", "U",
                  "--times", "0.001,0.002,0.003", "--snapshots", snaps], tmp_path, check=False)
    assert result.returncode == 1 and b"cannot create" in result.stderr, result.stderr
    assert (snaps / "0.002" / "input").read_text() == "old\n"
    assert sorted(p.name for p in snaps.rglob("*")) == before
