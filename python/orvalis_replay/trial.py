"""One trial of a sweep: one trading day's journals replayed through one strategy built with one
parameter set, in a process of its own.

The engine starts once per process, so a trial never runs in the process that asks for it.
Starting a fresh interpreter per trial costs most of a small trial (numpy and the modules
load anew each time), so each thread that runs trials keeps a trial server: a fresh
interpreter running this module with `--serve`, which loads them once and then forks one child
per trial. The child runs the trial in its own session and exits; its figures come back as one
line of JSON. A child that raises reports the exception's text; one that dies is reported with
its exit status and the end of its error output, and the server goes on with the next trial.

Protocol on the server's standard input and output, one line each: the trial as JSON in; out
"PID <child>", then the child's result line, then "EXIT <status>" once the child has ended.
"""
from __future__ import annotations

import ctypes
import importlib
import json
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time

import numpy as np

_RESULT = "ORVALIS-TRIAL-RESULT "
_PID = "ORVALIS-TRIAL-PID "
_EXIT = "ORVALIS-TRIAL-EXIT "
EQUITY_POINTS = 240  # equity curve points kept per trial: enough to draw a day


class TrialError(RuntimeError):
    """A trial failed: the strategy raised, the replay was refused or its process died."""


class _Server:
    """A trial server process and the child it runs now."""

    def __init__(self):
        # The driver's own search path, so that a strategy importable here is there too.
        env = dict(os.environ)
        env["PYTHONPATH"] = os.pathsep.join(filter(None, [*sys.path, env.get("PYTHONPATH")]))
        self.errors = tempfile.TemporaryFile()
        self.process = subprocess.Popen(
            [sys.executable, "-m", "orvalis_replay.trial", "--serve"], stdin=subprocess.PIPE,
            stdout=subprocess.PIPE, stderr=self.errors, text=True, env=env,
            # Ctrl+C at a terminal stops the sweep, not its trials half-way (the engine would
            # end Run as if the day were over).
            start_new_session=True)
        self.child = 0

    def run(self, spec: str) -> dict:
        began = self.errors.seek(0, os.SEEK_END)
        self.process.stdin.write(spec + "\n")
        self.process.stdin.flush()
        result = None
        for line in self.process.stdout:
            if line.startswith(_PID):
                self.child = int(line[len(_PID):])
            elif line.startswith(_RESULT):
                result = json.loads(line[len(_RESULT):])
            elif line.startswith(_EXIT):
                self.child = 0
                status = int(line[len(_EXIT):])
                break
        else:
            status = None  # the server itself ended
        if result is not None and status == 0:
            if "error" in result:
                raise TrialError(result["error"])
            return result
        self.errors.seek(began)
        tail = "\n".join(self.errors.read().decode(errors="replace").strip().splitlines()[-5:])
        what = ("the trial server ended" if status is None else
                f"the trial's process ended with status {status} and no result")
        raise TrialError(what + (f": {tail}" if tail else ""))

    def kill(self):
        if self.child:
            try:
                os.kill(self.child, 9)
            except ProcessLookupError:
                pass
        self.process.kill()

    def close(self):
        try:
            self.process.stdin.close()
        except OSError:
            pass
        self.process.wait()
        self.errors.close()


_servers: dict[int, _Server] = {}  # by thread
_servers_lock = threading.Lock()


def RunTrial(strategy: str, params: dict, journals: list[str]) -> dict:
    """Replays `journals` (one trading day) through `strategy` ("package.module:Class")
    built as Class(**params), in a process of its own; returns the trial's figures: profit
    (after fees), fills, fill_ratio, max_drawdown and equity (times in ns, money).

    Raises TrialError with the strategy's exception text, or the exit status and the end of
    the process's error output when it died.
    """
    spec = json.dumps({"strategy": strategy, "params": params, "journals": journals})
    me = threading.get_ident()
    with _servers_lock:
        server = _servers.get(me)
    if server is None or server.process.poll() is not None:
        server = _Server()
        with _servers_lock:
            _servers[me] = server
    return server.run(spec)


def StopAll() -> None:
    """Ends every trial server of this process and the trials they run (Ctrl+C)."""
    with _servers_lock:
        servers = dict(_servers)
        _servers.clear()
    for server in servers.values():
        server.kill()


def CloseAll() -> None:
    """Ends every trial server of this process once its trial is done (the sweep's end)."""
    with _servers_lock:
        servers = dict(_servers)
        _servers.clear()
    for server in servers.values():
        server.close()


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
                                LogPath=os.path.join(folder, "engine.log"),
                                # Warnings and errors only: a day's log cannot pace its replay.
                                LogLevel="WRN"))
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
        strategy = Traced(**spec["params"])
        began = time.monotonic()
        ov.Run(strategy)
        replay_seconds = time.monotonic() - began
    progress = sim.GetReplayProgress()
    if not progress.Done or progress.Delivered != progress.Total:
        raise RuntimeError(f"the replay stopped after {progress.Delivered} of {progress.Total} "
                           "snapshots: Run returned before the day's end")
    trades = sim.GetTrades()
    multipliers = {i.InstrumentID: i.VolumeMultiple for i in sim.GetInstruments()}
    # A fill the strategy never saw (none should be: the replay ends once the engine has
    # handled the last snapshot) still counts, at the day's end.
    day_end = int(rows["ReceiveTime"].astype(np.int64).max())
    fills = {}
    for k, t in enumerate(trades):
        when = (np.datetime64(received[k].replace(tzinfo=None), "ns").astype(np.int64)
                if k < len(received) else day_end)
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
            "max_drawdown": MaxDrawdown(equity), "equity": _thin(times, equity),
            # For the benchmark's per-trial overhead only: never in a sweep's table.
            "replay_seconds": replay_seconds}


def _child(line: str, server: int) -> None:
    """A forked child of the server: runs one trial, writes its result line and exits."""
    os.setsid()
    # A stopped sweep kills the server, perhaps before the driver has read this child's
    # number: the child ends with its server, so nothing outlives the sweep and no trial
    # holds the server's output open (Linux: PR_SET_PDEATHSIG).
    ctypes.CDLL(None).prctl(1, signal.SIGKILL, 0, 0, 0)
    if os.getppid() != server:
        os._exit(1)  # the server ended before the line above
    # The server's input carries the next trials: not for the strategy to read.
    devnull = os.open(os.devnull, os.O_RDONLY)
    os.dup2(devnull, 0)
    os.close(devnull)
    try:
        result = _trial(json.loads(line))
    except BaseException as e:  # noqa: BLE001 - every failure goes back as the trial's error
        result = {"error": f"{type(e).__name__}: {e}"}
    sys.stdout.write("\n" + _RESULT + json.dumps(result) + "\n")
    sys.stdout.flush()
    # No interpreter shutdown: the engine's at-exit work and the server's inherited state
    # are this process's own; os._exit leaves them.
    os._exit(0)


def _serve() -> None:
    import _ctpsim  # noqa: F401 - loaded once here, inherited by every child
    import _orvalis  # noqa: F401

    for line in sys.stdin:
        if not line.strip():
            continue
        sys.stdout.flush()
        sys.stderr.flush()
        server = os.getpid()
        child = os.fork()
        if child == 0:
            _child(line, server)
        sys.stdout.write(f"{_PID}{child}\n")
        sys.stdout.flush()
        _, status = os.waitpid(child, 0)
        sys.stdout.write(f"{_EXIT}{os.waitstatus_to_exitcode(status)}\n")
        sys.stdout.flush()


if __name__ == "__main__":
    _serve()
