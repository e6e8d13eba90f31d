"""Parameter sweeps: one strategy over many trading days and parameter sets, one replay per
(parameter set, day), on every core of this machine or on a Dask cluster.

Each trial runs in a process of its own (trial.py: the engine starts once per process). The
driver only draws parameter sets (grid, seeded random, or Optuna's samplers, asked and told
here), hands trials to an executor, and collects one row per trial. Rows are sorted by the
parameter set's place in the search and the day, and carry no wall-clock or worker figure, so
a sweep gives the same table wherever it ran.

Every finished trial is appended at once to a side file beside `out` (`out` + ".trials.jsonl",
one JSON line per trial, with its equity curve for the report); a sweep stopped by Ctrl+C
keeps them, and a rerun of the same sweep skips every trial that finished without error
(trials that failed are tried again). Delete the side file to start afresh.
"""
from __future__ import annotations

import json
import logging
import os
import queue
import random
from concurrent.futures import ThreadPoolExecutor
from dataclasses import dataclass, field

from . import trial as _trial

log = logging.getLogger("orvalis_replay.sweep")

FIGURES = ("profit", "fills", "fill_ratio", "max_drawdown")
ATTEMPTS = 2  # a trial that fails, or whose worker dies, is tried once more
OPTUNA_BATCH = 8  # parameter sets asked at once: fixed, so the search is the same anywhere


def JournalDays(folder: str) -> dict[str, list[str]]:
    """The quote journals under `folder` (any depth) by trading day, from their headers;
    files of another kind are left out."""
    days: dict[str, list[str]] = {}
    for root, _, files in os.walk(folder):
        for name in files:
            path = os.path.abspath(os.path.join(root, name))
            with open(path, "rb") as f:
                head = f.read(64)
            if len(head) == 64 and head[:8] == b"ORVJRNL\0":
                day = head[24:33].split(b"\0")[0].decode("ascii", "replace")
                days.setdefault(day, []).append(path)
    return {d: sorted(p) for d, p in sorted(days.items())}


@dataclass
class _Trial:
    number: int  # the parameter set's place in the search
    params: dict
    day: str
    journals: list
    attempts: int = 0
    key: str = field(init=False)

    def __post_init__(self):
        self.key = json.dumps([self.params, self.day], sort_keys=True)


def _grid_size(params: dict) -> int:
    size = 1
    for values in params.values():
        size *= len(values)
    return size


def _grid_point(params: dict, index: int) -> dict:
    """The index-th parameter set of the grid, in itertools.product's order."""
    point = {}
    for name, values in reversed(list(params.items())):
        index, k = divmod(index, len(values))
        point[name] = values[k]
    return dict(reversed(list(point.items())))


class _LocalPool:
    """Trials on this machine: as many at once as `workers`, each in a fresh interpreter."""

    def __init__(self, workers: int):
        self.workers = workers
        self.pool = ThreadPoolExecutor(workers, thread_name_prefix="orvalis-trial")

    def submit(self, strategy, params, journals):
        return self.pool.submit(_trial.RunTrial, strategy, params, journals)

    def close(self, interrupted: bool):
        if interrupted:
            _trial.StopAll()
        self.pool.shutdown(wait=True, cancel_futures=True)
        _trial.CloseAll()


class _DaskCluster:
    """Trials on a Dask cluster's workers through its scheduler at `address`."""

    def __init__(self, address):
        try:
            from distributed import Client
        except ImportError as e:
            raise ImportError("Sweep on a cluster needs dask.distributed: "
                              "pip install 'orvalis[research]'") from e
        self.client = Client(address)
        self.futures: set = set()
        self.workers = max(1, sum(w.get("nthreads", 1) for w in
                                  self.client.scheduler_info()["workers"].values()))

    def submit(self, strategy, params, journals):
        future = self._submit(strategy, params, journals)
        self.futures.add(future)
        future.add_done_callback(self.futures.discard)
        return future

    def _submit(self, strategy, params, journals):
        # pure=False: a trial run again (a retry) is a new task, not the cached failure.
        return self.client.submit(_trial.RunTrial, strategy, params, journals, pure=False)

    def close(self, interrupted: bool):
        if interrupted:
            self.client.cancel(list(self.futures))
        # The workers' trial servers: ended (with the trials they run, on Ctrl+C), so that
        # nothing of the sweep stays behind on the cluster.
        try:
            self.client.run(_trial.StopAll if interrupted else _trial.CloseAll)
        finally:
            self.client.close()


