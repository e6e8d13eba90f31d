"""Parameter sweeps: one replay per (parameter set, day) on the local pool and on a Dask cluster,
failed trials, Ctrl+C and resume, the report. Trials run in processes of their own, so these
tests call Sweep here (no engine starts in this process)."""
import json
import os
import re
import signal
import subprocess
import sys
import time

import pytest

pa = pytest.importorskip("pyarrow")
pq = pytest.importorskip("pyarrow.parquet")

import orvalis_replay  # noqa: E402
from handmade_journal import write_journal  # noqa: E402

pytestmark = pytest.mark.research

STRATEGY = "sweep_strategy:Breakout"
# Last prices above 3500; the book is one tick wide below each (bid = price - 1, ask = price).
DAYS = {
    "20260303": [0, 1, 2, 3, 2, 1, 0, 2, 4, 6, 5, 3, 2, 5, 7, 8, 6, 4],
    "20260304": [0, 2, 5, 9, 8, 4, 3, 6, 1, 0, 2, 3],
}


@pytest.fixture
def journals(tmp_path):
    folder = tmp_path / "journals"
    (folder / "night").mkdir(parents=True)
    for k, (day, moves) in enumerate(DAYS.items()):
        # Any depth under the folder; the header names the day, not the file name.
        where = folder / ("night" if k else "") / f"j{k}.journal"
        write_journal(str(where), day, "rb2909", "SHFE", [3500.0 + m for m in moves])
    (folder / "notes.journal").write_text("not a journal")
    return str(folder)


def _rows(table):
    return table.to_pylist()


def test_the_local_pool_and_a_dask_cluster_give_the_same_table(journals, tmp_path):
    distributed = pytest.importorskip("distributed")
    params = {"up": [1, 3], "down": [1, 2]}
    local = orvalis_replay.Sweep(STRATEGY, params, journals, out=str(tmp_path / "local.parquet"),
                                 workers=2, progress=False)
    assert local.column_names == ["up", "down", "day", "profit", "fills", "fill_ratio",
                                  "max_drawdown", "error", "attempts"]
    assert pq.read_table(tmp_path / "local.parquet").equals(local)
    rows = _rows(local)
    assert [(r["up"], r["down"], r["day"]) for r in rows] == [
        (u, d, day) for u in (1, 3) for d in (1, 2) for day in DAYS]
    assert all(r["error"] is None and r["attempts"] == 1 for r in rows)
    # Worked by hand: the first quote (3500) is the reference; bought at 3501, 3504, 3507 and
    # sold at 3501, 3504, 3505 (x10 a point); the peak +20 at 3503 falls to -20 at the end.
    assert rows[0] == {"up": 1, "down": 1, "day": "20260303", "profit": -20.0, "fills": 6,
                       "fill_ratio": 1.0, "max_drawdown": 40.0, "error": None, "attempts": 1}
    # The parameters and the days reached the trials: the figures differ.
    assert len({(r["profit"], r["fills"], r["max_drawdown"]) for r in rows}) > 4
    page = (tmp_path / "local.html").read_text()
    assert "data:image/png;base64," in page
    # The best sets first, by profit over both days.
    totals = {}
    for r in rows:
        key = f"up={r['up']}, down={r['down']}"
        totals[key] = totals.get(key, 0.0) + r["profit"]
    ranked = sorted(totals, key=lambda k: -totals[k])
    assert re.findall(r"<tr><td>([^<]*)</td>", page) == ranked, totals
    assert (tmp_path / "local.png").stat().st_size > 10_000

    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  host="127.0.0.1", dashboard_address=None) as cluster:
        on_dask = orvalis_replay.Sweep(STRATEGY, params, journals,
                                       cluster=cluster.scheduler_address,
                                       out=str(tmp_path / "dask.parquet"), progress=False)
    assert on_dask.equals(local)


def test_a_failed_trial_is_tried_once_more_then_reported_and_tried_again_on_a_rerun(
        journals, tmp_path):
    tries = tmp_path / "tries.jsonl"
    params = {"up": [1, 2, 3], "tries": [str(tries)], "fail_on": [2], "die_on": [3]}
    out = str(tmp_path / "s.parquet")
    rows = _rows(orvalis_replay.Sweep(STRATEGY, params, journals, days=["20260304"], out=out,
                                      workers=2, progress=False, report=False))
    assert [(r["up"], r["attempts"]) for r in rows] == [(1, 1), (2, 2), (3, 2)]
    ok, raised, died = rows
    assert ok["error"] is None and ok["fills"] > 0
    assert raised["error"] == "ValueError: up=2 is refused by this strategy"
    assert died["error"].startswith("the trial's process ended with status -9 and no result")
    for r in (raised, died):
        assert [r[f] for f in ("profit", "fills", "fill_ratio", "max_drawdown")] == [None] * 4
    built = [json.loads(line)["up"] for line in tries.read_text().splitlines()]
    assert sorted(built) == [1, 2, 2, 3, 3]
    # A rerun keeps the finished trial and tries the failed ones again.
    again = _rows(orvalis_replay.Sweep(STRATEGY, params, journals, days=["20260304"], out=out,
                                       workers=2, progress=False, report=False))
    assert again == rows
    built = [json.loads(line)["up"] for line in tries.read_text().splitlines()]
    assert sorted(built) == [1, 2, 2, 2, 2, 3, 3, 3, 3]


