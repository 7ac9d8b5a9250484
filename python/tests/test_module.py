"""The package's Python face: fork, a file cut short while read, paths,
VOF_THREADS, tables by column name, argument types, NaN rows, the values as
`output` holds them, write_table's warning, pickling, the stubs and the
documentation."""

import ast
import copy
import doctest
import inspect
import os
import pathlib
import pickle
import pydoc
import warnings

import numpy as np
import pandas as pd
import pytest

from conftest import (BIN_DIR, SOURCE_DIR, run, run_program, run_script, stats_text)
from test_stages import layered_field

Z_SPACING, MAX_DISTANCE, HALF_WIDTH, DISTANCE_SCALE = 0.05, 0.02, 0.002, 0.02


@pytest.fixture
def field():
    return layered_field(20_000, seed=21)


# --- fork ---------------------------------------------------------------

FORK_SCRIPT = r"""
import multiprocessing, os, sys, time
import numpy as np
import voftools

table = np.load(sys.argv[1])
expected = voftools.gapfinder(table, 0.05, 0.02, threads=4)   # the helpers are running now

def wait_for(pid, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            return os.waitstatus_to_exitcode(status)
        time.sleep(0.01)
    os.kill(pid, 9)
    os.waitpid(pid, 0)
    return "hung"

pid = os.fork()
if pid == 0:
    code = 3
    try:
        same = voftools.gapfinder(table, 0.05, 0.02, threads=4) == expected
        read = voftools.read_table(sys.argv[2], 9, threads=4)
        code = 0 if same and read.shape == table.shape else 4
    finally:
        os._exit(code)
print("fork:", wait_for(pid, 60))

# A pool forked after the parent has only read a table (the reader's threads).
voftools.read_table(sys.argv[2], 9, threads=4)
pool = multiprocessing.get_context("fork").Pool(2)
try:
    results = pool.starmap_async(voftools.gapfinder, [(table, 0.05, 0.02, 4)] * 3).get(timeout=60)
    print("pool:", all(r == expected for r in results), len(results))
except multiprocessing.TimeoutError:
    print("pool: hung")
finally:
    pool.terminate()
    pool.join()
"""


def test_a_forked_child_and_a_forked_pool_run_threaded_calls(tmp_path, voftools, field):
    np.save(tmp_path / "t.npy", field)
    voftools.write_table(tmp_path / "input", field, fmt="shortest")
    result = run_script(FORK_SCRIPT, [tmp_path / "t.npy", tmp_path / "input"], tmp_path,
                        timeout=150)
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines() == ["fork: 0", "pool: True 3"], result.stderr


# --- a file cut short while it is read -----------------------------------

SHRINK_SCRIPT = r"""
import atexit, os, sys, threading, time
import voftools

path = sys.argv[1]
text = b"0.125 1 2 3 4 5 6 7 8\n" * 2_000_000
atexit.register(lambda: print("atexit ran", flush=True))

def cut_while_read(size):
    # The reading's descriptor, and the cut once the reading is under way:
    # when its position is past the start (a reading through the
    # descriptor), or 20 ms after it opened (a mapping leaves it at 0).
    opened = None
    while not stop.is_set():
        for fd in os.listdir("/proc/self/fd"):
            try:
                if os.readlink(f"/proc/self/fd/{fd}") != path:
                    continue
                with open(f"/proc/self/fdinfo/{fd}") as info:
                    position = int(info.readline().split()[1])
            except (OSError, ValueError):
                continue
            opened = opened or time.monotonic()
            if 0 < position < size or (position == 0 and time.monotonic() - opened > 0.02):
                os.truncate(path, position // 2)
                cut.append(position)
                return

for attempt in range(20):
    with open(path, "wb") as f:
        f.write(text)
    stop, cut = threading.Event(), []
    cutter = threading.Thread(target=cut_while_read, args=(len(text),))
    cutter.start()
    try:
        table = voftools.read_table(path, 9, threads=1)
        outcome = f"read {table.shape[0]} rows"
    except OSError as failure:
        outcome = f"OSError: {failure}"
    stop.set()
    cutter.join()
    if cut:
        print(outcome, flush=True)
        break
print("the interpreter goes on", flush=True)
"""