def _executor(cluster, workers):
    if cluster is None:
        return _LocalPool(workers or os.cpu_count() or 1)
    address = getattr(cluster, "scheduler_address", cluster)
    return _DaskCluster(address)


class _Progress:
    """A bar (tqdm, when installed) and one log line per finished trial."""

    def __init__(self, total: int, done: int, show: bool):
        self.total, self.done = total, done
        self.bar = None
        if show:
            try:
                from tqdm import tqdm

                self.bar = tqdm(total=total, initial=done, unit="trial", desc="sweep",
                                dynamic_ncols=True)
            except ImportError:
                pass

    def finished(self, row: dict, names: list):
        self.done += 1
        shown = ", ".join(f"{n}={row[n]!r}" for n in names)
        if row["error"] is None:
            log.info("trial %d/%d %s day %s: profit %.2f, fills %d, max drawdown %.2f",
                     self.done, self.total, shown, row["day"], row["profit"], row["fills"],
                     row["max_drawdown"])
        else:
            log.warning("trial %d/%d %s day %s failed after %d attempts: %s", self.done,
                        self.total, shown, row["day"], row["attempts"], row["error"])
        if self.bar is not None:
            self.bar.update(1)

    def close(self):
        if self.bar is not None:
            self.bar.close()


class _Ledger:
    """The side file: every finished trial, one JSON line, appended and flushed at once."""

    def __init__(self, path: str, strategy: str):
        self.path, self.strategy = path, strategy
        self.done: dict[str, dict] = {}
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                for line in f:
                    try:
                        entry = json.loads(line)
                    except ValueError:
                        continue  # the last line of a sweep killed while writing it
                    if entry.get("strategy") == strategy and entry["row"]["error"] is None:
                        self.done[entry["key"]] = entry
        self.file = open(path, "a", encoding="utf-8")

    def add(self, key: str, row: dict, equity):
        entry = {"strategy": self.strategy, "key": key, "row": row, "equity": equity}
        self.file.write(json.dumps(entry) + "\n")
        self.file.flush()
        if row["error"] is None:
            self.done[key] = entry

    def close(self):
        self.file.close()


def _row(t: _Trial, result: dict | None, error: str | None) -> dict:
    row = dict(t.params)
    row["day"] = t.day
    for name in FIGURES:
        row[name] = None if result is None else result[name]
    row["error"], row["attempts"] = error, t.attempts
    return row


def _table(rows: list, names: list):
    import pyarrow as pa

    columns = {n: pa.array([r[n] for r in rows]) for n in names}
    columns["day"] = pa.array([r["day"] for r in rows], pa.string())
    columns["profit"] = pa.array([r["profit"] for r in rows], pa.float64())
    columns["fills"] = pa.array([r["fills"] for r in rows], pa.int64())
    columns["fill_ratio"] = pa.array([r["fill_ratio"] for r in rows], pa.float64())
    columns["max_drawdown"] = pa.array([r["max_drawdown"] for r in rows], pa.float64())
    columns["error"] = pa.array([r["error"] for r in rows], pa.string())
    columns["attempts"] = pa.array([r["attempts"] for r in rows], pa.int64())
    return pa.table(columns)


def _aggregate(objective: str, values: list) -> float:
    """One parameter set's objective over its days: summed, but the worst drawdown and the
    mean fill ratio."""
    if objective == "max_drawdown":
        return max(values)
    if objective == "fill_ratio":
        return sum(values) / len(values)
    return sum(values)


