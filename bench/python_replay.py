"""Replay throughput: a no-op Python strategy, the engine's own C++ no-op, and a Python
strategy quoting one lot at the best bid and ask of four contracts.

The engine starts once per process. The first process records a few hundred snapshots of
four contracts (a random walk of the best prices, moving about one snapshot in three) with
Config.RecordPath; this one tiles them into a journal of --count snapshots (100 us apart,
the contracts in turn); every other process replays it as fast as the engine takes them,
at LogLevel "WRN" as a replay should run, through:
  - PyNoOp: `def OnQuote(self, q): pass`;
  - CppNoOp: an instance of Strategy itself (the engine's own C++ no-op, no Python at all);
  - PyQuoter: one lot resting at the best bid and one at the best ask of each contract,
    both cancelled and sent again at the new best when it moves.
Each runs with the simulated exchange's default fill model and again with no model
(FillModel(Queue=None_), the plain matching), the reference measured in the same run; a
_ctpsim without fill models runs each once. Figures: snapshots per second of the main
loop's CPU time (time.thread_time around Run) against the goals (Python no-op 1.5 M, C++
no-op 4 M, Python quoter 0.5 M), the model's rate over the no-model one, snapshots lost
(must be 0: from the replay's progress and the engine log's drop lines), and the quoter's
orders and fills.

Usage: python bench/python_replay.py [--count N] [--kinds PyQuoter,...]
"""
import argparse
import glob
import json
import os
import pathlib
import subprocess
import sys
import tempfile

import numpy as np

CONTRACTS = r"""
CONTRACTS = (("rb2909", "SHFE", 1.0, 10, 3500.0), ("IF2909", "CFFEX", 0.2, 300, 4000.0),
             ("cu2909", "SHFE", 10.0, 5, 70000.0), ("m2909", "DCE", 1.0, 10, 3000.0))
sim.SetInstruments([sim.MakeInstrument(sim.InstrumentSpec(c, x, t, m))
                    for c, x, t, m, _ in CONTRACTS])
sim.SetFunds("", "", 1e15)
"""

RECORD = r"""
import random, _ctpsim as sim, _orvalis as ov
sim.SetAutoQuotes(False)
""" + CONTRACTS + r"""
ov.InitEngine(ov.Config(BrokerID="9999", UserID="simuser", TradeFront="tcp://t",
                        MarketFront="tcp://m", LogPath="record.log", RecordPath="journals"))
class Rec(ov.Strategy):
    def __init__(self):
        super().__init__()
        for c, *_ in CONTRACTS:
            self.Subscribe(ov.Contract(c))
    def OnStart(self):
        self.DelayTask(300, self.push)
    def push(self):
        walk = random.Random(7)
        ticks = {c: 0 for c, *_ in CONTRACTS}
        for k in range(256):
            for c, _, tick, _, mid in CONTRACTS:
                ticks[c] += walk.choice((-1, 0, 0, 0, 0, 1))
                bid = mid + ticks[c] * tick
                sim.PushQuoteRecord(sim.CThostFtdcDepthMarketDataField(
                    InstrumentID=c, UpdateTime="10:00:00", LastPrice=bid, BidPrice1=bid,
                    AskPrice1=bid + tick, BidVolume1=walk.randint(1, 20),
                    AskVolume1=walk.randint(1, 20), Volume=k * 3 + walk.randint(0, 2),
                    Turnover=(k * 3) * bid * 10, UpperLimitPrice=mid * 1.1,
                    LowerLimitPrice=mid * 0.9))
        self.DelayTask(300, lambda: __import__("signal").raise_signal(2))
ov.Run(Rec())
"""

REPLAY = r"""
import json, time, _ctpsim as sim, _orvalis as ov
""" + CONTRACTS + r"""
model = getattr(sim, "FillModel", None)
if model is None:
    total = sim.StartReplay(["big.journal"])
elif "{model}" == "none":
    total = sim.StartReplay(["big.journal"], fills=model(Queue=sim.QueueModel.None_))
else:
    total = sim.StartReplay(["big.journal"], fills=model())
ov.InitEngine(ov.Config(BrokerID="9999", UserID="simuser", TradeFront="tcp://t",
                        MarketFront="tcp://m", LogPath="replay_{kind}_{model}.log",
                        LogLevel="WRN", MaxOrderCount=1_000_000, MaxCancelsPerContract=0))
class PyNoOp(ov.Strategy):
    def __init__(self):
        super().__init__()
        for c, *_ in CONTRACTS:
            self.Subscribe(ov.Contract(c))
    def OnQuote(self, q):
        pass
def CppNoOp():
    # The bound class itself, not a subclass: the engine's own empty callbacks, with no
    # Python override to look up on each quote.
    s = ov.Strategy()
    for c, *_ in CONTRACTS:
        s.Subscribe(ov.Contract(c))
    return s
class PyQuoter(ov.Strategy):
    # One lot at the best bid and one at the best ask of each contract; when a best price
    # moves, that side's order is cancelled and sent again at the new price once it is done.
    def __init__(self):
        super().__init__()
        self.quotes = {}  # contract index -> [bid order, ask order, bid price, ask price]
        self.sent = 0
        for c, *_ in CONTRACTS:
            self.Subscribe(ov.Contract(c))
    def OnQuote(self, q):
        k = int(q.Instrument)
        mine = self.quotes.get(k)
        if mine is None:
            mine = self.quotes[k] = [None, None, 0.0, 0.0]
        for side, price, size in ((0, q.BidPrice1, 1), (1, q.AskPrice1, -1)):
            o = mine[side]
            if o is not None and not o.Terminated():
                if mine[2 + side] != price and not o.Canceling:
                    self.Cancel(o)
                continue
            o = self.Insert(ov.NewOrder(q.Instrument, size, price))
            if o is not None:
                self.sent += 1
                mine[side] = o
                mine[2 + side] = price
s = {kind}()
cpu0, wall0 = time.thread_time(), time.monotonic()
ov.Run(s)
cpu, wall = time.thread_time() - cpu0, time.monotonic() - wall0
print(json.dumps(dict(total=total, delivered=sim.GetReplayProgress().Delivered, cpu=cpu,
                      wall=wall, orders=getattr(s, "sent", 0), fills=len(sim.GetTrades()),
                      model=repr(model()) if model and "{model}" == "default" else "{model}")))
"""


