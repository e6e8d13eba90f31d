"""Recording quotes (Config.RecordPath), reading journals back, replaying them through the
simulated front, and the replay report."""
import glob
import os
import struct
import subprocess
import sys

import numpy as np
import pytest

import _ctpsim as sim
import orvalis_replay

# Records what the simulated front sends for one contract: its random market (auto) or a
# fixed list of books (pushed), then stops. Prints the OnQuote count and the journal files.
RECORD = """
    import glob, json, sys
    import _ctpsim as sim, _orvalis as ov
    from scenario import config, setup_world, stop, when
    setup_world(auto_quotes={auto})
    BOOKS = {books}
    ov.InitEngine(config(RecordPath="journals"))

    class Rec(ov.Strategy):
        def __init__(self):
            super().__init__()
            self.Subscribe(ov.Contract("rb2909"))
            self.quotes = 0
        def OnStart(self):
            if BOOKS:
                # Once subscribed: the subscription goes out just after the login.
                when(self, lambda: any(r.Kind == sim.RequestKind.SubscribeMarketData
                                       for r in sim.Requests()), self.push)
            else:
                self.DelayTask(600, stop)
        def push(self):
                for volume, bid, bsize, ask, asize in BOOKS:
                    sim.PushQuoteRecord(sim.CThostFtdcDepthMarketDataField(
                        InstrumentID="rb2909", ExchangeID="SHFE", UpdateTime="10:15:30",
                        LastPrice=bid, Volume=volume, BidPrice1=bid, BidVolume1=bsize,
                        AskPrice1=ask, AskVolume1=asize, UpperLimitPrice=1100.0,
                        LowerLimitPrice=900.0))
                # Live quotes of one contract pushed at once may skip OnQuote; all are captured.
                when(self, lambda: ov.GetQuote(ov.Contract("rb2909")).Volume == BOOKS[-1][0],
                     stop)
        def OnQuote(self, q):
            self.quotes += 1

    s = Rec()
    ov.Run(s)
    print(json.dumps({{"quotes": s.quotes, "files": sorted(glob.glob("journals/*"))}}))
"""

# Replays the journals through a strategy that trades on every third quote (buying at the ask,
# then selling at the bid, in turn) and prints what it saw.
REPLAY = """
    import glob, json
    import _ctpsim as sim, _orvalis as ov
    from scenario import config, setup_world
    setup_world()
    total = sim.StartReplay(sorted(glob.glob("journals/*.journal")), {speed})
    # Recording on, into the very folder replayed: replayed snapshots are never recorded.
    ov.InitEngine(config(LogPath="{log}", RecordPath="journals", LogLevel="{level}"))

    class Trader(ov.Strategy):
        def __init__(self):
            super().__init__()
            self.c = ov.Contract("rb2909")
            self.Subscribe(self.c)
            self.seen = []
        def OnQuote(self, q):
            self.seen.append(["quote", q.Volume, str(q.MarketTime), str(ov.Now()),
                              str(q.ReceiveTime), ov.TradingDay()])
            self.n = getattr(self, "n", 0) + 1
            if self.n % 3 == 0:
                buy = self.n // 3 % 2 == 1
                o = self.Insert(ov.NewOrder(self.c, {size} if buy else -{size},
                                            q.AskPrice1 if buy else q.BidPrice1))
                self.seen.append(["insert", o is not None])
        def OnOrder(self, o):
            self.seen.append(["order", o.Ref, str(o.Status), o.FilledSize, str(ov.Now())])
        def OnTrade(self, t, o):
            self.seen.append(["trade", o.Ref, t.Size, t.Price, str(ov.Now())])
            # Runs once the front's answers so far are handled, never between them.
            self.DelayTask(0, lambda: self.seen.append(["task", o.Ref, str(o.Status)]))

    s = Trader()
    ov.Run(s)
    p = ov.GetPosition(s.c)
    print(json.dumps({{"total": total, "seen": s.seen, "position": [p.Long, p.Short],
                      "progress": sim.GetReplayProgress().Delivered}}))
"""


