"""voftools.distance against vof-distance on the same tables (the same bytes
once formatted) and against a brute force in Python (the same bits); the
warnings of voftools.gapfinder and voftools.distance."""

import math
import warnings

import numpy as np
import pytest

from conftest import near_text, run, run_program, BIN_DIR


def awkward_table(rows, seed, interface_share=0.1):
    """Coordinates on a coarse grid (ties and duplicate points), a few NaN
    and infinite ones; phases mostly -1 and 1, some interface values, NaN."""
    rng = np.random.default_rng(seed)
    t = np.empty((rows, 9))
    t[:, 0:3] = rng.integers(0, 6, (rows, 3)) * 0.25
    t[:, 3:6] = rng.normal(size=(rows, 3))
    t[:, 6] = rng.random(rows)
    t[:, 7] = rng.choice([-1.0, 1.0], rows)
    pick = rng.random(rows)
    t[pick < interface_share, 7] = rng.choice([0.0, 0.5, -0.0, -0.25], (pick < interface_share).sum())
    t[(pick > 0.97), 7] = np.nan
    t[:, 8] = rng.random(rows)
    t[rng.integers(0, rows, 2), 0] = np.nan
    t[rng.integers(0, rows, 2), 1] = np.inf
    return t


def brute_force(table):
    """Every row against every interface vector, with the C library's pow."""
    phase = table[:, 7]
    vectors = table[(phase != -1) & (phase != 1) & ~np.isnan(phase), :3]
    out = np.empty(len(table))
    with np.errstate(invalid="ignore"):
        return _brute_force_rows(table, vectors, out)


def _brute_force_rows(table, vectors, out):
    for r, row in enumerate(table):
        d = row[:3] - vectors
        d2 = (d[:, 0] * d[:, 0] + d[:, 1] * d[:, 1]) + d[:, 2] * d[:, 2]
        d2 = d2[~np.isnan(d2)]
        best = d2.min() if len(d2) else math.inf
        out[r] = math.pow(best, 0.5) * row[7]
    return out


def result_stdout(r):
    return ("\nNumber of All Vectors: %d\nNumber of VOF vectors: %d\n"
            "\nNearest Distances to VOF for %d Vectors Found\n\n"
            "Interface area total: %s\nVectors of NaN phase (no distance): %d\n" %
            (r.row_count, r.vof_count, r.row_count, "%g" % r.area_total,
             r.nan_phase_count)).encode()


@pytest.mark.parametrize("seed", [1, 2, 3])
def test_every_distance_is_the_brute_forces(voftools, seed):
    table = awkward_table(700, seed)
    before = table.copy()
    expected = brute_force(table)
    for threads in (1, 4):
        r = voftools.distance(table, 0.6, threads=threads)
        assert r.distance.tobytes() == expected.tobytes()
    assert np.array_equal(table, before, equal_nan=True), "the caller's table was changed"
    # The near rows in ascending distance, equal distances in table order.
    near = np.flatnonzero(np.abs(expected) <= 0.6)
    order = near[np.argsort(expected[near], kind="stable")]
    assert np.array_equal(r.near[:, 4], expected[order])
    assert np.array_equal(r.near[:, :4], table[order, 3:7])
    assert r.nan_phase_count == np.isnan(table[:, 7]).sum()


@pytest.mark.parametrize("seed", [5, 6])
def test_the_programs_bytes(tmp_path, voftools, seed):
    table = awkward_table(5000, seed)
    voftools.write_table(tmp_path / "input", table, fmt="shortest")
    result = run_program("vof-distance", ["0.5"], tmp_path, threads=3)
    r = voftools.distance(table, 0.5)
    assert (tmp_path / "output").read_bytes() == near_text(r.near)
    assert result.stdout == result_stdout(r)


def test_strided_and_integer_tables_read_in_place(voftools):
    table = awkward_table(400, 9)
    wide = np.zeros((400, 12))
    wide[:, 1:10] = table
    fortran = np.asfortranarray(table)
    reference = voftools.distance(table, 1.0).distance.tobytes()
    assert voftools.distance(wide[:, 1:10], 1.0).distance.tobytes() == reference
    assert voftools.distance(fortran, 1.0).distance.tobytes() == reference
    integers = np.zeros((3, 9), dtype=np.int64)
    integers[:, 7] = [0, 1, -1]
    integers[1, 1] = 4
    assert list(voftools.distance(integers, 10).distance) == [0.0, 4.0, -0.0]


