"""voftools.gapfinder and voftools.bandprofile against gapfinder.out and
bandprofile.out on the same tables: the same bytes once formatted."""

import numpy as np
import pytest

from conftest import (area_text, gapfinder_stdout, near_text, run, run_program, stats_text,
                      BIN_DIR)


def layered_field(rows, seed):
    """A table like a solver's: cells in z layers (with equal z values, so the
    order of equal keys matters), a wavy interface, both phases and the
    interface value 0, a few NaN and infinite values."""
    rng = np.random.default_rng(seed)
    layers = max(2, int(round(rows ** (1 / 3))))
    t = np.empty((rows, 9))
    t[:, 0] = rng.random(rows)
    t[:, 1] = rng.random(rows)
    t[:, 2] = rng.integers(0, layers, rows) * (1.0 / layers)
    t[:, 3:6] = rng.normal(size=(rows, 3))
    t[:, 6] = rng.random(rows) * 1e-3
    surface = 0.7 + 0.1 * np.sin(6 * t[:, 0]) * np.cos(4 * t[:, 2])
    gap = t[:, 1] - surface
    t[:, 7] = np.where(gap > 0.01, 1.0, np.where(gap < -0.01, -1.0, 0.0))
    t[:, 8] = np.where(t[:, 7] == 0.0, rng.random(rows) * 1e-4, 0.0)
    # Values the formatting and the comparisons must carry exactly.
    t[rng.integers(0, rows, 3), 3] = np.nan
    t[rng.integers(0, rows, 3), 4] = np.inf
    t[rng.integers(0, rows, 3), 7] = 0.5
    return t


def run_programs(tmp_path, voftools, table, z_spacing, max_distance, threads=None):
    voftools.write_table(tmp_path / "input", table, fmt="shortest")
    return run_program("gapfinder.out", [z_spacing, max_distance, 0], tmp_path, threads)


def check_bandprofile(tmp_path, voftools, ensemble, half_width, distance_scale):
    """bandprofile.out on `ensemble` written as shortest text, and the module
    on the array itself."""
    voftools.write_table(tmp_path / "ensemble", ensemble, fmt="shortest")
    band = run_program("bandprofile.out", [half_width, distance_scale], tmp_path)
    s = voftools.bandprofile(ensemble, half_width, distance_scale)
    assert (tmp_path / "stats-output").read_bytes() == stats_text(s.stats)
    assert band.stdout == b"\nStatistics from %d vectors computed\n\n" % s.binned_total


def check_against_programs(tmp_path, voftools, table, z_spacing, max_distance, half_width,
                           distance_scale):
    before = table.copy()
    gap = run_programs(tmp_path, voftools, table, z_spacing, max_distance)
    r = voftools.gapfinder(table, z_spacing, max_distance)

    assert np.array_equal(table, before, equal_nan=True), "the caller's table was changed"
    assert gap.stdout == gapfinder_stdout(r)
    assert (tmp_path / "_Area_ULeye").read_bytes() == area_text(r)
    output = (tmp_path / "output").read_bytes()
    assert near_text(r.near) == output
    voftools.write_table(tmp_path / "near", r.near, fmt="%g")
    assert (tmp_path / "near").read_bytes() == output

    # The statistics of the near rows at full precision, and of the rows as
    # `output` holds them (the usual route between the programs).
    near = r.near.copy()
    check_bandprofile(tmp_path, voftools, r.near, half_width, distance_scale)
    assert np.array_equal(r.near, near, equal_nan=True), "the caller's ensemble was changed"
    check_bandprofile(tmp_path, voftools, voftools.read_table(tmp_path / "output", 5),
                      half_width, distance_scale)

    # Every row's distance, in table order: the near ones, sorted, are the
    # distance column of `output`.
    assert r.distance.shape == (table.shape[0],)
    near = np.abs(r.distance) <= max_distance
    assert np.array_equal(np.sort(r.distance[near]), r.near[:, 4])
    return r


