"""voftools.read_table against the programs' reading rule (one fscanf
"%lf " per value, taken `width` at a time; the first read that fails ends
the reading and its row is not counted) and against the programs
themselves, and voftools.write_table's formats."""

import ctypes
import os
import struct
import warnings

import numpy as np
import pytest

from conftest import BIN_DIR, c_number, gapfinder_stdout, near_text, run, run_program

libc = ctypes.CDLL(None, use_errno=True)
libc.fopen.restype = ctypes.c_void_p
libc.fopen.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
libc.fclose.argtypes = [ctypes.c_void_p]
libc.fscanf.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.POINTER(ctypes.c_double)]


def fscanf_table(path, width):
    """The table as the C library's fscanf reads it, ending at the first
    read that fails (where a later read of the same row might still
    convert, after a lone sign, the programs end too)."""
    stream = libc.fopen(os.fsencode(path), b"r")
    assert stream
    rows = []
    try:
        while True:
            row = []
            result = 1
            value = ctypes.c_double()
            for _ in range(width):
                result = libc.fscanf(stream, b"%lf ", ctypes.byref(value))
                if result != 1:
                    break
                row.append(value.value)
            if result != 1:
                break
            rows.append(row)
    finally:
        libc.fclose(stream)
    return np.array(rows, dtype=float).reshape(-1, width)


def same_bits(a, b):
    return a.shape == b.shape and a.tobytes() == b.tobytes()


# Tables with what the C library's reading takes and what it stops at.
TABLES = {
    "hex": "0x1p-3 0X1.8P1 -0x.8p0 0x1.fffffffffffffp1023 0x1p-1074\n0x10 0xAp0 1 2 3\n",
    "inf and nan": "inf -inf INF Infinity -INFINITY nan -nan NAN nan(123) 1\n",
    "near-misses": "1e5 1E-5 .5 5. +7 -0 00012 1e400 1e-400 4.9e-324\n2.4703282292062327e-324 "
                   "2.4703282292062328e-324 0.1000000000000000055511151231257827 "
                   "9007199254740993 1.7976931348623157e308 1.7976931348623158e308\n",
    "line breaks carry no meaning": "1\n2 3\n\n4\t5 6\r\n7 8 9 10 11",
    "text ending a row": "1 2 3 4 5 6 7 8 9\n10 11 12 abc 14 15 16 17 18\n",
    "text ending the table": "1 2 3 4 5 6 7 8 9 end\n",
    "a lone sign": "1 2 3 4 5 6 7 8 9\n1 - 3 4 5 6 7 8 9 1 2 3 4 5 6 7 8 9\n",
    "infin is consumed and fails": "1 2 3 4 5 6 7 8 9 infin 1 2 3 4 5 6 7 8\n",
    "exponent without digits": "1 2 3 4 5 6 7 8 9e 10\n",
    "partial last row": "1 2 3 4 5 6 7 8 9 10 11 12\n",
    "empty": "",
    "a header line": "x y z u v w weight phase area\n1 2 3 4 5 6 7 8 9\n",
    "only white space": " \n\t\n",
    "no final line break": "1 2 3 4 5 6 7 8 9",
}


@pytest.mark.parametrize("name", sorted(TABLES))
@pytest.mark.parametrize("width", [1, 5, 9])
def test_read_table_reads_as_fscanf_does(tmp_path, voftools, name, width):
    path = tmp_path / "table"
    path.write_text(TABLES[name])
    expected = fscanf_table(path, width)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        try:
            got = voftools.read_table(path, width)
        except ValueError as failure:
            # Text before the first row: the programs stop there too.
            assert expected.shape[0] == 0 and "no rows" in str(failure)
            return
    assert same_bits(got, expected), f"{got!r} != {expected!r}"
    assert got.dtype == np.float64 and got.flags.c_contiguous


@pytest.mark.parametrize("name", sorted(TABLES))
def test_read_table_takes_the_rows_gapfinder_takes(tmp_path, voftools, name):
    (tmp_path / "input").write_text(TABLES[name])
    program = run([BIN_DIR / "gapfinder.out", 1.0, 1e300, 0], tmp_path, check=False)
    said = [line.removeprefix("gapfinder.out: ").replace("input", str(tmp_path / "input"), 1)
            for line in program.stderr.decode().splitlines()]
    # What it says of its selection of interface vectors comes from
    # voftools.gapfinder, below; the rest is the reading's.
    selection_lines = [line for line in said
                       if line.startswith(("warning: no interface vector", "note: only "))]
    selection = [line.split(": ", 1)[1] for line in selection_lines]
    said = [line for line in said if line not in selection_lines]
    if program.returncode != 0:
        with pytest.raises(ValueError) as failure:
            voftools.read_table(tmp_path / "input", 9)
        assert [str(failure.value)] == said
        return
    with warnings.catch_warnings(record=True) as notes:
        warnings.simplefilter("always")
        table = voftools.read_table(tmp_path / "input", 9)
    assert [str(n.message) for n in notes] == said
    with warnings.catch_warnings(record=True) as notes:
        warnings.simplefilter("always")
        r = voftools.gapfinder(table, 1.0, 1e300)
    # The warning about rows holding NaN is the module's own (test_module.py).
    assert [str(n.message) for n in notes if " hold NaN: " not in str(n.message)] == selection
    assert program.stdout == gapfinder_stdout(r)
    assert (tmp_path / "output").read_bytes() == near_text(r.near)