def test_no_interface_vector_warns(voftools):
    table = awkward_table(50, 4, interface_share=0)
    table[:, 7] = np.where(np.isnan(table[:, 7]), 1.0, table[:, 7])
    with pytest.warns(UserWarning, match="^no interface vector"):
        r = voftools.distance(table, 1e300)
    assert r.vof_count == 0 and len(r.near) == 0
    assert np.all(np.isinf(r.distance))


def test_wrong_arguments(voftools):
    table = awkward_table(10, 1)
    for bad in (table[:, :8], table[0], np.array([["a"] * 9])):
        with pytest.raises(ValueError):
            voftools.distance(bad, 1.0)
    with pytest.raises(ValueError, match="to"):
        voftools.distance(table, 1.0, to="edges")
    with pytest.raises(ValueError):
        voftools.distance(table, 1.0, threads=0)


def low_interface():
    """Rows of phase 0 low in y only: gapfinder's x cut-off is not a number."""
    rows = []
    for i in range(6):
        rows += [[0.1 * i, 0.0, 0, 1, 1, 1, 1, -1, 0], [0.1 * i, 0.25, 0, 2, 2, 2, 2, 0, 0.5],
                 [0.1 * i, 1.0, 0, 3, 3, 3, 3, 1, 0]]
    return np.array(rows, dtype=float)


def test_gapfinder_warns_as_the_program_does(tmp_path, voftools):
    table = low_interface()
    voftools.write_table(tmp_path / "input", table, fmt="shortest")
    program = run_program("gapfinder.out", ["1", "5", "0"], tmp_path)
    with pytest.warns(UserWarning) as caught:
        voftools.gapfinder(table, 1, 5)
    assert len(caught) == 1
    text = str(caught[0].message)
    assert text.startswith("no interface vector was selected")
    assert program.stderr.decode() == "gapfinder.out: warning: " + text + "\n"

    # Fewer than half selected: a note, in the program's words.
    table = np.vstack([table, [[10, 100, 0, 4, 4, 4, 4, 0, 1]]])
    voftools.write_table(tmp_path / "input", table, fmt="shortest")
    program = run_program("gapfinder.out", ["1", "5", "0"], tmp_path)
    with pytest.warns(UserWarning, match="^only 1 of 7 rows") as caught:
        voftools.gapfinder(table, 1, 5)
    assert program.stderr.decode() == "gapfinder.out: note: " + str(caught[0].message) + "\n"

    # Every interface row selected: no warning.
    table[:, 0] += 20
    table[-1, 0] = 20
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        voftools.gapfinder(table, 1, 5)


@pytest.mark.parametrize("shape", ["sphere", "wave"])
def test_the_surface_distances_against_the_analytic_ones(tmp_path, voftools, shape):
    """--to surface on a generated field of known interface (radius or
    quarter wavelength 5 cells): the program writes the module's rows, and
    within 3 cells of the interface the distance is that of the shape to
    well under a tenth of a cell."""
    run([BIN_DIR / "vof-generate", "shape", "--shape", shape, "--cells", "5", "--output",
         "input", "--distances", "truth"], tmp_path)
    table = voftools.read_table(tmp_path / "input", 9)
    truth = np.loadtxt(tmp_path / "truth")
    cell = np.cbrt(table[:, 6])
    r = voftools.distance(table, 0.1, to="surface", threads=2)
    assert r.distance.tobytes() == voftools.distance(table, 0.1, to="surface",
                                                     threads=1).distance.tobytes()
    run_program("vof-distance", ["--to", "surface", "0.1"], tmp_path, threads=3)
    assert (tmp_path / "output").read_bytes() == near_text(r.near)
    close = np.abs(truth) <= 3 * cell
    error = np.abs(r.distance - truth)[close] / cell[close]
    assert close.sum() > 1000 and error.mean() <= 0.04 and error.max() <= 0.15
    # The cell-centre distances are far coarser, which the check above would miss.
    centres = voftools.distance(table, 0.1, to="cells")
    assert (np.abs(centres.distance - truth)[close] / cell[close]).mean() > 0.1