@pytest.mark.parametrize("z_spacing, max_distance", [(0.1, 0.05), (0.3, 2.0), (0.01, 0.0)])
def test_10000_rows_give_the_programs_bytes(tmp_path, voftools, z_spacing, max_distance):
    table = layered_field(10_000, seed=1)
    check_against_programs(tmp_path, voftools, table, z_spacing, max_distance, 0.005, 0.05)


def test_generated_field_gives_the_programs_bytes(tmp_path, voftools):
    arguments = run([BIN_DIR / "vof-generate", "field", "--rows", "10000", "--seed", "3",
                     "--output", "field", "--print-arguments"], tmp_path).stdout.split()
    z_spacing, max_distance, half_width, distance_scale = (float(a) for a in arguments)
    table = np.loadtxt(tmp_path / "field")
    check_against_programs(tmp_path, voftools, table, z_spacing, max_distance, half_width,
                           distance_scale)


@pytest.mark.slow
def test_1000000_rows_give_the_programs_bytes(tmp_path, voftools):
    arguments = run([BIN_DIR / "vof-generate", "field", "--rows", "1000000", "--seed", "5",
                     "--output", "field", "--print-arguments"], tmp_path).stdout.split()
    z_spacing, max_distance, half_width, distance_scale = (float(a) for a in arguments)
    table = voftools.read_table(tmp_path / "field", 9)
    assert table.shape == (1_000_000, 9)
    check_against_programs(tmp_path, voftools, table, z_spacing, max_distance, half_width,
                           distance_scale)


@pytest.mark.slow
def test_1000000_shuffled_rows_give_the_programs_bytes(tmp_path, voftools):
    table = layered_field(1_000_000, seed=7)
    check_against_programs(tmp_path, voftools, table, 0.02, 0.01, 0.0005, 0.01)


def adversarial_field(kind):
    """Tables of 200,000 rows (several chunks of the copy) that the cut-offs
    and the first sort must take exactly: NaN y first, last, at edges of
    chunks and inside them, zeros of both signs in y and phase, rows of
    phase 0 so many, in one chunk or everywhere, that the x cut-off reads
    the whole table; z in order (in levels, with both zeros), in order but
    for a few rows moved, or with a NaN among levels in order."""
    t = layered_field(200_000, seed=13)
    if kind == "nan-y":
        t[[0, 65535, 65536, 100_000, 199_999], 1] = np.nan
    elif kind == "signed-zeros":
        t[::7, 1] = -0.0
        t[1::7, 1] = 0.0
        t[t[:, 7] == 0.0, 7] = -0.0
    elif kind == "phase-0-in-one-chunk":
        t[70_000:90_000, 7] = 0.0
    elif kind == "phase-0-everywhere":
        t[:, 7] = 0.0
    elif kind.startswith("z-"):
        t = t[np.argsort(t[:, 2], kind="stable")]
        t[t[:, 2] == 0.0, 2] = np.where(np.arange((t[:, 2] == 0.0).sum()) % 2, -0.0, 0.0)
        rng = np.random.default_rng(17)
        if kind == "z-a-few-moved":
            a, b = rng.integers(0, len(t), (2, 500))
            t[a], t[b] = t[b].copy(), t[a].copy()
        elif kind == "z-nan":
            t[100_000, 2] = np.nan
    return t


@pytest.mark.parametrize("kind", ["nan-y", "signed-zeros", "phase-0-in-one-chunk",
                                  "phase-0-everywhere", "z-in-order", "z-a-few-moved", "z-nan"])
def test_adversarial_tables_give_the_programs_bytes(tmp_path, voftools, kind):
    check_against_programs(tmp_path, voftools, adversarial_field(kind), 0.05, 0.02, 0.002, 0.02)