def test_a_file_cut_short_while_read_raises_os_error(tmp_path):
    path = tmp_path / "shrinking"
    result = run_script(SHRINK_SCRIPT, [path], tmp_path, timeout=120)
    lines = result.stdout.splitlines()
    assert result.returncode == 0, result.stderr
    assert lines == [f"OSError: cannot read '{path}': the file shrank while it was being read",
                     "the interpreter goes on", "atexit ran"], result.stderr


# --- paths -----------------------------------------------------------------

class Named:
    def __init__(self, path):
        self.path = path

    def __fspath__(self):
        return self.path


@pytest.mark.parametrize("make", [str, os.fsencode, pathlib.Path, lambda p: Named(str(p)),
                                  lambda p: Named(os.fsencode(p))])
def test_paths_of_every_kind_name_the_file(tmp_path, voftools, make):
    values = np.array([[1.0, 2.0], [3.0, 4.5]])
    path = tmp_path / "t.txt"
    voftools.write_table(make(path), values)
    assert sorted(os.listdir(tmp_path)) == ["t.txt"]
    assert voftools.read_table(make(path), 2).tolist() == values.tolist()


def test_a_name_that_is_not_utf8_works_and_is_named_in_errors(tmp_path, voftools):
    name = os.fsencode(tmp_path) + b"/\xff.txt"
    voftools.write_table(name, np.ones((1, 3)))
    assert os.listdir(os.fsencode(tmp_path)) == [b"\xff.txt"]
    assert voftools.read_table(name, 3).shape == (1, 3)
    with pytest.raises(OSError) as failure:
        voftools.read_table(name + b"x", 3)
    assert os.fsdecode(name + b"x") in str(failure.value)


@pytest.mark.parametrize("name", ["nn.txt\0.png", b"nn.txt\0.png", pathlib.Path("nn.txt\0x")])
def test_a_nul_byte_in_a_name_raises_value_error(tmp_path, voftools, name, monkeypatch):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(ValueError, match="NUL"):
        voftools.write_table(name, np.ones((1, 1)))
    with pytest.raises(ValueError, match="NUL"):
        voftools.read_table(name, 1)
    assert os.listdir(tmp_path) == []


def test_a_path_of_another_type_raises_type_error(voftools):
    with pytest.raises(TypeError, match="path: expected str, bytes or os.PathLike, got int"):
        voftools.read_table(3, 9)


# --- VOF_THREADS -------------------------------------------------------------

def calls_using_threads(voftools, tmp_path, threads=None):
    table = layered_field(2_000, seed=3)
    voftools.write_table(tmp_path / "t", table, fmt="shortest", threads=threads)
    r = voftools.gapfinder(table, 0.1, 0.05, threads=threads)
    return [r, voftools.bandprofile(r.near, 0.005, 0.05, threads=threads),
            voftools.read_table(tmp_path / "t", 9, threads=threads)]


@pytest.mark.parametrize("value", ["abc", "0", "-3", "1.5", "99999999999", " 2", "2 ", "0x4"])
def test_a_bad_VOF_THREADS_raises_the_programs_refusal(tmp_path, voftools, monkeypatch, value):
    (tmp_path / "input").write_text("")
    program = run([BIN_DIR / "gapfinder.out", 1, 1, 0], tmp_path, env={"VOF_THREADS": value},
                  check=False)
    assert program.returncode == 2
    message = program.stderr.decode().splitlines()[0].removeprefix("gapfinder.out: ")
    monkeypatch.setenv("VOF_THREADS", value)
    table = np.zeros((3, 9))
    calls = [lambda: voftools.gapfinder(table, 0.1, 0.1),
             lambda: voftools.bandprofile(np.zeros((3, 5)), 0.1, 0.1),
             lambda: voftools.read_table(tmp_path / "input", 9),
             lambda: voftools.write_table(tmp_path / "out", table)]
    for call in calls:
        with pytest.raises(ValueError) as failure:
            call()
        assert str(failure.value) == message
        assert "VOF_THREADS" in message
    assert not (tmp_path / "out").exists()
    # A count given to the call takes precedence.
    calls_using_threads(voftools, tmp_path, threads=2)


