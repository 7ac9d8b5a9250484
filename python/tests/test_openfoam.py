"""vof-import on a real solver's output: OpenFOAM's two-phase damBreak
tutorial run to t = 0.1 s with interFoam, written by foamToVTK."""

import pathlib
import re
import shutil
import subprocess

import meshio
import numpy as np
import pytest

from conftest import (VOF_IMPORT, gapfinder_stdout, near_text, printed_phase_fraction, run,
                      run_program, stats_text)

TUTORIAL = "multiphase/interFoam/laminar/damBreak/damBreak"
OPENFOAM_BASHRC = pathlib.Path("/usr/share/openfoam/etc/bashrc")
END_TIME = "0.1"


def tutorial_directory():
    """damBreak as Debian's openfoam-examples package installs it."""
    try:
        listed = subprocess.run(["dpkg", "-L", "openfoam-examples"], capture_output=True,
                                text=True, check=True).stdout.splitlines()
    except (OSError, subprocess.CalledProcessError):
        listed = []
    for line in listed:
        if line.endswith(TUTORIAL + "/system/controlDict"):
            return pathlib.Path(line).parents[1]
    for root in sorted(pathlib.Path("/usr/share").glob("openfoam*")):
        for candidate in root.glob("**/" + TUTORIAL):
            return candidate
    return None


def run_case(case):
    """blockMesh, setFields, interFoam to END_TIME, foamToVTK and checkMesh,
    each with its log in the case."""
    steps = ["cp 0/alpha.water.orig 0/alpha.water",
             "blockMesh > log.blockMesh 2>&1",
             "setFields > log.setFields 2>&1",
             f"foamDictionary -entry endTime -set {END_TIME} system/controlDict > log.endTime 2>&1",
             "interFoam > log.interFoam 2>&1",
             "foamToVTK -latestTime > log.foamToVTK 2>&1",
             "checkMesh -constant > log.checkMesh 2>&1"]
    script = f". {OPENFOAM_BASHRC} > /dev/null 2>&1 || true\nset -e\n" + "\n".join(steps)
    result = run(["bash", "-c", script], case, check=False, timeout=600)
    if result.returncode != 0:
        logs = "".join(f"--- {log.name}\n{log.read_text()[-2000:]}"
                       for log in sorted(case.glob("log.*")))
        raise AssertionError(f"the OpenFOAM run failed:\n{logs}")


@pytest.mark.slow
def test_dam_break_imports_with_the_solvers_volume_and_fraction(tmp_path, voftools):
    source = tutorial_directory()
    if source is None or shutil.which("interFoam") is None:
        pytest.skip("OpenFOAM's damBreak tutorial is not installed (openfoam, openfoam-examples)")
    case = tmp_path / "damBreak"
    shutil.copytree(source, case)
    run_case(case)

    vtu = max(case.glob("VTK/*/internal.vtu"), key=lambda p: p.stat().st_mtime)
    mesh = meshio.read(vtu)
    assert float(np.ravel(mesh.field_data["TimeValue"])[0]) == pytest.approx(float(END_TIME))
    imported = run([VOF_IMPORT, vtu, "--fraction", "alpha.water", "--velocity", "U",
                    "-o", "input"], tmp_path)
    table = voftools.read_table(tmp_path / "input", 9)

    cells = sum(len(block.data) for block in mesh.cells)
    assert table.shape == (cells, 9)
    # The mesh's volume from its own points (blockMesh's cells are boxes),
    # and as checkMesh reports it.
    corners = np.concatenate([mesh.points[block.data] for block in mesh.cells]).astype(float)
    edges = corners.max(axis=1) - corners.min(axis=1)
    mesh_volume = (edges[:, 0] * edges[:, 1] * edges[:, 2]).sum()
    assert table[:, 6].sum() == pytest.approx(mesh_volume, rel=1e-12)
    check_mesh = (case / "log.checkMesh").read_text()
    total = float(re.search(r"Total volume = ([0-9.eE+-]+?)\.?\s", check_mesh).group(1))
    assert table[:, 6].sum() == pytest.approx(total, rel=5e-6)

    # The volume-weighted mean fraction, to the digits interFoam printed.
    fraction = np.concatenate(mesh.cell_data["alpha.water"]).astype(float)
    mean = (fraction * table[:, 6]).sum() / table[:, 6].sum()
    printed = printed_phase_fraction((case / "log.interFoam").read_text(), END_TIME)
    assert "%g" % mean == printed, (mean, printed)
    assert np.array_equal(table[:, 7], np.where(fraction >= 1 - 1e-6, 1.0,
                                                 np.where(fraction <= 1e-6, -1.0, 0.0)))
    assert np.array_equal(table[:, 3:6], np.concatenate(mesh.cell_data["U"]).astype(float))

    assert np.count_nonzero(table[:, 7] == 0.0) > 0, "no interface cells"

    # Both programs on the result, with the arguments vof-import suggested,
    # and the module on the same table.
    words = imported.stdout.decode().split()
    assert words[0] == "gapfinder.out"
    z_spacing, max_distance = float(words[1]), float(words[2])
    gap = run_program("gapfinder.out", words[1:4], tmp_path)
    r = voftools.gapfinder(table, z_spacing, max_distance)
    assert gap.stdout == gapfinder_stdout(r)
    assert r.row_count == cells
    output = (tmp_path / "output").read_bytes()
    assert output == near_text(r.near) and len(r.near) > 0
    shutil.copyfile(tmp_path / "output", tmp_path / "ensemble")
    band = run_program("bandprofile.out", [0.002, max_distance], tmp_path)
    s = voftools.bandprofile(voftools.read_table(tmp_path / "ensemble", 5), 0.002, max_distance)
    assert (tmp_path / "stats-output").read_bytes() == stats_text(s.stats)
    assert b"Statistics from %d vectors" % s.binned_total in band.stdout
