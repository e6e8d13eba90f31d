"""The trading calendar in the engine: InSession, and Config.DropOffSessionQuotes over a
replayed journal (history's clock makes the session times exact)."""
import json

SCENARIO = """
    import datetime, json
    import numpy as np
    import _ctpsim as sim, _orvalis as ov
    from scenario import config, setup_world

    def tp(text):
        return np.datetime64(text, "ns").astype(np.int64) // 100

    # rb2909 (SHFE) on Monday 2024-06-03; Volume numbers the snapshots.
    stamps = ["08:57:00", "09:00:01", "10:20:00", "10:20:30", "10:30:00.500", "15:00:00.500",
              "15:00:02"]
    n = len(stamps)
    times = np.array([tp("2024-06-03T" + s) for s in stamps], np.int64)
    price = np.full(n, 3500.0)
    sim.WriteJournal("j.journal", "20240603", np.arange(n, dtype=np.int64), times, times,
                     {{"LastPrice": price, "BidPrice1": price - 1, "AskPrice1": price + 1,
                      "UpperLimitPrice": price + 300, "LowerLimitPrice": price - 300,
                      "Volume": np.arange(n, dtype=np.int32), "BidVolume1": np.ones(n, np.int32),
                      "AskVolume1": np.ones(n, np.int32)}},
                     {{"InstrumentID": (np.zeros(n, np.int32), ["rb2909"]),
                      "ExchangeID": (np.zeros(n, np.int32), ["SHFE"])}})
    setup_world()
    sim.StartReplay(["j.journal"], 0.0)
    out = {{}}
    try:
        ov.InitEngine(config(Holidays=["2024-06-10"]))
    except RuntimeError as e:
        out["refused"] = str(e)
    ov.InitEngine(config(DropOffSessionQuotes={drop}, Holidays=["20240610"]))

    class S(ov.Strategy):
        def __init__(self):
            super().__init__()
            self.c = ov.Contract("rb2909")
            self.Subscribe(self.c)
            self.seen = []
        def OnQuote(self, q):
            self.seen.append(q.Volume)

    s = S()
    at = lambda text: datetime.datetime.fromisoformat(text)
    out["checks"] = [ov.InSession(s.c, at(t)) for t in {checks}]
    out["unknown"] = ov.InSession(ov.Contract(), at("2024-06-03 10:00"))
    ov.Run(s)
    out["seen"] = s.seen
    out["last"] = ov.GetQuote(s.c).Volume
    print(json.dumps(out))
"""

# (time, in session) for rb2909, with 2024-06-10 (a Monday) a holiday.
CHECKS = [
    ("2024-06-03 08:58:00", False),  # call auction: orders taken, nothing trades
    ("2024-06-03 09:00:00", True),
    ("2024-06-03 10:15:00.500", True),  # the closing second
    ("2024-06-03 10:15:01", False),  # break
    ("2024-06-06 22:59:59", True),  # Thursday night
    ("2024-06-06 23:00:01", False),
    ("2024-06-07 21:30:00", False),  # no night before the holiday
    ("2024-06-08 10:00:00", False),  # Saturday
    ("2024-06-10 10:00:00", False),  # the holiday
    ("2024-06-11 10:00:00", True),
]


def run_scenario(run, drop):
    done = run(SCENARIO.format(drop=drop, checks=[t for t, _ in CHECKS]))
    return json.loads(done.out.strip().splitlines()[-1]), done.log


def test_in_session_and_off_session_quotes_dropped(run):
    out, log = run_scenario(run, True)
    assert out["refused"] == "Config.Holidays holds '2024-06-10', which is not a date yyyyMMdd"
    assert out["checks"] == [expected for _, expected in CHECKS]
    assert out["unknown"] is False
    # The auction, the break and after the close never reach the strategy or GetQuote; the
    # closing second does. (A replay hands a contract's first quote to OnQuote too.)
    assert out["seen"] == [1, 4, 5], out
    assert out["last"] == 5
    lines = [line.split("Market: ", 1)[1] for line in log.splitlines() if "off-session" in line]
    assert lines == [
        "1 off-session snapshots not passed on so far (1 since the last report), the last of "
        "rb2909 stamped 08:57:00",
        "2 off-session snapshots not passed on so far (1 since the last report), the last of "
        "rb2909 stamped 10:20:00",
        # 10:20:30 is within the minute: counted, not logged on its own
        "4 off-session snapshots not passed on so far (2 since the last report), the last of "
        "rb2909 stamped 15:00:02",
    ], log


def test_every_quote_passes_by_default(run):
    out, log = run_scenario(run, False)
    assert out["seen"] == [0, 1, 2, 3, 4, 5, 6] and out["last"] == 6
    assert "off-session" not in log