def test_VOF_THREADS_is_read_at_each_call(tmp_path, voftools, monkeypatch):
    expected = calls_using_threads(voftools, tmp_path, threads=1)
    for value in ("3", "", "1"):
        monkeypatch.setenv("VOF_THREADS", value)
        got = calls_using_threads(voftools, tmp_path)
        assert got[0] == expected[0] and got[1] == expected[1]
        assert got[2].tobytes() == expected[2].tobytes()
        monkeypatch.setenv("VOF_THREADS", "none")
        with pytest.raises(ValueError, match="VOF_THREADS"):
            calls_using_threads(voftools, tmp_path)


# --- tables by column name ---------------------------------------------------

INPUT = ["x", "y", "z", "u", "v", "w", "weight", "phase", "area"]
ENSEMBLE = ["u", "v", "w", "weight", "distance"]


def frame(values, names, order, extra=()):
    columns = {name: values[:, names.index(name)] for name in order}
    for name in extra:
        columns[name] = np.arange(len(values), dtype=float)
    return pd.DataFrame(columns)


def structured(values, names, order, extra=()):
    dtype = [(name, "f8") for name in order] + [(name, "i4") for name in extra]
    out = np.zeros(len(values), dtype=dtype)
    for name in order:
        out[name] = values[:, names.index(name)]
    return out


class FieldFrame(pd.DataFrame):
    """A DataFrame of a library built on pandas."""


def subclassed_frame(values, names, order, extra=()):
    return FieldFrame(frame(values, names, order, extra))


@pytest.mark.parametrize("make", [frame, structured, subclassed_frame])
def test_named_columns_are_taken_by_name(voftools, field, make):
    expected = voftools.gapfinder(field, Z_SPACING, MAX_DISTANCE)
    order = ["y", "x", "phase", "z", "area", "u", "w", "v", "weight"]
    assert voftools.gapfinder(make(field, INPUT, order), Z_SPACING, MAX_DISTANCE) == expected
    with pytest.warns(UserWarning, match=r"table: columns left out: 'cell', 'time'") as notes:
        r = voftools.gapfinder(make(field, INPUT, order, ("cell", "time")), Z_SPACING,
                               MAX_DISTANCE)
    assert r == expected
    left_out = [n for n in notes if "left out" in str(n.message)]
    assert len(left_out) == 1 and left_out[0].filename == __file__, "not given at the call"

    s = voftools.bandprofile(expected.near, HALF_WIDTH, DISTANCE_SCALE)
    named = make(expected.near, ENSEMBLE, ["distance", "weight", "w", "v", "u"], ("snapshot",))
    with pytest.warns(UserWarning, match="ensemble: columns left out: 'snapshot'"):
        assert voftools.bandprofile(named, HALF_WIDTH, DISTANCE_SCALE) == s


@pytest.mark.parametrize("make", [frame, structured])
def test_a_missing_column_name_raises_value_error(voftools, field, make):
    with pytest.raises(ValueError, match=r"table: no column named 'phase'"):
        voftools.gapfinder(make(field, INPUT, [n for n in INPUT if n != "phase"]), 0.1, 0.1)
    with pytest.raises(ValueError, match=r"ensemble: no column named 'u', 'distance'"):
        voftools.bandprofile(make(field[:, :5], ENSEMBLE, ["v", "w", "weight"]), 0.1, 0.1)


def test_integer_labels_and_plain_arrays_keep_the_positional_rule(voftools, field):
    expected = voftools.gapfinder(field, Z_SPACING, MAX_DISTANCE)
    with warnings.catch_warnings():
        warnings.filterwarnings("error", message=".*left out")
        assert voftools.gapfinder(pd.DataFrame(field), Z_SPACING, MAX_DISTANCE) == expected
        shuffled = pd.DataFrame(field[:, ::-1], columns=range(8, -1, -1))
        assert voftools.gapfinder(shuffled, Z_SPACING, MAX_DISTANCE) != expected


def test_wrong_named_columns_raise_value_error(voftools, field):
    f = frame(field, INPUT, INPUT)
    f["phase"] = "gas"
    with pytest.raises(ValueError, match="column 'phase': expected real numbers"):
        voftools.gapfinder(f, 0.1, 0.1)
    twice = pd.DataFrame(field[:, [0, 0, 1, 2, 3, 4, 5, 6, 7, 8]], columns=["x"] + INPUT)
    with pytest.raises(ValueError, match="more than one column named 'x'"):
        voftools.gapfinder(twice, 0.1, 0.1)
    with pytest.raises(ValueError, match="one record per row"):
        voftools.gapfinder(structured(field, INPUT, INPUT).reshape(-1, 2), 0.1, 0.1)