def _json(out):
    import json
    return json.loads(out.strip().splitlines()[-1])


def _by_thread(log_text):
    """The log's lines without their time stamps, grouped by thread in order of appearance:
    lines of one thread keep their order; threads' lines interleave as the threads ran."""
    streams, order = {}, []
    for line in log_text.splitlines():
        head, _, message = line.partition("], ")
        if "=====" in message or "[" not in head:
            continue
        level, thread = head.split(", ", 1)[1].split("[")
        if thread not in streams:
            streams[thread] = []
            order.append(thread)
        streams[thread].append(level + " " + message)
    return [streams[t] for t in order]


def test_records_every_snapshot_then_replays_it_the_same_way_twice(run, tmp_path):
    recorded = _json(run(RECORD.format(auto=True, books=[])).out)
    assert len(recorded["files"]) == 1 and recorded["files"][0].endswith(".journal")
    rows = sim.ReadJournal(str(tmp_path / recorded["files"][0]))
    journal = (tmp_path / recorded["files"][0]).read_bytes()
    # Every snapshot captured is in the journal: the first reached no OnQuote, and some came
    # after Run had returned.
    assert len(rows) >= recorded["quotes"] + 1 > 5
    assert list(rows["Code"]) == [b"rb2909"] * len(rows)
    assert np.all(np.diff(rows["ReceiveTime"].astype(np.int64)) >= 0)
    assert np.all(np.diff(rows["Volume"]) > 0)

    replays = [_json(run(REPLAY.format(speed=0.0, size=1, log=f"replay{k}.log", level=level)).out)
               for k, level in enumerate(("INF", "INF", "WRN"))]
    first, second, quiet = replays
    assert first["total"] == len(rows) == first["progress"]
    quotes = [e for e in first["seen"] if e[0] == "quote"]
    # None dropped (the first reaches OnQuote too: it is history, not a stale live one), in
    # recorded order, on history's clock and trading day.
    assert [q[1] for q in quotes] == list(rows["Volume"])
    assert all(q[3] == q[4] for q in quotes), "Now() is the replayed receive time"
    day = os.path.basename(recorded["files"][0])[7:15]
    assert {q[5] for q in quotes} == {day}
    assert any(e[0] == "trade" for e in first["seen"])
    assert first == second == quiet
    # At WRN the same replay writes no line below it.
    quiet_log = (tmp_path / "replay2.log").read_text()
    assert "Trade, rb2909" in (tmp_path / "replay0.log").read_text()
    assert [line for line in quiet_log.splitlines() if ", INF[" in line] == []
    logs = [_by_thread((tmp_path / f"replay{k}.log").read_text()) for k in range(2)]
    assert logs[0] == logs[1]
    # Both replays recorded into the folder they replayed: nothing was added to it.
    assert "INF Recorder: a replay runs; its snapshots are not recorded" in sum(logs[0], [])
    # A few lines per order: the front's returns, which the engine's lines restate, are left
    # out at INF.
    lines = sum(logs[0], [])
    assert any(line.startswith("INF OrderUpdate, ") for line in lines)
    assert not any(line.startswith(("INF OnRtnOrder, ", "INF OnRtnTrade, ")) for line in lines)
    assert glob.glob(str(tmp_path / "journals/*")) == [str(tmp_path / recorded["files"][0])]
    assert (tmp_path / recorded["files"][0]).read_bytes() == journal


# Live, recording: a buy that fills, a buy that rests, a buy the broker refuses; a fourth
# order stays unanswered (the exchange never answers it).
ORDERS_LIVE = """
    import json
    import _ctpsim as sim, _orvalis as ov
    from scenario import config, market, setup_world, stop, when
    setup_world()
    ov.InitEngine(config(RecordPath="journals"))

    class Orders(ov.Strategy):
        def OnStart(self):
            rb = ov.Contract("rb2909")
            m = market("rb2909")
            self.orders = [self.Insert(ov.NewOrder(rb, 1, m.AskPrice1)),
                           self.Insert(ov.NewOrder(rb, 1, m.BidPrice1 - 10))]
            sim.RejectNextAnswer(sim.RequestKind.OrderInsert, 31)
            self.orders.append(self.Insert(ov.NewOrder(rb, 1, m.BidPrice1 - 15)))
            sim.StallNextOrder()
            self.orders.append(self.Insert(ov.NewOrder(rb, 1, m.BidPrice1 - 20)))
            when(self, lambda: self.orders[0].Terminated() and self.orders[2].Terminated()
                 and self.orders[1].Status.name == "Queuing", stop)

    s = Orders()
    ov.Run(s)
    print(json.dumps([[o.SendTime.isoformat(), o.Status.name] for o in s.orders]))
"""


