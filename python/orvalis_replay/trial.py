"""One trial of a sweep: one trading day's journals replayed through one strategy built with one
parameter set, in a process of its own.

The engine starts once per process, so a trial never runs in the process that asks for it:
`RunTrial` starts a fresh interpreter running this module, hands it the trial as JSON on
standard input and reads the figures back from the last line of its standard output. The
executors (the local pool, a Dask worker) only ever call `RunTrial`; a trial that raises or a
process that dies comes back as an exception naming the cause.
"""
from __future__ import annotations

import importlib
import json
import os
import subprocess
import sys
import tempfile
import threading

import numpy as np

_MARK = "ORVALIS-TRIAL-RESULT "
EQUITY_POINTS = 240  # equity curve points kept per trial: enough to draw a day
_live: set = set()  # trial processes running, for StopAll
_live_lock = threading.Lock()


class TrialError(RuntimeError):
    """A trial failed: the strategy raised, the replay was refused or its process died."""


def RunTrial(strategy: str, params: dict, journals: list[str], timeout: float | None = None
             ) -> dict:
    """Replays `journals` (one trading day) through `strategy` ("package.module:Class")
    built as Class(**params), in a fresh interpreter; returns the trial's figures: profit
    (after fees), fills, fill_ratio, max_drawdown and equity (times in ns, money).

    Raises TrialError with the strategy's exception text, or the exit status and the end of
    the process's error output when it died.
    """
    spec = json.dumps({"strategy": strategy, "params": params, "journals": journals})
    # The driver's own search path, so that a strategy importable here is importable there.
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(filter(None, [*sys.path, env.get("PYTHONPATH")]))
    process = subprocess.Popen([sys.executable, "-m", "orvalis_replay.trial"],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True, env=env,
                               # Ctrl+C at a terminal stops the sweep, not its trials
                               # half-way (the engine would end Run as if the day were over).
                               start_new_session=True)
    with _live_lock:
        _live.add(process)
    try:
        stdout, stderr = process.communicate(spec, timeout=timeout)
    except subprocess.TimeoutExpired as e:
        process.kill()
        process.communicate()
        raise TrialError(f"no result within {timeout} s") from e
    finally:
        with _live_lock:
            _live.discard(process)
    for line in reversed(stdout.splitlines()):
        if line.startswith(_MARK):
            result = json.loads(line[len(_MARK):])
            if "error" in result:
                raise TrialError(result["error"])
            return result
    tail = "\n".join(stderr.strip().splitlines()[-5:])
    raise TrialError(f"the trial's process ended with status {process.returncode} and no result"
                     + (f": {tail}" if tail else ""))


def StopAll() -> None:
    """Ends every trial process this process has running (a sweep stopped by Ctrl+C)."""
    with _live_lock:
        for process in _live:
            process.kill()


def CheckStrategyName(strategy: str) -> tuple[str, str]:
    """("package.module", "Class") of "package.module:Class"; ValueError otherwise."""
    module, sep, name = strategy.partition(":") if isinstance(strategy, str) else ("", "", "")
    if not sep or not module or not name:
        raise ValueError(f"strategy {strategy!r}: expected \"package.module:Class\"")
    return module, name


def _load(strategy: str):
    module, name = CheckStrategyName(strategy)
    cls = importlib.import_module(module)
    for part in name.split("."):
        cls = getattr(cls, part)
    return cls


def _instruments(sim, rows) -> list:
    """The replay world's instruments: each journalled code with its product's price tick and
    multiplier from the simulator's built-in list (the journals carry neither)."""
    known = {}
    for i in sim.DefaultInstruments():
        known.setdefault(i.InstrumentID, i)
        known.setdefault((i.ExchangeID, i.InstrumentID.rstrip("0123456789").lower()), i)
    out = []
    for code, exchange in sorted({(c.decode(), x.decode())
                                  for c, x in zip(rows["Code"], rows["Exchange"])}):
        base = known.get(code) or known.get((exchange, code.rstrip("0123456789").lower()))
        if base is None:
            raise ValueError(f"contract {code} ({exchange or 'no exchange'}) of the journals: "
                             "no product of that name in the simulator's instrument list, so "
                             "its price tick and multiplier are unknown")
        out.append(sim.MakeInstrument(sim.InstrumentSpec(
            code, exchange or base.ExchangeID, base.PriceTick, base.VolumeMultiple)))
    return out