def test_nullable_columns_become_nan(voftools):
    e = pd.DataFrame({name: [0.0, 0.0] for name in ENSEMBLE})
    e["u"] = pd.array([1, None], dtype="Int64")
    with pytest.warns(UserWarning, match="1 of 2 rows hold NaN"):
        s = voftools.bandprofile(e, 0.1, 1.0)
    plain = np.zeros((2, 5))
    plain[:, 0] = [1.0, np.nan]
    with pytest.warns(UserWarning, match="1 of 2 rows hold NaN"):
        assert s == voftools.bandprofile(plain, 0.1, 1.0)


def test_write_table_writes_named_tables_in_their_order(tmp_path, voftools):
    f = pd.DataFrame({"b": [1.0, 2.0], "a": [3, 4]})
    voftools.write_table(tmp_path / "t", f)
    assert (tmp_path / "t").read_text() == "1 3\n2 4\n"
    voftools.write_table(tmp_path / "s", structured(np.array([[1.5, 2.0]]), ["b", "a"], ["b", "a"]))
    assert (tmp_path / "s").read_text() == "1.5 2\n"


# --- argument types ----------------------------------------------------------

def every_call(voftools, tmp_path):
    """Each function with good arguments, by name."""
    (tmp_path / "t").write_text("1 2\n")
    return {
        "gapfinder": (voftools.gapfinder, dict(table=np.zeros((2, 9)), z_spacing=0.1,
                                               max_distance=0.1)),
        "bandprofile": (voftools.bandprofile, dict(ensemble=np.zeros((2, 5)), half_width=0.1,
                                                   distance_scale=0.1)),
        "read_table": (voftools.read_table, dict(path=tmp_path / "t", width=2)),
        "write_table": (voftools.write_table, dict(path=tmp_path / "w", array=np.zeros((1, 2)))),
    }


@pytest.mark.parametrize("function, argument, value", [
    ("gapfinder", "z_spacing", "0.01"), ("gapfinder", "max_distance", b"1"),
    ("gapfinder", "max_distance", None), ("gapfinder", "threads", "two"),
    ("gapfinder", "threads", 2.0), ("bandprofile", "half_width", "0.005"),
    ("bandprofile", "distance_scale", [0.1]), ("read_table", "width", "9"),
    ("read_table", "width", 9.0), ("write_table", "fmt", b"%g"),
])
def test_a_wrong_type_raises_a_short_type_error_naming_the_argument(tmp_path, voftools, function,
                                                                    argument, value):
    call, arguments = every_call(voftools, tmp_path)[function]
    arguments[argument] = value
    with pytest.raises(TypeError) as failure:
        call(**arguments)
    message = str(failure.value)
    assert message.startswith(f"{argument}: expected ") and len(message) < 120
    assert "array(" not in message


def test_numbers_of_every_real_type_are_taken(voftools):
    table = layered_field(1_000, seed=5)
    expected = voftools.gapfinder(table, 0.1, 0.05)
    for z in (np.float32(0.1), np.float64(0.1), np.array(0.1)):
        assert voftools.gapfinder(table, z, np.int64(0) + 0.05, threads=np.int32(2)) == expected
    assert voftools.gapfinder(table, 1, 2) == voftools.gapfinder(table, 1.0, 2.0)


# --- NaN rows ------------------------------------------------------------------

def nan_warnings(call):
    with warnings.catch_warnings(record=True) as notes:
        warnings.simplefilter("always")
        result = call()
    notes = [n for n in notes if "NaN" in str(n.message)]
    assert all(n.filename == __file__ for n in notes), "not given at the call"
    return result, [str(n.message) for n in notes]


