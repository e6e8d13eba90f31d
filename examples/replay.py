"""Record the market, then replay it through the same strategy: a backtest on history.

Step 1 (a process of its own) records the simulated front's random market for a few seconds:
with Config.RecordPath set, every snapshot the engine captures goes to a journal file per
trading day. Step 2 (another process: the engine starts once per process) replays those
journals through the simulated front, which publishes them in recorded order as fast as the
engine takes them, matches orders against the recorded book and runs the clock on history's
time, and runs the demo strategy from demo.py on them, unchanged. Then it prints the report
(fills, position, realised and open profit per contract) and, when matplotlib is installed,
draws replay.png.

    python examples/replay.py            # both steps, in the folder "replay_data"
"""
import glob
import os
import signal
import subprocess
import sys

import _ctpsim as sim
import _orvalis as ov

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import demo  # noqa: E402  (the strategy under test, as it trades live)

FOLDER = "replay_data"
RECORD_SECONDS = 4


def record():
    sim.SetAutoQuotes(True, 50)  # a snapshot every 50 ms per contract: more history, sooner
    config = demo.CONFIG
    config.LogPath = os.path.join(FOLDER, "record.log")
    config.RecordPath = os.path.join(FOLDER, "journals")
    ov.InitEngine(config)

    class Listen(ov.Strategy):
        def __init__(self, codes):
            super().__init__()
            for code in codes:
                self.Subscribe(ov.Contract(code))

        def OnStart(self):
            self.DelayTask(RECORD_SECONDS * 1000, lambda: signal.raise_signal(signal.SIGINT))

    ov.Run(Listen(demo.CODES or demo.nearest_months(demo.PRODUCTS)))


def replay():
    import orvalis_replay

    journals = sorted(glob.glob(os.path.join(FOLDER, "journals", "*.journal")))
    count = sim.StartReplay(journals)  # SIGINT at the end ends Run
    config = demo.CONFIG
    config.LogPath = os.path.join(FOLDER, "replay.log")
    ov.InitEngine(config)
    print(f"replaying {count} snapshots of trading day {ov.TradingDay()}, "
          f"history's clock at {ov.Now():%H:%M:%S.%f}", flush=True)
    strategy = demo.Momentum(demo.CODES or demo.nearest_months(demo.PRODUCTS))
    ov.Run(strategy)
    report = orvalis_replay.BuildReport(journals)
    print(orvalis_replay.FormatReport(report))
    try:
        png = orvalis_replay.PlotReport(report, journals, os.path.join(FOLDER, "replay.png"))
        print(f"picture: {png}")
    except ImportError as e:
        print(f"no picture: {e}")


def main():
    if len(sys.argv) > 1:
        {"record": record, "replay": replay}[sys.argv[1]]()
        return
    os.makedirs(FOLDER, exist_ok=True)
    for old in glob.glob(os.path.join(FOLDER, "journals", "*.journal")):
        os.remove(old)
    print(f"recording the simulated market for {RECORD_SECONDS} s ...", flush=True)
    subprocess.run([sys.executable, __file__, "record"], check=True)
    subprocess.run([sys.executable, __file__, "replay"], check=True)


if __name__ == "__main__":
    main()