class _Run:
    """One sweep's driving loop: submit, collect, retry, record."""

    def __init__(self, strategy, names, executor, ledger, progress):
        self.strategy, self.names = strategy, names
        self.executor, self.ledger, self.progress = executor, ledger, progress
        self.finished: queue.Queue = queue.Queue()
        self.running = 0
        self.rows: dict[str, tuple] = {}  # key -> (number, row)

    def submit(self, t: _Trial):
        t.attempts += 1
        future = self.executor.submit(self.strategy, t.params, t.journals)
        self.running += 1
        future.add_done_callback(lambda f, t=t: self.finished.put((t, f)))

    def start(self, t: _Trial):
        """Runs `t` unless it finished in an earlier run of the sweep."""
        entry = self.ledger.done.get(t.key)
        if entry is not None:
            self.rows[t.key] = (t.number, entry["row"])
            return
        self.submit(t)

    def collect_one(self):
        # A timed wait: Ctrl+C reaches the main thread while it waits.
        while True:
            try:
                t, future = self.finished.get(timeout=0.2)
                break
            except queue.Empty:
                continue
        self.running -= 1
        try:
            result, error = future.result(), None
        except Exception as e:  # noqa: BLE001 - a failed trial is a row, not the sweep's end
            result = None
            error = str(e) if isinstance(e, _trial.TrialError) else f"{type(e).__name__}: {e}"
        if error is not None and t.attempts < ATTEMPTS:
            log.info("trial %s day %s failed (%s); trying it once more", t.params, t.day, error)
            self.submit(t)
            return
        row = _row(t, result, error)
        self.ledger.add(t.key, row, None if result is None else result["equity"])
        self.rows[t.key] = (t.number, row)
        self.progress.finished(row, self.names)

    def drain(self):
        while self.running:
            self.collect_one()

    def value(self, params: dict, days: list, objective: str):
        """The objective of a parameter set over `days`, or None when a trial failed."""
        values = []
        for day in days:
            _, row = self.rows[json.dumps([params, day], sort_keys=True)]
            if row["error"] is not None or row[objective] is None:
                return None
            values.append(row[objective])
        return _aggregate(objective, values)

    def sorted_rows(self) -> list:
        return [row for _, row in sorted(self.rows.values(),
                                         key=lambda nr: (nr[0], nr[1]["day"]))]