def test_rows_holding_nan_give_one_warning_that_counts_them(voftools):
    table = layered_field(3_000, seed=8)  # 3 NaN u, no other NaN
    table[10, 0] = table[11, 2] = np.nan
    table[12, 7] = table[13, 7] = np.nan
    table[12, 4] = np.nan
    table[14, 8] = np.nan
    _, notes = nan_warnings(lambda: voftools.gapfinder(table, 0.1, 0.05))
    assert len(notes) == 1
    rows = int(np.isnan(table).any(axis=1).sum())
    assert notes[0].startswith(f"voftools.gapfinder: {rows} of 3000 rows hold NaN: 2 in x, y or z")
    assert "; 2 in phase: " in notes[0] and "; 1 in area: " in notes[0]
    in_uvw = int(np.isnan(table[:, 3:7]).any(axis=1).sum())
    assert f"; {in_uvw} in u, v, w or weight: " in notes[0]

    ensemble = np.ones((100, 5))
    ensemble[[3, 4], 4] = np.nan
    ensemble[[4, 5, 6], 0] = np.nan
    _, notes = nan_warnings(lambda: voftools.bandprofile(ensemble, 0.5, 1.0))
    assert notes == ["voftools.bandprofile: 4 of 100 rows hold NaN: 2 in distance: placed in no "
                     "bin; 3 in u, v, w or weight: counted in their bin, whose mean and RMS of "
                     "that component (of all three for weight) they make NaN"]


def test_no_nan_no_warning(voftools):
    # (A table without interface rows is still told so; only NaN is asked about here.)
    with warnings.catch_warnings():
        warnings.filterwarnings("error", message=".* hold NaN")
        voftools.gapfinder(np.ones((5, 9), dtype=np.int64), 0.1, 0.1)
        voftools.bandprofile(np.ones((5, 5)), 0.1, 0.1)
        voftools.bandprofile(np.empty((0, 5)), 0.1, 0.1)


def test_the_warnings_say_what_the_nan_rows_do(voftools):
    """The statements of the warnings, checked on a small field: a NaN
    phase is an interface vector with a NaN distance; a NaN position far
    from the interface finds no nearest vector; NaN in u makes its bin's
    mean u NaN; NaN in area makes area_total NaN."""
    table = layered_field(3_000, seed=8)
    table = table[~np.isnan(table).any(axis=1) & ~np.isinf(table).any(axis=1)]
    base = voftools.gapfinder(table, 0.1, 0.05)
    gas = np.flatnonzero(table[:, 7] == 1.0)[0]
    t = table.copy()
    t[gas, 7] = np.nan
    r, _ = nan_warnings(lambda: voftools.gapfinder(t, 0.1, 0.05))
    assert np.isnan(r.distance[gas]) and not np.isnan(r.near[:, 4]).any()
    assert r.vof_count == base.vof_count + (table[gas, 0] >= base.x_cutoff)
    t = table.copy()
    t[gas, 1] = np.nan
    r, _ = nan_warnings(lambda: voftools.gapfinder(t, 0.1, 0.05))
    assert abs(r.distance[gas]) > 1e3
    vof = np.flatnonzero((table[:, 7] == 0.0) & (table[:, 0] >= base.x_cutoff))[0]
    t = table.copy()
    t[vof, 8] = np.nan
    r, _ = nan_warnings(lambda: voftools.gapfinder(t, 0.1, 0.05))
    assert np.isnan(r.area_total)
    e = np.array([[1.0, 2, 3, 1, 0.0], [np.nan, 2, 3, 1, 0.0], [1.0, 2, 3, 1, np.nan]])
    s, _ = nan_warnings(lambda: voftools.bandprofile(e, 0.05, 1.0))
    assert s.binned_total == 2 and np.isnan(s.stats[5, 2]) and s.stats[5, 3] == 2.0


# --- the values as `output` holds them -------------------------------------------

def test_near_as_written_gives_the_command_line_chains_bytes(tmp_path, voftools, field):
    voftools.write_table(tmp_path / "input", field, fmt="shortest")
    run_program("gapfinder.out", [Z_SPACING, MAX_DISTANCE, 0], tmp_path)
    (tmp_path / "ensemble").write_bytes((tmp_path / "output").read_bytes())
    run_program("bandprofile.out", [HALF_WIDTH, DISTANCE_SCALE], tmp_path)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        r = voftools.gapfinder(field, Z_SPACING, MAX_DISTANCE)
        written = r.near_as_written()
        from_file = voftools.read_table(tmp_path / "output", 5)
        s = voftools.bandprofile(written, HALF_WIDTH, DISTANCE_SCALE)
    assert written.tobytes() == from_file.tobytes()
    assert not np.array_equal(written, r.near, equal_nan=True), "nothing was rounded"
    assert (tmp_path / "stats-output").read_bytes() == stats_text(s.stats)
    assert r.near_as_written(threads=1).tobytes() == written.tobytes()