def _latency_records(path):
    """A latency journal's records (SendTime ticks, FrontNs, ExchangeNs), its header checked."""
    data = open(path, "rb").read()
    magic, version, header, record = struct.unpack_from("<8sIII", data)
    assert (magic, version, header, record) == (b"ORVLATC\0", 1, 64, 32)
    return [struct.unpack_from("<qqqq", data, at)[:3] for at in range(64, len(data), 32)]


def test_records_its_orders_latency_live(run, tmp_path):
    orders = _json(run(ORDERS_LIVE).out)
    assert [status for _, status in orders] == ["Filled", "Queuing", "Rejected", "Sent"]
    files = glob.glob(str(tmp_path / "journals/orders_*.latency"))
    assert len(files) == 1
    records = _latency_records(files[0])
    # One record per order answered, in send order; the unanswered one has none.
    assert len(records) == 3
    for (send, front, exchange), (sent, _) in zip(records, orders):
        shown = np.datetime64(send * 100, "ns").astype("datetime64[us]")
        assert shown == np.datetime64(sent), "the order's own send time"
        assert 0 < front < 10**9
    (_, front0, exchange0), (_, front1, exchange1), (_, _, exchange2) = records
    # The broker's first return came before the exchange's acceptance.
    assert front0 < exchange0 < 10**9 and front1 < exchange1 < 10**9
    assert exchange2 == -1, "refused: no acceptance came"


def test_matches_against_the_recorded_book(run, tmp_path):
    # volume, bid, bid size, ask, ask size: the third quote's buy of 5 at the ask takes the 2
    # shown there and rests 3 at 1002; the next book's ask at 1001 crosses it for 2 more lots
    # (its shown size), the last one's for the final lot.
    books = [(1, 1000.0, 4, 1001.0, 4), (2, 1000.0, 4, 1001.0, 4), (3, 1001.0, 4, 1002.0, 2),
             (4, 1001.0, 4, 1002.0, 2), (5, 999.0, 3, 1001.0, 2), (6, 999.0, 3, 1000.0, 7),
             (7, 999.0, 3, 1000.0, 7)]
    run(RECORD.format(auto=False, books=books))
    out = _json(run(REPLAY.format(speed=0.0, size=5, log="replay.log", level="INF")).out)
    trades = [(e[2], e[3]) for e in out["seen"] if e[0] == "trade"]
    assert trades[:3] == [(2, 1002.0), (2, 1002.0), (1, 1002.0)]
    # The fill a recorded book causes reaches the strategy before that book's quote.
    kinds = [e[0] if e[0] != "quote" else e[1] for e in out["seen"]]
    assert kinds.index("trade", kinds.index(4)) < kinds.index(5)