def Sweep(strategy: str, params: dict, journals: str, days=None, out: str = "sweep.parquet",
          cluster=None, search: str = "grid", trials: int | None = None,
          objective: str = "profit", seed: int = 0, workers: int | None = None,
          report: bool = True, progress: bool = True):
    """Runs `strategy` ("package.module:Class", built as Class(**parameter set)) over every
    trading day of the quote journals under `journals` (or the `days` given, "yyyyMMdd") and
    the parameter sets drawn from `params` ({name: [values, ...]}): one replay per (set, day),
    each in a process of its own. Returns the table written to the Parquet file `out`, one
    row per trial: a column per parameter, day, profit (money, after fees), fills,
    fill_ratio (lots filled / lots ordered; null without orders), max_drawdown, error (null,
    or the failure's text) and attempts.

    search: "grid" (every set), "random" (`trials` sets drawn from the grid with `seed`,
    without repeats) or "optuna" (`trials` sets from Optuna's TPE sampler seeded with `seed`,
    maximising `objective` summed over the days; minimising for "max_drawdown").
    cluster: None for a local pool of `workers` processes (default: every core), or a Dask
    scheduler's address ("tcp://host:8786"), whose workers need Orvalis installed and the
    journals at the same path. A failed trial is tried once more, then kept with its error.
    With `report`, the sweep's report (sweep_report.py) is drawn beside `out`. Ctrl+C stops
    the sweep: the finished trials are kept (in `out` and its side file) and the same call
    later resumes with the rest.
    """
    try:
        import pyarrow.parquet as pq
    except ImportError as e:
        raise ImportError("Sweep needs pyarrow: pip install 'orvalis[research]'") from e
    names = list(params)
    for name in names:
        if name in ("day",) + FIGURES + ("error", "attempts"):
            raise ValueError(f"parameter {name!r}: the table has a column of that name")
        if not isinstance(params[name], (list, tuple)) or not params[name]:
            raise ValueError(f"parameter {name!r}: expected a non-empty list of values, "
                             f"got {params[name]!r}")
    if objective not in FIGURES:
        raise ValueError(f"objective {objective!r}: expected one of {', '.join(FIGURES)}")
    if search not in ("grid", "random", "optuna"):
        raise ValueError(f"search {search!r}: expected \"grid\", \"random\" or \"optuna\"")
    if search != "grid" and (trials is None or trials < 1):
        raise ValueError(f"search {search!r} needs trials=N (parameter sets to run), "
                         f"got {trials!r}")
    _trial.CheckStrategyName(strategy)
    found = JournalDays(journals)
    if days is None:
        days = list(found)
    else:
        days = [str(d) for d in days]
        missing = [d for d in days if d not in found]
        if missing:
            raise ValueError(f"no quote journal of day {', '.join(missing)} under {journals}"
                             f" (days found: {', '.join(found) or 'none'})")
    if not days:
        raise ValueError(f"no quote journal under {journals}")
    sets = _grid_size(params)
    planned = sets if search == "grid" else min(trials, sets) if search == "random" else trials
    ledger = _Ledger(out + ".trials.jsonl", strategy)
    executor = _executor(cluster, workers)
    bar = _Progress(planned * len(days), 0, progress)
    run = _Run(strategy, names, executor, ledger, bar)
    interrupted = False
    try:
        if search == "optuna":
            _optuna(run, params, days, found, trials, objective, seed)
        else:
            if search == "grid":
                order = range(sets)
            else:
                order = random.Random(seed).sample(range(sets), planned)
            for number, index in enumerate(order):
                point = _grid_point(params, index)
                for day in days:
                    run.start(_Trial(number, point, day, found[day]))
            skipped = len(run.rows)
            if skipped:
                log.info("%d of %d trials finished in an earlier run: skipped", skipped,
                         planned * len(days))
                bar.done = skipped
                if bar.bar is not None:
                    bar.bar.update(skipped)
            run.drain()
    except KeyboardInterrupt:
        interrupted = True
        raise
    finally:
        executor.close(interrupted)
        bar.close()
        ledger.close()
        rows = run.sorted_rows()
        if rows:
            table = _table(rows, names)
            pq.write_table(table, out)
            if interrupted:
                log.warning("sweep stopped: %d trials finished, kept in %s; run it again to "
                            "resume", len(rows), out)
    if report:
        from .sweep_report import SweepReport

        try:
            SweepReport(out, objective=objective)
        except ImportError as e:  # the table is what the sweep is for: keep it
            log.warning("no sweep report: %s", e)
    return table


def _optuna(run: _Run, params, days, found, trials, objective, seed):
    try:
        import optuna
    except ImportError as e:
        raise ImportError("search=\"optuna\" needs optuna: pip install 'orvalis[research]'") \
            from e
    optuna.logging.set_verbosity(optuna.logging.WARNING)
    direction = "minimize" if objective == "max_drawdown" else "maximize"
    study = optuna.create_study(direction=direction,
                                sampler=optuna.samplers.TPESampler(seed=seed))
    seen: dict[str, int] = {}
    number = 0
    while number < trials:
        batch = []
        for _ in range(min(OPTUNA_BATCH, trials - number)):
            asked = study.ask()
            point = {n: asked.suggest_categorical(n, list(v)) for n, v in params.items()}
            key = json.dumps(point, sort_keys=True)
            if key not in seen:  # a set asked again is told its earlier result
                seen[key] = number
                for day in days:
                    run.start(_Trial(number, point, day, found[day]))
            batch.append((asked, point))
            number += 1
        run.drain()
        for asked, point in batch:
            value = run.value(point, days, objective)
            if value is None:
                study.tell(asked, state=optuna.trial.TrialState.FAIL)
            else:
                study.tell(asked, value)