def test_thread_counts_give_identical_arrays(voftools):
    table = layered_field(50_000, seed=11)
    results = [voftools.gapfinder(table, 0.05, 0.02, threads=t) for t in (1, 2, 8)]
    stats = [voftools.bandprofile(results[0].near, 0.002, 0.02, threads=t) for t in (1, 2, 8)]
    for r in results[1:]:
        for name in ("y_cutoff", "x_cutoff", "area_total", "row_count", "vof_count"):
            assert np.float64(getattr(r, name)).tobytes() == np.float64(getattr(results[0], name)).tobytes()
        assert r.near.tobytes() == results[0].near.tobytes()
        assert r.distance.tobytes() == results[0].distance.tobytes()
    for s in stats[1:]:
        assert s.stats.tobytes() == stats[0].stats.tobytes()
        assert s.binned_total == stats[0].binned_total


def test_threads_default_follows_VOF_THREADS(tmp_path, voftools):
    script = ("import numpy as np, voftools; "
              "t = np.load('t.npy'); r = voftools.gapfinder(t, 0.05, 0.02); "
              "np.save('d.npy', r.distance)")
    table = layered_field(5_000, seed=2)
    np.save(tmp_path / "t.npy", table)
    distances = []
    for threads in ("1", "3"):
        run(["/usr/bin/python3", "-c", script], tmp_path, env={"VOF_THREADS": threads})
        distances.append(np.load(tmp_path / "d.npy"))
    expected = voftools.gapfinder(table, 0.05, 0.02, threads=1).distance
    for d in distances:
        assert d.tobytes() == expected.tobytes()


def test_every_layout_of_the_same_values_gives_the_same_result(voftools):
    table = layered_field(3_000, seed=4)
    expected = voftools.gapfinder(table, 0.1, 0.05)
    fortran = np.asfortranarray(table)
    strided = np.repeat(table, 2, axis=1)[:, ::2]
    reversed_rows = table[::-1][::-1]
    as_lists = table.tolist()
    for layout in (fortran, strided, reversed_rows, as_lists, table.astype(">f8")):
        r = voftools.gapfinder(layout, 0.1, 0.05)
        assert r.near.tobytes() == expected.near.tobytes()
        assert r.distance.tobytes() == expected.distance.tobytes()
    near = expected.near
    s = voftools.bandprofile(near, 0.005, 0.05)
    for layout in (np.asfortranarray(near), np.repeat(near, 2, axis=0)[::2], near.tolist()):
        assert voftools.bandprofile(layout, 0.005, 0.05).stats.tobytes() == s.stats.tobytes()


def test_integer_tables_are_taken_as_their_values(voftools):
    table = np.array([[0, 0, 0, 1, 2, 3, 1, 0, 1], [1, 1, 0, 4, 5, 6, 1, 1, 0],
                      [0, 1, 1, 7, 8, 9, 1, -1, 0]], dtype=np.int32)
    r = voftools.gapfinder(table, 1.0, 10.0)
    assert r.distance.tobytes() == voftools.gapfinder(table.astype(float), 1.0, 10.0).distance.tobytes()


def test_an_empty_table_gives_what_the_program_gives_for_an_empty_input(tmp_path, voftools):
    empty = np.empty((0, 9))
    (tmp_path / "input").write_bytes(b"")
    gap = run_program("gapfinder.out", [0.1, 0.1, 0], tmp_path)
    r = voftools.gapfinder(empty, 0.1, 0.1)
    assert gap.stdout == gapfinder_stdout(r)
    assert (tmp_path / "_Area_ULeye").read_bytes() == area_text(r)
    assert r.near.shape == (0, 5) and r.distance.shape == (0,)
    (tmp_path / "ensemble").write_bytes(b"")
    run_program("bandprofile.out", [0.1, 1.0], tmp_path)
    s = voftools.bandprofile(np.empty((0, 5)), 0.1, 1.0)
    assert (tmp_path / "stats-output").read_bytes() == stats_text(s.stats)
    assert s.binned_total == 0