# Live quotes, then a replay started from OnQuote (a live quote pushed just before it goes
# first), stopped from OnQuote after three snapshots, then live quotes again; afterwards the
# same journals are armed once more and stopped before any engine takes them.
SWITCHING = """
    import glob, json
    import _ctpsim as sim, _orvalis as ov
    from scenario import config, push, push_until_subscribed, setup_world, stop
    setup_world()
    sim.StopReplay()  # none armed: nothing to stop
    paths = sorted(glob.glob("journals/*.journal"))
    ov.InitEngine(config())
    out = {"refused": []}

    class Switcher(ov.Strategy):
        def __init__(self):
            super().__init__()
            self.Subscribe(ov.Contract("rb2909"))
            self.prices, self.replayed = [], 0
        def OnStart(self):
            push_until_subscribed(self, "rb2909", lambda: push("rb2909", LastPrice=777.0),
                                  LastPrice=776.0)
        def OnQuote(self, q):
            self.prices.append(q.Price)
            if q.Price == 777.0:
                push("rb2909", LastPrice=778.0)
                out["total"] = sim.StartReplay(paths, 0.0, False)
                for call in (lambda: push("rb2909", LastPrice=700.0),
                             lambda: sim.SetAutoQuotes(True),
                             lambda: sim.PushQuoteBurst(["rb2909"], 3)):
                    try:
                        call()
                    except RuntimeError as e:
                        out["refused"].append(str(e))
            elif q.Price > 1000:
                self.replayed += 1
                if self.replayed == 3:
                    sim.StopReplay()
                    sim.StopReplay()
                    p = sim.GetReplayProgress()
                    out["stopped"] = [p.Delivered, p.Done]
                    out["pushed"] = push("rb2909", LastPrice=779.0)
            elif q.Price == 779.0:
                stop()

    s = Switcher()
    ov.Run(s)
    out["prices"] = s.prices
    out["again"] = sim.StartReplay(paths)
    p = sim.GetReplayProgress()
    out["armed"] = [p.Started, p.Delivered, p.Done]
    sim.StopReplay()
    out["ended"] = sim.GetReplayProgress().Done
    print(json.dumps(out))
"""


def test_started_and_stopped_from_on_quote_between_live_quotes(run, tmp_path):
    run(RECORD.format(auto=False, books=[(v, 1000.0 + v, 1, 1010.0, 1) for v in range(1, 7)]))
    out = _json(run(SWITCHING).out)
    assert out["total"] == out["again"] == 6
    assert len(out["refused"]) == 3
    assert all("a replay is running" in text for text in out["refused"])
    # The live quote queued before the replay started goes first; the replay stops at its
    # third snapshot; live quotes flow again.
    assert out["prices"] == [777.0, 778.0, 1001.0, 1002.0, 1003.0, 779.0]
    assert out["stopped"] == [3, True]
    assert out["pushed"] == 1
    # Armed again on the subscribed session; no engine loop takes it until it is stopped.
    assert out["armed"] == [True, 0, False]
    assert out["ended"] is True


# Replays the journals at a pace and prints when each snapshot reached OnQuote, counted on
# the steady clock from OnStart, which comes before the replay's first snapshot.
PACED = """
    import glob, json, time
    import _ctpsim as sim, _orvalis as ov
    from scenario import config, setup_world
    setup_world()
    total = sim.StartReplay(sorted(glob.glob("journals/*.journal")), {speed})
    ov.InitEngine(config())

    class Timer(ov.Strategy):
        def __init__(self):
            super().__init__()
            self.Subscribe(ov.Contract("rb2909"))
            self.arrivals = []
        def OnStart(self):
            self.began = time.monotonic_ns()
        def OnQuote(self, q):
            self.arrivals.append([q.Volume, time.monotonic_ns() - self.began])

    s = Timer()
    ov.Run(s)
    print(json.dumps({{"total": total, "arrivals": s.arrivals,
                      "progress": sim.GetReplayProgress().Delivered}}))
"""


def test_paced_replay_takes_the_recorded_time_over_the_speed(run, tmp_path):
    run(RECORD.format(auto=True, books=[]))
    rows = sim.ReadJournal(glob.glob(str(tmp_path / "journals/*.journal"))[0])
    stamps = rows["ReceiveTime"].astype("datetime64[ns]").astype(np.int64)
    speed = 2.0
    out = _json(run(PACED.format(speed=speed)).out)
    assert out["total"] == out["progress"] == len(rows)
    # Every snapshot reaches OnQuote, the first too, in order.
    assert [volume for volume, _ in out["arrivals"]] == list(rows["Volume"])
    # Each no earlier than its recorded distance from the first over the speed (within the
    # nanosecond the pacing's arithmetic may round away). Unpaced, the last would come as soon
    # as the replay starts.
    early = [(volume, elapsed, (stamp - stamps[0]) / speed)
             for (volume, elapsed), stamp in zip(out["arrivals"], stamps)
             if elapsed < (stamp - stamps[0]) / speed - 1]
    assert early == []
    assert (stamps[-1] - stamps[0]) / speed > 0.1e9, "a span long enough to tell"