# Strategy -> its goal in snapshots per main-loop CPU second, its figure's name, its label.
KINDS = {
    "PyNoOp": (1.5e6, "python_noop", "Python no-op OnQuote"),
    "CppNoOp": (4e6, "cpp_noop", "C++ no-op OnQuote"),
    "PyQuoter": (0.5e6, "python_quoter", "Python quoting 4 contracts"),
}


def models_here():
    """The fill models to run: the default one, then no model as its reference, when this
    _ctpsim has fill models; otherwise its only matching."""
    done = subprocess.run([sys.executable, "-c", "import _ctpsim; print(hasattr(_ctpsim, "
                           "'FillModel'))"], capture_output=True, text=True, check=True)
    return ["default", "none"] if done.stdout.strip() == "True" else ["plain"]


def run(script, folder):
    done = subprocess.run([sys.executable, "-c", script], cwd=folder, capture_output=True,
                          text=True, timeout=3600)
    if done.returncode != 0:
        sys.exit(f"a benchmark process failed:\n{done.stdout}\n{done.stderr}")
    return done.stdout


def main():
    parser = argparse.ArgumentParser()
    # As many as the C++ replay benchmark: Run's start-up (the market-data login and the
    # subscription) then weighs the same in both figures.
    parser.add_argument("--count", type=int, default=1_000_000)
    parser.add_argument("--json", help="write the figures here for the benchmark runner")
    parser.add_argument("--kinds", default="PyNoOp,CppNoOp,PyQuoter")
    args = parser.parse_args()
    figures = []
    with tempfile.TemporaryDirectory() as folder:
        run(RECORD, folder)
        small = glob.glob(os.path.join(folder, "journals", "*.journal"))[0]
        raw = open(small, "rb").read()
        header, body = raw[:64], raw[64:]
        records = np.frombuffer(body, dtype=[("t", "<i8"), ("s", "V584")])
        big = np.resize(records, args.count).copy()
        big["t"] = records["t"][0] + np.arange(args.count, dtype=np.int64) * 1000
        with open(os.path.join(folder, "big.journal"), "wb") as f:
            f.write(header)
            f.write(big.tobytes())
        models = models_here()
        for kind in args.kinds.split(","):
            goal, name, label = KINDS[kind]
            rates = {}
            for model in models:
                r = json.loads(run(REPLAY.replace("{kind}", kind).replace("{model}", model),
                                   folder).splitlines()[-1])
                log = open(os.path.join(folder, f"replay_{kind}_{model}.log")).read()
                dropped = log.count("quotes dropped")
                lost = r["total"] - r["delivered"]
                rate = rates[model] = r["delivered"] / r["cpu"]
                orders = f", {r['orders']} orders, {r['fills']} fills" if kind == "PyQuoter" else ""
                print(f"replay, {label}, fill model {r['model']}: {r['delivered']} of "
                      f"{r['total']} snapshots in {r['cpu']:.3f} s of main-loop CPU "
                      f"({r['wall']:.3f} s wall): {rate / 1e6:.3f} M per CPU second, "
                      f"{rate / goal:.3f} of the {goal / 1e6:g} M goal; lost {lost}, drop lines "
                      f"in the log {dropped}{orders}", flush=True)
            figure = {"source": "python_replay", "name": f"{name}_snapshots_per_cpu_s",
                      "value": rates[models[0]], "unit": "/s"}
            if len(models) == 2:
                figure.update(reference=f"{name}_no_model_snapshots_per_cpu_s",
                              reference_value=rates["none"])
                figures.append({"source": "python_replay",
                                "name": f"{name}_no_model_snapshots_per_cpu_s",
                                "value": rates["none"], "unit": "/s"})
                print(f"  with the default model over no model: "
                      f"{rates['default'] / rates['none']:.3f}", flush=True)
            figures.append(figure)
    if args.json:
        pathlib.Path(args.json).write_text(json.dumps({"figures": figures}))


if __name__ == "__main__":
    main()
