"""Shared helpers for the voftools and vof-import tests.

The build directory's programs are found through VOF_BIN_DIR and the module
through PYTHONPATH, both set by CTest (see tests.cmake)."""

import math
import os
import re
import pathlib
import resource
import subprocess

import pytest

BIN_DIR = pathlib.Path(os.environ.get("VOF_BIN_DIR", "build/bin")).resolve()
SOURCE_DIR = pathlib.Path(__file__).resolve().parents[2]
VOF_IMPORT = SOURCE_DIR / "tools" / "vof-import"

# The processes the tests start find the module as this one does, whatever
# their working directory.
os.environ["PYTHONPATH"] = os.pathsep.join(
    str(pathlib.Path(p).resolve()) for p in os.environ.get("PYTHONPATH", "").split(os.pathsep) if p)

# Every process a test starts stays within this much address space.
MEMORY_LIMIT_BYTES = 4 << 30


def pytest_configure(config):
    config.addinivalue_line("markers", "slow: takes seconds; run by the CTest test labelled slow")


def _bounded_memory():
    resource.setrlimit(resource.RLIMIT_AS, (MEMORY_LIMIT_BYTES, MEMORY_LIMIT_BYTES))


def run(command, cwd, env=None, check=True, timeout=600, stdin=None):
    """Runs a command with bounded memory and time; returns the CompletedProcess."""
    full_env = dict(os.environ)
    full_env.update(env or {})
    arguments = [os.fsdecode(c) if isinstance(c, bytes) else str(c) for c in command]
    result = subprocess.run(arguments, cwd=cwd, env=full_env,
                            capture_output=True, timeout=timeout, preexec_fn=_bounded_memory,
                            stdin=stdin)
    if check and result.returncode != 0:
        raise AssertionError(f"{command} failed with status {result.returncode}:\n"
                             f"{result.stderr.decode(errors='replace')}")
    return result


def run_program(name, arguments, cwd, threads=None):
    env = {"VOF_THREADS": str(threads)} if threads else None
    return run([BIN_DIR / name, *arguments], cwd, env=env)


def c_number(conversion, value):
    """printf's text of one value: Python's own but for the sign of a NaN,
    which the C library writes as "-nan"."""
    if math.isnan(value):
        return "-nan" if math.copysign(1.0, value) < 0 else "nan"
    return conversion % value


def gapfinder_stdout(r):
    return ("yCutoff: %s\nxCutoff: %s\n\nNumber of All Vectors: %d\nNumber of VOF vectors: %d\n"
            "\nNearest Distances to VOF for %d Vectors Found\n\n" %
            (c_number("%0.4f", r.y_cutoff), c_number("%0.4f", r.x_cutoff), r.row_count,
             r.vof_count, r.row_count)).encode()


def area_text(r):
    return (c_number("%g", r.x_cutoff) + " " + c_number("%g", r.area_total)).encode()


def near_text(near):
    return "".join(" ".join(c_number("%g", v) for v in row) + "\n" for row in near).encode()


def stats_text(stats):
    lines = []
    for row in stats:
        fields = [c_number("%0.3f", row[0]), "%d" % int(row[1])]
        fields += [c_number("%g", v) for v in row[2:]]
        lines.append(" ".join(fields) + "\n")
    return "".join(lines).encode()


@pytest.fixture
def voftools():
    import voftools as module
    return module


def run_script(script, arguments, cwd, timeout=120, env=None):
    """Runs a Python script with /usr/bin/python3 in a session of its own,
    bounded in memory and time: when it runs past `timeout` (a hang), its
    whole session is killed, so that a hang fails the test and leaves no
    process behind. Returns the CompletedProcess (stdout and stderr text)."""
    full_env = dict(os.environ)
    full_env.update(env or {})
    process = subprocess.Popen(["/usr/bin/python3", "-c", script, *map(str, arguments)], cwd=cwd,
                               env=full_env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               start_new_session=True, preexec_fn=_bounded_memory, text=True)
    try:
        stdout, stderr = process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, 9)
        stdout, stderr = process.communicate()
        raise AssertionError(f"the script ran past {timeout} s (a hang?):\n{stdout}\n{stderr}")
    finally:
        # Whatever it left running in its session (workers, children).
        try:
            os.killpg(process.pid, 9)
        except ProcessLookupError:
            pass
    return subprocess.CompletedProcess(process.args, process.returncode, stdout, stderr)


def printed_phase_fraction(log, time):
    """The last "Phase-1 volume fraction" that interFoam printed in the time
    step that ends at `time`."""
    value, in_step = None, False
    for line in log.splitlines():
        if line.startswith("Time = "):
            in_step = line.split("=")[1].strip() == time
        match = re.match(r"Phase-1 volume fraction = (\S+)", line)
        if match and in_step:
            value = match.group(1)
    assert value is not None, f"interFoam printed no phase fraction at t = {time}"
    return value