def test_read_journal_skips_a_cut_short_record_and_refuses_other_files(run, tmp_path):
    run(RECORD.format(auto=False, books=[(1, 1000.0, 1, 1001.0, 1), (2, 1000.0, 1, 1001.0, 1)]))
    path = glob.glob(str(tmp_path / "journals/*.journal"))[0]
    whole = sim.ReadJournal(path)
    assert len(whole) == 2
    assert whole.dtype.names[:4] == ("Code", "Exchange", "MarketTime", "ReceiveTime")
    assert np.isnan(whole["Turnover"]).sum() == 0
    with open(path, "ab") as f:
        f.write(b"cut short")
    assert len(sim.ReadJournal(path)) == 2
    (tmp_path / "notes.journal").write_bytes(b"x" * 200)
    for bad in (str(tmp_path / "missing.journal"), str(tmp_path / "notes.journal")):
        with pytest.raises(RuntimeError, match="ReadJournal"):
            sim.ReadJournal(bad)
    with pytest.raises(ValueError):
        sim.StartReplay([])
    for speed in (-1.0, float("inf"), float("nan")):
        with pytest.raises(ValueError):
            sim.StartReplay([path], speed)
    with pytest.raises(RuntimeError, match="missing.journal"):
        sim.StartReplay([str(tmp_path / "missing.journal")])
    # A fill model that cannot be used is refused before anything is armed.
    for fills, refusal in [(sim.FillModel(EntryLatencyUs=-1), "negative latency"),
                           (sim.FillModel(Queue=sim.QueueModel.Power, QueuePower=0.0),
                            "QueuePower must be a finite number above 0")]:
        with pytest.raises(ValueError, match=refusal):
            sim.StartReplay([path], fills=fills)
    with pytest.raises(RuntimeError, match=r"ReadLatencyJournal .*notes\.journal: not an order"):
        sim.StartReplay([path], fills=sim.FillModel(LatencyJournal=str(tmp_path / "notes.journal")))
    assert not sim.GetReplayProgress().Started


# 2026-03-03 10:00, 1990-01-01 and 2200-01-01 Beijing time in 100 ns ticks (2**61 ticks fall
# in the year 9276).
MORNING = (20515 * 86400 + 10 * 3600) * 10**7
FIRST = 7305 * 86400 * 10**7
END = 84006 * 86400 * 10**7


def _write_journal(path, stamps, tail=b"", size=None):
    """A journal made by hand as the README lays it out: a header of 2026-03-03, one record
    per stamp (an empty snapshot), then `tail`; `size` makes it a sparse file that long."""
    with open(path, "wb") as f:
        f.write(struct.pack("<8s4I9s31x", b"ORVJRNL\0", 1, 64, 592, 584, b"20260303\0"))
        for stamp in stamps:
            f.write(struct.pack("<q", stamp) + bytes(584))
        f.write(tail)
        if size is not None:
            f.truncate(size)