def test_results_are_the_callers_to_keep(voftools):
    table = layered_field(2_000, seed=9)
    r = voftools.gapfinder(table, 0.1, 0.05)
    near, distance = r.near, r.distance
    del r
    again = voftools.gapfinder(table, 0.1, 0.05)
    assert near.tobytes() == again.near.tobytes()
    assert distance.tobytes() == again.distance.tobytes()
    with pytest.raises(AttributeError):
        again.x_cutoff = 1.0


@pytest.mark.parametrize("table, message", [
    (np.zeros((4, 8)), r"shape \(n, 9\), got shape \(4, 8\)"),
    (np.zeros(9), r"shape \(n, 9\), got shape \(9,\)"),
    (np.zeros((2, 3, 9)), r"got shape \(2, 3, 9\)"),
    (np.zeros((4, 9), dtype=complex), "expected real numbers"),
    (np.full((4, 9), "a"), "expected real numbers"),
    (np.array([[object()] * 9]), "expected real numbers"),
    (np.zeros((4, 9), dtype=bool), "expected real numbers"),
    ([[1, 2, 3], [4, 5]], ""),
    (5.0, r"got shape \(\)"),
])
def test_wrong_tables_raise_value_error(voftools, table, message):
    with pytest.raises(ValueError, match=message):
        voftools.gapfinder(table, 0.1, 0.1)


@pytest.mark.parametrize("ensemble, message", [
    (np.zeros((4, 9)), r"shape \(k, 5\), got shape \(4, 9\)"),
    (np.zeros((5,)), r"got shape \(5,\)"),
    (np.zeros((4, 5), dtype=np.complex64), "expected real numbers"),
])
def test_wrong_ensembles_raise_value_error(voftools, ensemble, message):
    with pytest.raises(ValueError, match=message):
        voftools.bandprofile(ensemble, 0.1, 0.1)


@pytest.mark.parametrize("threads", [0, -2, 100000])
def test_wrong_thread_counts_raise_value_error(voftools, threads):
    with pytest.raises(ValueError, match="threads"):
        voftools.gapfinder(np.zeros((3, 9)), 0.1, 0.1, threads=threads)
    with pytest.raises(ValueError, match="threads"):
        voftools.bandprofile(np.zeros((3, 5)), 0.1, 0.1, threads=threads)


def test_non_numbers_for_the_arguments_raise_type_error(voftools):
    with pytest.raises(TypeError):
        voftools.gapfinder(np.zeros((3, 9)), "a", 0.1)
    with pytest.raises(TypeError):
        voftools.gapfinder(np.zeros((3, 9)), 0.1, 0.1, threads="two")


def test_module_is_documented(voftools):
    assert voftools.__version__
    for f in (voftools.gapfinder, voftools.bandprofile, voftools.read_table,
              voftools.write_table):
        assert f.__doc__ and len(f.__doc__) > 100
    assert "u v w weight distance" in voftools.GapfinderResult.near.__doc__


def test_the_interpreter_runs_on_while_the_stages_do(voftools):
    """The stages run without the interpreter's lock: another thread keeps
    running Python code in the middle of a call, and calls from several
    threads at once give the results of one call alone."""
    import threading
    import time

    table = layered_field(400_000, seed=13)
    expected = voftools.gapfinder(table, 0.05, 0.02, threads=2)
    window = {}
    results = []

    def call():
        window["begin"] = time.perf_counter()
        results.append(voftools.gapfinder(table, 0.05, 0.02, threads=1))
        window["end"] = time.perf_counter()

    worker = threading.Thread(target=call)
    ticks = []
    worker.start()
    while worker.is_alive():
        ticks.append(time.perf_counter())
    worker.join()
    begin, end = window["begin"], window["end"]
    margin = (end - begin) / 4
    assert any(begin + margin < t < end - margin for t in ticks)

    workers = [threading.Thread(target=lambda: results.append(
        voftools.gapfinder(table, 0.05, 0.02, threads=3))) for _ in range(4)]
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    assert len(results) == 5
    for r in results:
        assert r.distance.tobytes() == expected.distance.tobytes()
        assert r.near.tobytes() == expected.near.tobytes()