# --- write_table's warning -------------------------------------------------------

def test_write_table_warns_when_values_do_not_read_back(tmp_path, voftools):
    values = np.array([[1 / 3, 0.5, 2.0], [np.nan, -np.inf, 1e-7]])
    with pytest.warns(UserWarning) as notes:
        voftools.write_table(tmp_path / "t", values)
    assert [str(n.message) for n in notes] == [
        "voftools.write_table: 1 of 6 values do not read back as written with fmt='%g'; "
        "fmt=\"shortest\" writes text that reads back to the same doubles"]
    assert notes[0].filename == __file__
    with pytest.warns(UserWarning, match="2 of 6 values .* fmt='%0.1f'; fmt=\"shortest\""):
        voftools.write_table(tmp_path / "t", values, fmt="%0.1f")
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        voftools.write_table(tmp_path / "t", values, fmt="shortest")
        voftools.write_table(tmp_path / "t", values[:, 1:])
        voftools.write_table(tmp_path / "t", np.array([[-0.0, 123456.0, 1.5e300]]))


# --- pickling ----------------------------------------------------------------------

def test_results_pickle_and_compare_equal(voftools, field):
    field = field.copy()
    field[:, 1] = np.nan  # NaN cut-offs must equal themselves too
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        results = [voftools.gapfinder(layered_field(5_000, seed=6), 0.1, 0.05),
                   voftools.gapfinder(field, 0.1, 0.05),
                   voftools.gapfinder(np.empty((0, 9)), 0.1, 0.05)]
    results.append(voftools.bandprofile(results[0].near, 0.005, 0.05))
    for r in results:
        for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
            back = pickle.loads(pickle.dumps(r, protocol=protocol))
            assert type(back) is type(r) and back == r
            for name in r._fields:
                a, b = getattr(r, name), getattr(back, name)
                assert np.asarray(a).tobytes() == np.asarray(b).tobytes()
        assert copy.deepcopy(r) == r and copy.copy(r) == r
    assert np.isnan(results[1].y_cutoff)
    assert results[0] != results[2] and results[0] != results[3]
    assert b"voftools\nGapfinderResult" in pickle.dumps(results[0], protocol=0)


def test_results_are_read_only(voftools):
    r = voftools.gapfinder(np.zeros((2, 9)), 0.1, 0.1)
    for name in ("near", "row_count", "anything"):
        with pytest.raises(AttributeError):
            setattr(r, name, 1)
    assert "near=<2 x 5 array>" in repr(r) or "near=<" in repr(r)


# --- stubs and documentation -----------------------------------------------------

PACKAGE = pathlib.Path(__import__("voftools").__file__).parent


def stub_tree():
    return ast.parse((PACKAGE / "__init__.pyi").read_text())


def stub_parameters(node):
    a = node.args
    names = [p.arg for p in a.posonlyargs + a.args + a.kwonlyargs]
    return names, [ast.literal_eval(d) for d in a.defaults]


def test_the_stubs_have_every_public_name_with_its_signature(voftools):
    assert (PACKAGE / "py.typed").exists()
    tree = stub_tree()
    stubbed = {node.name: node for node in tree.body
               if isinstance(node, (ast.FunctionDef, ast.ClassDef))}
    assigned = {t.target.id for t in tree.body if isinstance(t, ast.AnnAssign)}
    assigned |= {n.id for t in tree.body if isinstance(t, ast.Assign) for n in t.targets}
    for name in voftools.__all__:
        assert name in stubbed or name in assigned, f"{name} has no stub"
        value = getattr(voftools, name)
        if inspect.isfunction(value):
            names, defaults = stub_parameters(stubbed[name])
            signature = inspect.signature(value)
            assert names == list(signature.parameters), name
            assert defaults == [p.default for p in signature.parameters.values()
                                if p.default is not inspect.Parameter.empty], name
        elif inspect.isclass(value):
            members = {n.name for n in stubbed[name].body if isinstance(n, ast.FunctionDef)}
            for field in getattr(value, "_fields", ()):
                assert field in members, f"{name}.{field} has no stub"
            for method in ("near_as_written",):
                if hasattr(value, method):
                    assert method in members


