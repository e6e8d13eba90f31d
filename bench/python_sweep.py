"""Sweeps: what a trial costs beyond its replay, and how many trials a second a sweep runs on
one worker, on the local pool over every core, and on a Dask LocalCluster.

Journals: DAYS trading days of SNAPSHOTS snapshots each, made by hand (tests/python's
handmade_journal), run through tests/python's sweep strategy over a 4 x 2 grid. Figures:
  trial_overhead_ns       a trial's time in the driver (process start, InitEngine against
                          the simulator, the report) beyond its replay (the strategy's Run),
                          median of RUNS trials; reference: that replay; goal <= 0.5 s.
  pool_trials_per_s       the sweep on the local pool (every core), best of SWEEPS runs;
                          reference: one worker, likewise; goal >= 1.8 x.
  dask_trials_per_s       the same sweep on a Dask LocalCluster of 2 worker processes;
                          reference: the local pool; goal >= 0.9 x.

Usage: python bench/python_sweep.py [--json PATH]
"""
import argparse
import json
import os
import pathlib
import statistics
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests" / "python"))

from handmade_journal import write_journal  # noqa: E402

import orvalis_replay  # noqa: E402
from orvalis_replay.trial import RunTrial  # noqa: E402

STRATEGY = "sweep_strategy:Breakout"
DAYS = ["20260303", "20260304"]
SNAPSHOTS = 60_000
GRID = {"up": [1, 2, 3, 4], "down": [2, 4]}
RUNS = 8  # trials timed alone
SWEEPS = 2  # runs of each sweep


def journals(folder):
    paths = {}
    for k, day in enumerate(DAYS):
        # A slow saw: each day's trades differ by its phase.
        moves = [(i // 7 + k) % 11 for i in range(SNAPSHOTS)]
        paths[day] = write_journal(os.path.join(folder, f"{day}.journal"), day, "rb2909",
                                   "SHFE", [3500.0 + m for m in moves], start="09:00:00",
                                   step_ms=500)
    return paths


def sweep_rate(folder, name, **where):
    """Trials a second of the grid's sweep, the best of SWEEPS runs (the machine is shared:
    the best run is the one least disturbed), and its table."""
    best = None
    for k in range(SWEEPS):
        out = os.path.join(folder, f"{name}{k}.parquet")
        began = time.monotonic()
        table = orvalis_replay.Sweep(STRATEGY, GRID, folder, out=out, report=False,
                                     progress=False, **where)
        seconds = time.monotonic() - began
        assert table.column("error").null_count == table.num_rows, f"{name}: a trial failed"
        best = seconds if best is None else min(best, seconds)
    print(f"  {name}: {table.num_rows} trials in {best:.2f} s (best of {SWEEPS}), "
          f"{table.num_rows / best:.2f} trials/s", flush=True)
    return table.num_rows / best, table


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--json", help="write the figures here for the benchmark runner")
    args = parser.parse_args()
    figures = []

    def figure(name, value, unit, reference=None, reference_value=None):
        figures.append({"source": "python_sweep", "name": name, "value": value, "unit": unit,
                        "reference": reference, "reference_value": reference_value})

    with tempfile.TemporaryDirectory() as folder:
        paths = journals(folder)
        overheads, replays = [], []
        for _ in range(RUNS):
            began = time.monotonic()
            result = RunTrial(STRATEGY, {"up": 2, "down": 2}, [paths[DAYS[0]]])
            whole = time.monotonic() - began
            overheads.append(whole - result["replay_seconds"])
            replays.append(result["replay_seconds"])
        overhead, replay = statistics.median(overheads), statistics.median(replays)
        print(f"trial of {SNAPSHOTS} snapshots: replay {replay * 1e3:.0f} ms, beyond it "
              f"{overhead * 1e3:.0f} ms (median of {RUNS}; goal <= 500 ms)", flush=True)
        figure("replay_alone_ns", replay * 1e9, "ns")
        figure("trial_overhead_ns", overhead * 1e9, "ns", "replay_alone_ns", replay * 1e9)

        cores = os.cpu_count() or 1
        print(f"sweep of {len(GRID['up']) * len(GRID['down'])} sets x {len(DAYS)} days:",
              flush=True)
        one, reference = sweep_rate(folder, "one_worker", workers=1)
        pool, table = sweep_rate(folder, f"pool_{cores}_workers", workers=cores)
        assert table.equals(reference)
        figure("one_worker_trials_per_s", one, "trials/s")
        figure("pool_trials_per_s", pool, "trials/s", "one_worker_trials_per_s", one)
        try:
            from distributed import LocalCluster
        except ImportError:
            print("  no dask.distributed: the cluster figure is not measured")
        else:
            with LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                              host="127.0.0.1", dashboard_address=None) as cluster:
                dask, table = sweep_rate(folder, "dask_2_workers",
                                         cluster=cluster.scheduler_address)
            assert table.equals(reference)
            figure("dask_trials_per_s", dask, "trials/s", "pool_trials_per_s", pool)
        print(f"pool / one worker {pool / one:.2f} (goal >= 1.8)"
              + (f", dask / pool {dask / pool:.2f} (goal >= 0.9)" if "dask" in locals() else ""))
    if args.json:
        pathlib.Path(args.json).write_text(json.dumps({"figures": figures}))


if __name__ == "__main__":
    main()
