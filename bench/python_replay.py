"""Replay throughput through a Python strategy whose OnQuote does nothing.

Three processes (the engine starts once per process): the first records a few snapshots of
two contracts with Config.RecordPath; this one tiles them into a journal of --count snapshots
(100 us apart, alternating contracts); the second replays it as fast as the engine takes
them through `def OnQuote(self, q): pass`, and a third through an instance of Strategy itself (the
engine's own C++ no-op, no Python at all) as the reference measured in the same run. Figures:
snapshots per second of the main loop's CPU time (time.thread_time around Run) against the
goal of 1 million (Python) and 5 million (C++), and snapshots lost (must be 0: checked from
the replay's progress and the engine log's drop lines).

Usage: python bench/python_replay.py [--count N]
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

RECORD = r"""
import _ctpsim as sim, _orvalis as ov
sim.SetAutoQuotes(False)
sim.SetInstruments([sim.MakeInstrument(sim.InstrumentSpec(c, x, t, m))
                    for c, x, t, m in (("rb2909", "SHFE", 1.0, 10), ("IF2909", "CFFEX", 0.2, 300))])
ov.InitEngine(ov.Config(BrokerID="9999", UserID="simuser", TradeFront="tcp://t",
                        MarketFront="tcp://m", LogPath="record.log", RecordPath="journals"))
class Rec(ov.Strategy):
    def __init__(self):
        super().__init__()
        for c in ("rb2909", "IF2909"):
            self.Subscribe(ov.Contract(c))
    def OnStart(self):
        self.DelayTask(300, self.push)
    def push(self):
        for k in range(4):
            for c, p in (("rb2909", 3500.0), ("IF2909", 4000.2)):
                sim.PushQuoteRecord(sim.CThostFtdcDepthMarketDataField(
                    InstrumentID=c, UpdateTime="10:00:00", LastPrice=p, BidPrice1=p - 1,
                    AskPrice1=p + 1, BidVolume1=5, AskVolume1=5, Volume=k,
                    UpperLimitPrice=5000.0, LowerLimitPrice=3000.0))
        self.DelayTask(300, lambda: __import__("signal").raise_signal(2))
ov.Run(Rec())
"""

REPLAY = r"""
import json, time, _ctpsim as sim, _orvalis as ov
sim.SetInstruments([sim.MakeInstrument(sim.InstrumentSpec(c, x, t, m))
                    for c, x, t, m in (("rb2909", "SHFE", 1.0, 10), ("IF2909", "CFFEX", 0.2, 300))])
total = sim.StartReplay(["big.journal"])
ov.InitEngine(ov.Config(BrokerID="9999", UserID="simuser", TradeFront="tcp://t",
                        MarketFront="tcp://m", LogPath="replay_{kind}.log"))
class PyNoOp(ov.Strategy):
    def __init__(self):
        super().__init__()
        for c in ("rb2909", "IF2909"):
            self.Subscribe(ov.Contract(c))
    def OnQuote(self, q):
        pass
def CppNoOp():
    # The bound class itself, not a subclass: the engine's own empty callbacks, with no
    # Python override to look up on each quote.
    s = ov.Strategy()
    for c in ("rb2909", "IF2909"):
        s.Subscribe(ov.Contract(c))
    return s
s = {kind}()
cpu0, wall0 = time.thread_time(), time.monotonic()
ov.Run(s)
cpu, wall = time.thread_time() - cpu0, time.monotonic() - wall0
print(json.dumps(dict(total=total, delivered=sim.GetReplayProgress().Delivered, cpu=cpu,
                      wall=wall)))
"""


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
        for kind, goal in (("PyNoOp", 1e6), ("CppNoOp", 5e6)):
            r = json.loads(run(REPLAY.replace("{kind}", kind), folder).splitlines()[-1])
            log = open(os.path.join(folder, f"replay_{kind}.log")).read()
            dropped = log.count("quotes dropped")
            lost = r["total"] - r["delivered"]
            rate = r["delivered"] / r["cpu"]
            print(f"replay, {'Python' if kind == 'PyNoOp' else 'C++'} no-op OnQuote: "
                  f"{r['delivered']} of {r['total']} snapshots in {r['cpu']:.3f} s of main-loop "
                  f"CPU ({r['wall']:.3f} s wall): {rate / 1e6:.3f} M per CPU second, "
                  f"{rate / goal:.3f} of the {goal / 1e6:.0f} M goal; lost {lost}, "
                  f"drop lines in the log {dropped}", flush=True)
            name = "python_noop" if kind == "PyNoOp" else "cpp_noop"
            figures.append({"source": "python_replay", "name": f"{name}_snapshots_per_cpu_s",
                            "value": rate, "unit": "/s"})
    if args.json:
        pathlib.Path(args.json).write_text(json.dumps({"figures": figures}))


if __name__ == "__main__":
    main()