@pytest.mark.parametrize("arguments, refusal", [
    (dict(strategy="sweep_strategy.Breakout"), "expected \"package.module:Class\""),
    (dict(params={"up": []}), "parameter 'up': expected a non-empty list"),
    (dict(params={"profit": [1]}), "parameter 'profit': the table has a column"),
    (dict(days=["20260305"]), "no quote journal of day 20260305 under .*found: 20260303, "
                              "20260304"),
    (dict(search="random"), "needs trials=N"),
    (dict(objective="sharpe"), "objective 'sharpe'"),
])
def test_a_sweep_that_cannot_run_is_refused_before_any_trial(journals, tmp_path, arguments,
                                                             refusal):
    call = dict(strategy=STRATEGY, params={"up": [1]}, journals=journals,
                out=str(tmp_path / "s.parquet"), progress=False)
    call.update(arguments)
    with pytest.raises(ValueError, match=refusal):
        orvalis_replay.Sweep(**call)
    assert not (tmp_path / "s.parquet").exists()


def test_random_and_optuna_searches_draw_the_same_sets_run_after_run(journals, tmp_path):
    params = {"up": [1, 2, 3, 4], "down": [1, 2, 3]}
    tables = {}
    for search, run in (("random", 0), ("random", 1), ("optuna", 0), ("optuna", 1)):
        tables[search, run] = orvalis_replay.Sweep(
            STRATEGY, params, journals, days=["20260303"], search=search, trials=3, seed=7,
            out=str(tmp_path / f"{search}{run}.parquet"), workers=2, progress=False,
            report=False)
    for search in ("random", "optuna"):
        assert tables[search, 0].equals(tables[search, 1])
        drawn = [(r["up"], r["down"]) for r in _rows(tables[search, 0])]
        # Random draws without repeats; a set Optuna asks again is told its result, not rerun.
        assert len(set(drawn)) == len(drawn) == (3 if search == "random" else len(drawn)) > 0


def _lines(path):
    return path.read_text().splitlines() if path.exists() else []


def test_ctrl_c_keeps_the_finished_trials_and_the_same_command_resumes(journals, tmp_path):
    # With one worker the sets run in grid order; the first set with up=2 waits for the gate,
    # so exactly the four trials with up=1 finish before Ctrl+C.
    tries, gate = tmp_path / "tries.jsonl", tmp_path / "gate"
    side = tmp_path / "s.parquet.trials.jsonl"
    command = [sys.executable, "-m", "orvalis_replay", "sweep", STRATEGY, "--param", "up=1,2",
               "--param", "down=1,2", "--param", f"tries={tries}", "--param", "gated=2",
               "--param", f"gate={gate}", "--journals", journals, "--out", "s.parquet",
               "--workers", "1"]
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    # Ctrl+C as at a terminal: a test run started in the background inherits SIGINT ignored,
    # and Python then installs no KeyboardInterrupt for it.
    sweep = subprocess.Popen(command, cwd=tmp_path, env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True,
                             preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
    try:
        deadline = time.monotonic() + 30
        while len(_lines(side)) < 4 or len(_lines(tries)) < 5:
            assert sweep.poll() is None, sweep.communicate()
            assert time.monotonic() < deadline, "four trials did not finish within 30 s"
            time.sleep(0.02)
        sweep.send_signal(signal.SIGINT)
        out, err = sweep.communicate(timeout=30)
    finally:
        if sweep.poll() is None:
            sweep.kill()
    assert sweep.returncode == 130, err
    assert "run the same command to resume" in err
    kept = _rows(pq.read_table(tmp_path / "s.parquet"))
    assert [(r["up"], r["down"], r["day"]) for r in kept] == [
        (1, d, day) for d in (1, 2) for day in DAYS]

    gate.write_text("")
    done = subprocess.run(command, cwd=tmp_path, env=env, capture_output=True, text=True,
                          timeout=60)
    assert done.returncode == 0, done.stderr
    assert "4 of 8 trials finished in an earlier run: skipped" in done.stderr
    rows = _rows(pq.read_table(tmp_path / "s.parquet"))
    assert rows[:4] == kept and len(rows) == 8
    assert all(r["error"] is None and r["attempts"] == 1 for r in rows)
    built = [json.loads(line) for line in _lines(tries)]
    # The finished trials were built once; the one stopped by Ctrl+C ran again.
    assert sum(b["up"] == 1 for b in built) == 4
    assert sum(b["up"] == 2 for b in built) == 5
