"""voftools.gapfinder mapped over snapshots in worker processes: with
multiprocessing (forked and spawned workers) and with dask.distributed's
LocalCluster, each result equal to the serial one; and the README's dask
example as it is printed, against the programs' chain."""

import re

import numpy as np

from conftest import BIN_DIR, SOURCE_DIR, run, run_program, run_script, stats_text

SNAPSHOTS = 4


def make_snapshots(tmp_path):
    """Four small generated fields, snapshots/NN/input, and the arguments
    of the first."""
    for n in range(SNAPSHOTS):
        directory = tmp_path / "snapshots" / f"{n:02d}"
        directory.mkdir(parents=True)
        arguments = run([BIN_DIR / "vof-generate", "field", "--rows", "3000", "--seed", str(n + 1),
                         "--output", directory / "input", "--print-arguments"], tmp_path)
    return [float(a) for a in arguments.stdout.split()]


MAP_SCRIPT = r"""
import glob, multiprocessing, pickle, sys
import voftools

z, m = float(sys.argv[1]), float(sys.argv[2])
tables = [voftools.read_table(d + "input", 9) for d in sorted(glob.glob("snapshots/*/"))]
serial = [voftools.gapfinder(t, z, m) for t in tables]
arguments = [(t, z, m, 1) for t in tables]

for method in ("fork", "spawn"):
    pool = multiprocessing.get_context(method).Pool(2)
    try:
        results = pool.starmap_async(voftools.gapfinder, arguments).get(timeout=90)
        print(method, [r == s for r, s in zip(results, serial)], flush=True)
    finally:
        pool.terminate()
        pool.join()

if __name__ == "__main__":
    from dask.distributed import Client, LocalCluster
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                      dashboard_address=None) as cluster, Client(cluster) as client:
        futures = client.map(voftools.gapfinder, tables, [z] * len(tables), [m] * len(tables),
                             [1] * len(tables), pure=False)
        results = client.gather(futures)
        workers = client.run(lambda: __import__("os").getpid())
    print("dask", [r == s for r, s in zip(results, serial)], len(set(workers.values())),
          flush=True)
"""


def test_gapfinder_mapped_over_workers_equals_the_serial_results(tmp_path):
    z_spacing, max_distance, _, _ = make_snapshots(tmp_path)
    result = run_script(MAP_SCRIPT, [z_spacing, max_distance], tmp_path, timeout=240)
    assert result.returncode == 0, result.stderr
    same = str([True] * SNAPSHOTS)
    assert result.stdout.splitlines() == [f"fork {same}", f"spawn {same}", f"dask {same} 2"], \
        result.stderr


def readme_example():
    text = (SOURCE_DIR / "README.md").read_text()
    found = re.search(r"```python\n(# many_snapshots\.py.*?)```", text, re.S)
    assert found, "the README has no many_snapshots.py example"
    return found.group(1)


def test_the_readme_dask_example_gives_the_programs_statistics(tmp_path):
    make_snapshots(tmp_path)
    script = readme_example()
    (tmp_path / "many_snapshots.py").write_text(script)
    z_spacing, max_distance = re.search(r"gapfinder\(table, ([\d.]+), ([\d.]+)", script).groups()
    half_width, distance_scale = re.search(r"bandprofile\(ensemble, ([\d.]+), ([\d.]+)",
                                           script).groups()
    result = run_script("import runpy; runpy.run_path('many_snapshots.py', run_name='__main__')",
                        [], tmp_path, timeout=240)
    assert result.returncode == 0, result.stderr

    # The command-line chain on the same snapshots.
    joined = b""
    for directory in sorted((tmp_path / "snapshots").iterdir()):
        run_program("gapfinder.out", [z_spacing, max_distance, 0], directory)
        joined += (directory / "output").read_bytes()
    (tmp_path / "ensemble").write_bytes(joined)
    run_program("bandprofile.out", [half_width, distance_scale], tmp_path)
    stats = np.load(tmp_path / "profile.npy")
    assert (tmp_path / "stats-output").read_bytes() == stats_text(stats)