@pytest.mark.parametrize("stamps, tail, size, refusal", [
    ([], b"", None, r"StartReplay .*j\.journal: no whole record"),  # a header alone
    ([], b"cut short", None, r"StartReplay .*j\.journal: no whole record"),
    ([0], b"", None, r"ReadJournal .*j\.journal: record 0 .*receive time 0, outside"),
    ([MORNING, 2**61], b"", None, r"j\.journal: record 1 .*receive time 2305843009213693952"),
    ([MORNING, -MORNING], b"", None, r"record 1 .*receive time -"),
    ([FIRST - 1], b"", None, r"record 0 .*receive time"),
    ([MORNING, END], b"", None, r"record 1 .*receive time"),
    # 64 GiB, sparse: mapped, not read, so its first record is refused at once.
    ([0], b"", 64 << 30, r"ReadJournal .*j\.journal: record 0 "),
    ([FIRST, MORNING, END - 1], b"", None, None),  # the range's ends read back exactly
])
def test_a_journal_without_records_or_with_a_stamp_out_of_range_is_refused(
        tmp_path, stamps, tail, size, refusal):
    path = str(tmp_path / "j.journal")
    _write_journal(path, stamps, tail, size)
    try:
        if refusal is None or refusal.startswith("StartReplay"):
            rows = sim.ReadJournal(path)
            expected = np.array(stamps, dtype=np.int64) * 100
            assert list(rows["ReceiveTime"].astype(np.int64)) == list(expected)
        if refusal is None:
            assert sim.StartReplay([path]) == len(stamps)
            return
        if not refusal.startswith("StartReplay"):
            with pytest.raises(RuntimeError, match=refusal):
                sim.ReadJournal(path)
        with pytest.raises(RuntimeError, match=refusal):
            sim.StartReplay([path])
        assert not sim.GetReplayProgress().Started
    finally:
        sim.Reset()  # ends the replay armed, if any


def test_a_journal_too_large_for_memory_is_refused_naming_it(run, tmp_path):
    _write_journal(str(tmp_path / "huge.journal"), [MORNING], size=64 << 30)
    # 16 GiB of address space beyond what the interpreter holds (an AddressSanitizer's
    # runtime holds terabytes), less than the file's 64.
    out = run("""
        import re, resource
        import _ctpsim as sim
        status = open("/proc/self/status").read()
        held = int(re.search(r"VmSize:\\s+(\\d+) kB", status).group(1)) << 10
        hard = resource.getrlimit(resource.RLIMIT_AS)[1]
        limit = held + (16 << 30)
        unlimited = hard == resource.RLIM_INFINITY
        resource.setrlimit(resource.RLIMIT_AS, (limit if unlimited else min(limit, hard), hard))
        for call in (sim.ReadJournal, lambda path: sim.StartReplay([path])):
            try:
                call("huge.journal")
            except (RuntimeError, MemoryError) as e:
                print(type(e).__name__, e)
    """).out.splitlines()
    assert out == ["RuntimeError ReadJournal huge.journal: cannot map its 68719476736 bytes: "
                   "Cannot allocate memory"] * 2


def test_parquet_and_picture(run, tmp_path):
    pytest.importorskip("pyarrow", reason="pyarrow not installed: ToParquet is not tested")
    pytest.importorskip("matplotlib", reason="matplotlib not installed: PlotReport not tested")
    import pyarrow.parquet as pq
    run(RECORD.format(auto=False, books=[(1, 1000.0, 1, 1001.0, 1), (2, 1000.0, 1, 1001.0, 1)]))
    path = glob.glob(str(tmp_path / "journals/*.journal"))[0]
    assert orvalis_replay.ToParquet(path, str(tmp_path / "q.parquet")) == 2
    table = pq.read_table(tmp_path / "q.parquet")
    assert table.column("Code").to_pylist() == ["rb2909", "rb2909"]
    assert table.column("Volume").to_pylist() == [1, 2]
    subprocess.run([sys.executable, "-m", "orvalis_replay", "parquet", path,
                    str(tmp_path / "cli.parquet")], check=True, capture_output=True)
    assert pq.read_table(tmp_path / "cli.parquet").equals(table)
    report = {"rb2909": orvalis_replay.ContractReport("rb2909", 10)}
    png = orvalis_replay.PlotReport(report, [path], str(tmp_path / "r.png"))
    assert open(png, "rb").read(8) == b"\x89PNG\r\n\x1a\n"