def test_text_ending_gives_the_programs_note(tmp_path, voftools):
    (tmp_path / "input").write_text(TABLES["text ending a row"])
    program = run_program("gapfinder.out", [0.1, 0.1, 0], tmp_path)
    with pytest.warns(UserWarning) as records:
        table = voftools.read_table(tmp_path / "input", 9)
    assert table.shape == (1, 9)
    note = program.stderr.decode().splitlines()[0]  # then the word on its selection
    assert note.startswith("gapfinder.out: input: ")
    assert str(records[0].message) == str(tmp_path / "input") + note[len("gapfinder.out: input"):]


def test_a_large_table_reads_as_the_plain_rule(tmp_path, voftools):
    rng = np.random.default_rng(5)
    values = rng.normal(size=(200_000, 9)) * 10.0 ** rng.integers(-300, 300, size=(200_000, 9))
    path = tmp_path / "table"
    voftools.write_table(path, values, fmt="shortest")
    for threads in (1, 4):
        assert same_bits(voftools.read_table(path, 9, threads=threads), values)


def test_missing_and_unreadable_files_raise_os_error(tmp_path, voftools):
    with pytest.raises(OSError, match="cannot open '.*missing': No such file or directory"):
        voftools.read_table(tmp_path / "missing", 9)
    with pytest.raises(OSError):
        voftools.read_table(tmp_path, 9)
    with pytest.raises(ValueError, match="width"):
        voftools.read_table(tmp_path / "missing", 0)


def special_values():
    negative_nan = struct.unpack("<d", struct.pack("<Q", 0xFFF8000000000000))[0]
    return np.array([[0.0, -0.0, 1.0, -1.5, 1e-300, 5e-324],
                     [np.inf, -np.inf, np.nan, negative_nan, 1.7976931348623157e308, 0.1],
                     [123456789.0, 1e16, 2.0 ** 53 + 2, 1 / 3, -2e-7, 100000.0]])


def test_shortest_text_reads_back_to_the_same_doubles(tmp_path, voftools):
    rng = np.random.default_rng(3)
    random_bits = rng.integers(0, 2 ** 63, size=(10_000, 6), dtype=np.uint64).view(np.float64)
    values = np.vstack([special_values(), random_bits])
    path = tmp_path / "table"
    voftools.write_table(path, values, fmt="shortest")
    back = voftools.read_table(path, 6)
    finite = np.isfinite(values)
    assert np.array_equal(back[finite], values[finite])
    assert np.array_equal(np.isnan(back), np.isnan(values))
    assert np.array_equal(np.signbit(back), np.signbit(values))
    assert same_bits(fscanf_table(path, 6), back)
    # As short as Python's repr, which is the shortest round-trip text.
    for token in path.read_text().split():
        if np.isfinite(float(token)):
            assert len(token) <= len(repr(float(token)))


@pytest.mark.parametrize("fmt", ["%g", "%0.3f", "%0.4f", "%0.0f"])
def test_printf_formats_give_printfs_bytes(tmp_path, voftools, fmt):
    values = special_values()
    path = tmp_path / "table"
    voftools.write_table(path, values, fmt=fmt)
    expected = "".join(" ".join(c_number(fmt, v) for v in row) + "\n" for row in values)
    assert path.read_text() == expected


def test_a_flat_array_is_one_column(tmp_path, voftools):
    voftools.write_table(tmp_path / "column", np.array([1.0, 2.5, -3.0]))
    assert (tmp_path / "column").read_text() == "1\n2.5\n-3\n"


@pytest.mark.parametrize("array, fmt, error, message", [
    (np.zeros((2, 3)), "%f", ValueError, "fmt"),
    (np.zeros((2, 3)), "%0.10f", ValueError, "fmt"),
    (np.zeros((2, 0)), "%g", ValueError, "at least one value"),
    (np.zeros((2, 3, 4)), "%g", ValueError, "shape"),
    (np.array([["a", "b"]]), "%g", ValueError, "real numbers"),
])
def test_wrong_arrays_and_formats_raise(tmp_path, voftools, array, fmt, error, message):
    with pytest.raises(error, match=message):
        voftools.write_table(tmp_path / "out", array, fmt=fmt)
    assert not (tmp_path / "out").exists()


def test_a_failed_write_leaves_the_old_file(tmp_path, voftools):
    path = tmp_path / "out"
    path.write_text("old\n")
    with pytest.raises(OSError):
        voftools.write_table(tmp_path / "no-such-directory" / "out", np.zeros((2, 2)))
    with pytest.raises(OSError):
        voftools.write_table("/dev/full", np.zeros((100_000, 2)))
    assert path.read_text() == "old\n"