def test_help_shows_every_function_with_an_example(tmp_path, voftools, monkeypatch):
    text = pydoc.render_doc(voftools, renderer=pydoc.plaintext)
    functions = [n for n in voftools.__all__ if inspect.isfunction(getattr(voftools, n))]
    assert set(functions) >= {"gapfinder", "bandprofile", "read_table", "write_table"}
    for name in functions:
        doc = getattr(voftools, name).__doc__
        assert f"{name}(" in text and ">>> " in doc, name
    assert ">>> " in voftools.GapfinderResult.near_as_written.__doc__
    assert "u v w weight distance" in voftools.GapfinderResult.near.__doc__
    # The examples run as they are shown.
    monkeypatch.chdir(tmp_path)
    results = doctest.testmod(voftools, optionflags=doctest.ELLIPSIS)
    assert results.failed == 0 and results.attempted >= 3 * len(functions)


@pytest.mark.parametrize("layout", ["contiguous", "fortran", "strided"])
def test_nan_rows_are_counted_as_numpy_counts_them(voftools, layout):
    """Many chunks, NaN and infinities (which the fast sweep must pass on to
    the exact count) in every column, in every layout."""
    rng = np.random.default_rng(4)
    table = layered_field(200_000, seed=12)
    for c in range(9):
        table[rng.integers(0, len(table), 40), c] = np.nan
        table[rng.integers(0, len(table), 40), c] = -np.inf
    ensemble = table[:, 3:8].copy()
    make = {"contiguous": np.ascontiguousarray, "fortran": np.asfortranarray,
            "strided": lambda a: np.repeat(a, 2, axis=1)[:, ::2]}[layout]
    for call, values, groups in [
            (lambda t: voftools.gapfinder(t, 0.05, 0.02), table,
             [(0, 1, 2), (7,), (3, 4, 5, 6), (8,)]),
            (lambda e: voftools.bandprofile(e, 0.002, 0.02), ensemble, [(4,), (0, 1, 2, 3)])]:
        nan = np.isnan(values)
        expected = f"{int(nan.any(axis=1).sum())} of {len(values)} rows hold NaN: " + "; ".join(
            f"{int(nan[:, list(g)].any(axis=1).sum())} in" for g in groups)
        _, notes = nan_warnings(lambda: call(make(values)))
        assert len(notes) == 1
        got = notes[0].split(": ", 1)[1]
        assert got.split(": ")[0] == expected.split(": ")[0]
        assert [p.split(" in ")[0] for p in got.split(": ", 1)[1].split("; ")] == [
            p.split(" in")[0] for p in expected.split(": ", 1)[1].split("; ")]


def test_distance_and_profile_go_through_the_same_helpers(voftools):
    """voftools.distance and voftools.profile take tables by name and warn of
    NaN rows as the other functions do: a DataFrame in another column order
    gives the plain array's result."""
    field = layered_field(500, seed=2)
    order = ["phase", "x", "y", "z", "u", "v", "w", "weight", "area"]
    with pytest.warns(UserWarning, match="voftools.distance: 3 of 500 rows hold NaN"):
        by_name = voftools.distance(frame(field, INPUT, order), 0.5, threads=2)
    with pytest.warns(UserWarning, match="voftools.distance: 3 of 500 rows hold NaN"):
        plain = voftools.distance(field, 0.5, threads=1)
    assert by_name == plain and by_name.row_count == 500 and "distance" in voftools.__all__
    with pytest.raises(TypeError, match="max_distance: expected a real number"):
        voftools.distance(field, "0.5")
    ensemble = field[:, 3:8]
    with pytest.warns(UserWarning, match="voftools.profile: 3 of 500 rows hold NaN"):
        p = voftools.profile(frame(ensemble, ENSEMBLE, ENSEMBLE[::-1]), edges=[0, 1])
    with pytest.warns(UserWarning, match="voftools.profile: 3 of 500 rows hold NaN"):
        q = voftools.profile(ensemble, edges=[0, 1])
    assert p.keys() == q.keys() and all(
        np.array_equal(p[k], q[k], equal_nan=True) for k in p) and "profile" in voftools.__all__
