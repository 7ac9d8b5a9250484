#!/usr/bin/python3
"""How long voftools.gapfinder and voftools.bandprofile take next to the
computing stages of gapfinder.out and bandprofile.out on the same table.

The programs' compute time is their run less the reading and the writing,
from the stage times they print with VOF_STAGE_TIMES=1; the module's time
is that of the call alone. Each figure is the fastest of --runs runs, after
one untimed run of each, on the same thread count (VOF_THREADS, or every
core). The table is made by vof-generate.

  PYTHONPATH=build/python python/bench/compare_with_programs.py \\
      --bin build/bin --rows 10000000 [--runs 3] [--dir /tmp/voftools-bench]
"""

import argparse
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

import voftools

# The stages that the module runs; the programs' other stages read and write.
NOT_COMPUTING = {"read", "write"}


def stage_seconds(command, cwd):
    env = dict(os.environ, VOF_STAGE_TIMES="1")
    result = subprocess.run(command, cwd=cwd, env=env, capture_output=True, text=True, check=True)
    stages = {}
    for line in result.stderr.splitlines():
        words = line.split()
        if len(words) == 3 and words[0] == "stage":
            stages[words[1]] = stages.get(words[1], 0.0) + float(words[2])
    return stages


def fastest(runs, work):
    """The shortest of `runs` calls of work(), each timed around the call
    alone: its result is let go after the clock is read."""
    best = float("inf")
    for _ in range(runs):
        start = time.perf_counter()
        result = work()
        best = min(best, time.perf_counter() - start)
        del result
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bin", default="build/bin", type=pathlib.Path)
    parser.add_argument("--rows", default=10_000_000, type=int)
    parser.add_argument("--runs", default=3, type=int)
    parser.add_argument("--dir", type=pathlib.Path, help="work directory (default: a temporary one)")
    parser.add_argument("--reuse", action="store_true",
                        help="take the table already in --dir (from an earlier run with --dir)")
    args = parser.parse_args()
    bin_dir = args.bin.resolve()

    work = args.dir or pathlib.Path(tempfile.mkdtemp(prefix="voftools-bench."))
    work.mkdir(parents=True, exist_ok=True)
    try:
        if args.reuse and (work / "arguments").exists():
            arguments = (work / "arguments").read_text().split()
        else:
            arguments = subprocess.run(
                [bin_dir / "vof-generate", "field", "--rows", str(args.rows), "--seed", "1",
                 "--output", "input", "--print-arguments"],
                cwd=work, capture_output=True, text=True, check=True).stdout.split()
            (work / "arguments").write_text(" ".join(arguments) + "\n")
        z_spacing, max_distance, half_width, distance_scale = (float(a) for a in arguments)

        table = voftools.read_table(work / "input", 9)
        gap_runs, gap_module = [], float("inf")
        # One untimed run of each first (the input's pages cached, the
        # module's first call made), then program and module runs take
        # turns, so that a change in the machine's load reaches both.
        stage_seconds([bin_dir / "gapfinder.out", *arguments[:2], "0"], work)
        fastest(1, lambda: voftools.gapfinder(table, z_spacing, max_distance))
        for _ in range(args.runs):
            gap_runs.append(stage_seconds([bin_dir / "gapfinder.out", *arguments[:2], "0"], work))
            gap_module = min(gap_module, fastest(
                1, lambda: voftools.gapfinder(table, z_spacing, max_distance)))
        del table
        shutil.copyfile(work / "output", work / "ensemble")
        ensemble = voftools.read_table(work / "ensemble", 5)
        band_runs, band_module = [], float("inf")
        for _ in range(args.runs):
            band_runs.append(stage_seconds([bin_dir / "bandprofile.out", *arguments[2:]], work))
            band_module = min(band_module, fastest(
                1, lambda: voftools.bandprofile(ensemble, half_width, distance_scale)))
        gap_program = min(sum(v for k, v in s.items() if k not in NOT_COMPUTING) for s in gap_runs)
        band_program = min(sum(v for k, v in s.items() if k not in NOT_COMPUTING)
                           for s in band_runs)
        # bandprofile.out places the rows while it reads them, so its "read"
        # stage holds the placing too.
        band_program_read = min(sum(v for k, v in s.items() if k != "write") for s in band_runs)
    finally:
        if args.dir is None:
            shutil.rmtree(work)

    print(f"rows {args.rows}, cores {os.cpu_count()} (nproc {len(os.sched_getaffinity(0))}), "
          f"VOF_THREADS {os.environ.get('VOF_THREADS', 'unset')}, fastest of {args.runs} runs")
    print(f"gapfinder    program compute {gap_program:.3f} s   module {gap_module:.3f} s   "
          f"ratio {gap_module / gap_program:.2f}")
    print(f"bandprofile  program compute {band_program:.3f} s (with reading "
          f"{band_program_read:.3f} s)   module {band_module:.3f} s   ensemble rows "
          f"{ensemble.shape[0]}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