def Equity(rows, fills: dict, multipliers: dict):
    """The account's profit (realised + open, before fees) after each snapshot of `rows`
    (ReadJournal rows of every contract, merged by receive time). `fills` maps each code to
    (times in ns, signed sizes, prices) in the order they reached the engine."""
    from .report import ContractReport, _apply

    order = np.argsort(rows["ReceiveTime"].astype(np.int64), kind="stable")
    rows = rows[order]
    times = rows["ReceiveTime"].astype(np.int64)
    total = np.zeros(len(rows))
    for code, (when, sizes, prices) in fills.items():
        mine = rows["Code"] == code.encode()
        # Average-cost state after each fill: position, average price, realised.
        step = ContractReport(code, multipliers.get(code, 1))
        state = [(0, 0.0, 0.0)]
        for s, p in zip(sizes, prices):
            _apply(step, int(s), float(p))
            state.append((step.Position, step.AveragePrice, step.Realised))
        state = np.array(state)
        # A fill stamped with a snapshot's receive time counts from that snapshot on.
        k = np.searchsorted(np.asarray(when, dtype=np.int64), times, side="right")
        pos, avg, realised = state[k, 0], state[k, 1], state[k, 2]
        # The open position valued at the contract's last price so far.
        price = np.where(mine, rows["Price"], np.nan)
        seen = np.where(~np.isnan(price), np.arange(len(rows)), -1)
        seen = np.maximum.accumulate(seen)
        last = np.where(seen >= 0, price[np.maximum(seen, 0)], np.nan)
        open_ = np.where(np.isnan(last) | (pos == 0), 0.0, (last - avg) * pos * step.Multiplier)
        total += realised + open_
    return times, total


def MaxDrawdown(equity) -> float:
    """The largest fall of `equity` from an earlier peak (the start counts as 0)."""
    if len(equity) == 0:
        return 0.0
    peaks = np.maximum.accumulate(np.maximum(equity, 0.0))
    return float(np.max(peaks - equity))


def _thin(times, equity, points=EQUITY_POINTS):
    if len(times) > points:
        pick = np.unique(np.linspace(0, len(times) - 1, points).round().astype(int))
        times, equity = times[pick], equity[pick]
    return [int(t) for t in times], [float(e) for e in equity]


def _trial(spec: dict) -> dict:
    """Runs in the trial's own process: the replay world, the engine, the strategy, the
    figures."""
    import _ctpsim as sim
    import _orvalis as ov

    journals = spec["journals"]
    rows = np.concatenate([sim.ReadJournal(p) for p in journals])
    sim.SetInstruments(_instruments(sim, rows))
    cls = _load(spec["strategy"])
    sim.StartReplay(journals, 0.0, True)
    with tempfile.TemporaryDirectory(prefix="orvalis-trial-") as folder:
        ov.InitEngine(ov.Config(BrokerID=sim.kDefaultBrokerID, UserID=sim.kDefaultUserID,
                                TradeFront="tcp://replay", MarketFront="tcp://replay",
                                LogPath=os.path.join(folder, "engine.log")))
        received, asked = [], [0]

        class Traced(cls):
            def Insert(self, order):
                sent = super().Insert(order)
                if sent is not None:
                    asked[0] += abs(order.Size)
                return sent

            # When each fill reached the engine, on history's clock, to the microsecond.
            def OnTrade(self, trade, order):
                received.append(ov.Now())
                super().OnTrade(trade, order)

        Traced.__name__ = cls.__name__
        ov.Run(Traced(**spec["params"]))
    progress = sim.GetReplayProgress()
    if not progress.Done or progress.Delivered != progress.Total:
        raise RuntimeError(f"the replay stopped after {progress.Delivered} of {progress.Total} "
                           "snapshots: Run returned before the day's end")
    trades = sim.GetTrades()
    multipliers = {i.InstrumentID: i.VolumeMultiple for i in sim.GetInstruments()}
    fills = {}
    for k, t in enumerate(trades):
        when = (np.datetime64(received[k].replace(tzinfo=None), "ns").astype(np.int64)
                if k < len(received) else np.iinfo(np.int64).max)
        entry = fills.setdefault(t.InstrumentID, ([], [], []))
        entry[0].append(when)
        entry[1].append(t.Volume if t.Direction == "0" else -t.Volume)
        entry[2].append(t.Price)
    times, equity = Equity(rows, fills, multipliers)
    filled = sum(t.Volume for t in trades)
    fees = sim.GetTradingAccount().Commission
    end = float(equity[-1]) if len(equity) else 0.0
    return {"profit": end - fees, "fills": len(trades),
            "fill_ratio": filled / asked[0] if asked[0] else None,
            "max_drawdown": MaxDrawdown(equity), "equity": _thin(times, equity)}


def main() -> None:
    spec = json.loads(sys.stdin.read())
    try:
        result = _trial(spec)
    except BaseException as e:  # noqa: BLE001 - every failure goes back as the trial's error
        result = {"error": f"{type(e).__name__}: {e}"}
    sys.stdout.write("\n" + _MARK + json.dumps(result) + "\n")
    sys.stdout.flush()


if __name__ == "__main__":
    main()