@pytest.mark.parametrize("fills, last, position, realised, open_profit", [
    ([(2, 100.0), (-3, 110.0)], 105.0, -1, 200.0, 50.0),  # closes 2 at +10, turns short at 110
    ([(1, 100.0), (1, 102.0)], 103.0, 2, 0.0, 40.0),      # average cost 101
    ([(-2, 100.0), (2, 90.0)], 95.0, 0, 200.0, 0.0),       # a short closed with profit
    ([(1, 100.0)], float("nan"), 1, 0.0, 0.0),             # no price recorded: no open profit
])
def test_report_profit_in_money(fills, last, position, realised, open_profit):
    r = orvalis_replay.ContractReport("rb2909", 10)
    for size, price in fills:
        orvalis_replay.report._apply(r, size, price)
    orvalis_replay.report._mark(r, last)
    assert (r.Position, r.Realised, r.Open) == (position, realised, open_profit)
    assert "rb2909" in orvalis_replay.FormatReport({"rb2909": r})


def test_report_judges_fills_against_the_decision_book():
    # rb2909 (tick 1, multiplier 10): bid 100 / ask 102 at 10:00:00.0, bid 101 / ask 103 at
    # 10:00:00.5. The model's entry latency is 0.1 s.
    t0 = np.datetime64("2026-03-03T10:00:00", "ns")
    half = np.timedelta64(500, "ms")
    rows = np.array([(b"rb2909", t0, 100.0, 102.0), (b"rb2909", t0 + half, 101.0, 103.0),
                     (b"xx0000", t0, 1.0, 2.0)],
                    dtype=[("Code", "S31"), ("ReceiveTime", "datetime64[ns]"),
                           ("BidPrice1", "f8"), ("AskPrice1", "f8")])

    def order(ref, sys_id, direction, price, condition="3", time="10:00:00"):
        return sim.CThostFtdcOrderField(
            InstrumentID="rb2909", ExchangeID="SHFE", OrderSysID=sys_id, OrderRef=str(ref),
            Direction=direction, LimitPrice=price, TimeCondition=condition,
            InsertDate="20260303", InsertTime=time)

    def fill(sys_id, direction, price, time):
        return sim.CThostFtdcTradeField(
            InstrumentID="rb2909", ExchangeID="SHFE", OrderSysID=sys_id, Direction=direction,
            Price=price, Volume=1, TradeDate="20260303", TradeTime=time)

    orders = [
        order(1, "  1", "0", 100.0),          # passive buy, decided on the first book
        order(2, "2", "1", 104.0),            # passive sell on the second, never filled
        order(3, "3", "0", 103.0),            # crosses the second book's ask
        order(4, "4", "1", 99.0, "1"),        # a FAK that did not cross: not resting
        order(5, "", "0", 100.0),             # refused: never reached the exchange
        order(6, "6", "0", 101.0, time="10:00:00"),  # whole seconds only: the first book
    ]
    sends = {1: t0 + np.timedelta64(200, "ms"), 2: t0 + np.timedelta64(600, "ms"),
             3: t0 + np.timedelta64(700, "ms"), 4: t0 + np.timedelta64(700, "ms"),
             5: t0 + np.timedelta64(700, "ms")}
    trades = [fill("1", "0", 100.0, "10:00:03"), fill("3", "0", 103.0, "10:00:00"),
              fill("6", "0", 102.0, "10:00:01")]
    report = {"rb2909": orvalis_replay.ContractReport("rb2909", 10)}
    orvalis_replay.report._judge_fills(report, rows, orders, trades, {"rb2909": 1.0}, 0.1, sends)
    r = report["rb2909"]
    assert (r.PassiveOrders, r.PassiveFilled) == (3, 2)
    assert r.FillRatio == pytest.approx(2 / 3)
    # 10:00:03 less the send at .2 and the 0.1 s on the way; order 6 from 10:00:00.1.
    assert r.QueueWaits == pytest.approx([2.7, 0.9])
    # Against the mids 101, 102 and 101: a buy below the mid gains, above it pays.
    assert r.Slippage == [(-1.0, -10.0), (1.0, 10.0), (1.0, 10.0)]
    assert (r.SlippageTicks, r.SlippageMoney) == (pytest.approx(1 / 3), 10.0)
    text = orvalis_replay.FormatReport(report)
    assert "2/3" in text and text.splitlines()[0].startswith("fill model: ")
