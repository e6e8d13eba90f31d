"""Starting the engine: login, contracts, positions, the contract cache and start-up failures.

Each scenario is a script run in a fresh interpreter (see conftest.py), against the
simulated front set up by scenario.py.
"""
import json
import re

import pytest

from scenario import AUTH_CODE, PASSWORD, front_text


def assert_no_secrets(*texts):
    for text in texts:
        assert PASSWORD not in text and AUTH_CODE not in text


def test_contracts_and_positions_after_init_engine(run):
    done = run("""
        import json
        from scenario import *
        setup_world()
        sim.SetPosition("", "", sim.AccountPosition("m2909", Long=5, LongToday=2, Short=1))
        ov.InitEngine(config())

        def show(name, value):
            print(name, json.dumps(value))

        rb, rb2 = ov.Contract("rb2909"), ov.Contract("rb2909")
        show("rb", [rb.Code(), rb.Exchange().name, rb.PriceTick(), rb.Multiplier(), int(rb) > 0])
        show("same", [rb == rb2, rb != rb2, len({rb: 1, rb2: 2}), int(rb) == int(rb2)])
        show("exchanges", [ov.Contract(c).Exchange().name
                           for c in ("rb2909", "IF2909", "m2909", "SR909")])
        unknown = ov.Contract("xx9999")
        show("unknown", [int(unknown), unknown == ov.Contract(), unknown.Code(),
                         int(ov.NewOrder("xx9999", 1, 1.0).Instrument)])
        show("by_code", [ov.NewOrder("IF2909", -1, 4500.2).Instrument == ov.Contract("IF2909")])
        show("ticks_rb", [rb.ToTicks(p) for p in (10.5, 9.5, -0.5, 10.4, -10.5, 3100.0)])
        IF = ov.Contract("IF2909")
        show("ticks_if", [IF.ToTicks(p) for p in (4500.2, 0.1, -0.1, 0.2)])
        m = ov.Contract("m2909")
        p = ov.GetPosition(m)
        show("position", [p.Long, p.LongToday, p.Short, p.ShortToday])
        show("positions", [[e.Code, e.Long, e.LongToday, e.Short, e.ShortToday]
                           for e in ov.GetPositions()])
        q = ov.GetQuote(rb)
        show("no_quote", [int(q.Instrument), q.Price, q.Volume])
    """)
    got = {k: json.loads(v) for k, v in (line.split(" ", 1) for line in done.out.splitlines())}
    assert got["rb"] == ["rb2909", "SHFE", 1.0, 10, True]
    assert got["same"] == [True, False, 2, True]
    assert got["exchanges"] == ["SHFE", "CFFEX", "DCE", "CZCE"]
    assert got["unknown"] == [0, True, "NULL", 0]
    assert got["by_code"] == [True]
    assert got["ticks_rb"] == [11, 10, -1, 10, -11, 3100]
    assert got["ticks_if"] == [22501, 1, -1, 1]
    assert got["position"] == [5, 2, 1, 0]
    assert got["positions"] == [["m2909", 5, 2, 1, 0]]
    assert got["no_quote"] == [0, 0.0, 0]
    # An unknown code is no error, but the log names it, once per lookup, at warning level.
    warned = re.findall(r"^\d\d:\d\d:\d\d\.\d{6}, WRN\[ *\d+\], (.*)$", done.log, re.M)
    assert warned == ["Contract xx9999 not found: the null contract NULL stands for it"] * 2


def test_make_cache_then_init_engine_loads_the_cache(run):
    made = run("""
        from scenario import *
        setup_world()
        assert ov.MakeCache(config(CachePath="contracts.cache")) is None
        print("made")
    """)
    assert made.out == "made\n"
    assert "write 4 instruments in cache file: contracts.cache" in made.log
    loaded = run("""
        from scenario import *
        setup_world()
        ov.InitEngine(config(CachePath="contracts.cache"))
        kinds = [r.Kind for r in sim.Requests()]
        print(sim.RequestKind.QryInstrument in kinds, ov.Contract("IF2909").PriceTick(),
              ov.Contract("IF2909").Multiplier())
    """)
    assert loaded.out == "False 0.2 300\n"
    assert "load 4 instruments from cache" in loaded.log
    assert_no_secrets(made.log, loaded.log)


def test_stale_cache_is_ignored(run):
    run("""
        from scenario import *
        setup_world()
        ov.MakeCache(config(CachePath="contracts.cache"))
    """)
    done = run("""
        from scenario import *
        setup_world()
        sim.SetTradingDay("20300104")  # another trading day: the cache no longer applies
        ov.InitEngine(config(CachePath="contracts.cache"))
        print(sim.RequestKind.QryInstrument in [r.Kind for r in sim.Requests()])
    """)
    assert done.out == "True\n"
    assert done.log.count("load 4 instruments from cache") == 0


@pytest.mark.parametrize("kind,callback", [
    ("Authenticate", "OnRspAuthenticate"),
    ("UserLogin", "OnRspUserLogin"),
    ("SettlementInfoConfirm", "OnRspSettlementInfoConfirm"),
])
def test_refused_login_raises_the_gateway_message(run, kind, callback):
    done = run(f"""
        from scenario import *
        setup_world()
        sim.RejectNextAnswer(sim.RequestKind.{kind}, 3)
        try:
            ov.InitEngine(config())
        except RuntimeError as e:
            print(repr(str(e)))
    """)
    assert done.out == repr(f"CTPGateway::{callback}, ErrorID:3, ErrorMsg:{front_text(3)}") + "\n"
    assert_no_secrets(done.out, done.err, done.log)


@pytest.mark.slow
def test_unreachable_front_times_out(run):
    done = run("""
        import time
        from scenario import *
        setup_world()
        sim.SetFrontReachable(TRADE_FRONT, False)
        t0 = time.monotonic()
        try:
            ov.InitEngine(config())
        except RuntimeError as e:
            print(str(e))
            print(round(time.monotonic() - t0))
    """, timeout=180)
    text, seconds = done.out.splitlines()
    # The time-out names what was last heard of the front.
    assert text == "CTPGateway init timeout: no connection to tcp://127.0.0.1:41205"
    assert 89 <= int(seconds) <= 100
    assert text in done.log


def test_secrets_never_reach_the_log(run):
    # A full run: login, contracts, positions, quotes, an order, its fill, a cancel, the end.
    done = run("""
        from scenario import *
        setup_world(auto_quotes=True)
        ov.InitEngine(config())
        ov.logi(f"user text {ov.Config(Password=PASSWORD)!r}")

        class Full(ov.Strategy):
            def __init__(self):
                super().__init__()
                self.rb = ov.Contract("rb2909")
                self.Subscribe(self.rb)
                watchdog(self)

            def OnStart(self):
                m = market("rb2909")
                self.buy = self.Insert(ov.NewOrder(self.rb, 1, m.AskPrice1))
                self.rest = self.Insert(ov.NewOrder(self.rb, 1, m.BidPrice1 - 10))
                when(self, lambda: self.buy.Terminated() and self.rest.Status.name == "Queuing",
                     lambda: self.Cancel(self.rest))
                when(self, lambda: self.rest.Terminated(), stop, what="the cancel")

        ov.Run(Full())
        print("done")
    """)
    assert done.out == "done\n"
    assert "Trade, rb2909" in done.log and "OrderUpdate" in done.log
    assert_no_secrets(done.out, done.err, done.log)


@pytest.mark.parametrize("setup,expected", [
    ("cfg = config(MaxOrderCount=-1)",
     "RuntimeError: MaxOrderCount must not be negative: -1"),
    ("cfg = config(LogPath='no/such/folder/engine.log')",
     "RuntimeError: Unable to open file: no/such/folder/engine.log: No such file or directory"),
    # Orders the process cannot have memory for (the ceiling's 120 MB with 32 MB to spare):
    # std::bad_alloc arrives as MemoryError.
    ("import resource; vm = int(open('/proc/self/statm').read().split()[0]) * "
     "resource.getpagesize(); resource.setrlimit(resource.RLIMIT_AS, (vm + (32 << 20),) * 2); "
     "cfg = config(MaxOrderCount=1_000_000)", "MemoryError"),
])
def test_engine_errors_reach_python_with_their_text(run, setup, expected):
    done = run(f"""
        from scenario import *
        setup_world()
        {setup}
        try:
            ov.InitEngine(cfg)
        except Exception as e:
            print(type(e).__name__ + (f": {{e}}" if str(e) else ""))
    """)
    assert done.out.splitlines()[0].startswith(expected)


# ---- A second start in one process --------------------------------------------------------

RUNNING = ("the trading session of BrokerID:9999, UserID:simuser at tcp://127.0.0.1:41205 is "
           "running in this process")

# Each: a script, and the lines it must print. `logins` counts the trading logins sent.
SECOND_STARTS = {
    # The cache session ends once its file is written; InitEngine then starts afresh and
    # loads the file it just wrote.
    "MakeCache then InitEngine": ("""
        ov.MakeCache(config(CachePath="contracts.cache"))
        ov.InitEngine(config(CachePath="contracts.cache"))
        queries = sum(r.Kind == sim.RequestKind.QryInstrument for r in sim.Requests())
        print("loaded", ov.Contract("IF2909").Multiplier(), logins(), queries)
    """, ["loaded 300 2 1"]),
    "InitEngine then MakeCache": ("""
        ov.InitEngine(config())
        try:
            ov.MakeCache(config(CachePath="contracts.cache"))
        except RuntimeError as e:
            print("raised", e)
        print("still", ov.Contract("IF2909").Multiplier(), logins(), os.path.exists("contracts.cache"))
    """, ["raised MakeCache refused: InitEngine has started the trading session of UserID:simuser "
          "in this process; make the cache before InitEngine or in another process",
          "still 300 1 False"]),
    # A retry after a refused login logs in again, rather than repeating the old error.
    "retry after a refused login": ("""
        sim.RejectNextAnswer(sim.RequestKind.UserLogin, 3)
        for attempt in range(2):
            try:
                ov.InitEngine(config())
                print("ready", logins())
            except RuntimeError as e:
                print("raised", e, logins())
    """, [f"raised CTPGateway::OnRspUserLogin, ErrorID:3, ErrorMsg:{front_text(3)} 1", "ready 2"]),
    "another UserID": ("""
        ov.InitEngine(config())
        try:
            ov.InitEngine(config(UserID="other"))
        except RuntimeError as e:
            print("raised", e)
        # Orders still go out under the session's own investor.
        s = ov.Strategy()
        o = s.Insert(ov.NewOrder("rb2909", 1, market("rb2909").BidPrice1))
        sent = [r.Body.InvestorID for r in sim.Requests() if r.Kind == sim.RequestKind.OrderInsert]
        print("sent", o.Ref, sent, logins())
    """, ["raised InitEngine refused: " + RUNNING + "; BrokerID:9999, UserID:other at "
          "tcp://127.0.0.1:41205 needs a process of its own", "sent 1 ['simuser'] 1"]),
    "same account, same session": ("""
        ov.InitEngine(config())
        ov.InitEngine(config(MaxOrderCount=5))
        print("kept", logins(), ov.Contract("rb2909").Code())
    """, ["kept 1 rb2909"]),
}


@pytest.mark.parametrize("case", SECOND_STARTS)
def test_second_start_does_all_its_work_or_refuses(run, case):
    script, expected = SECOND_STARTS[case]
    done = run("""
        import os
        from scenario import *
        setup_world()

        def logins():
            return sum(r.Kind == sim.RequestKind.UserLogin for r in sim.Requests())
    """ + script)
    assert done.out.splitlines() == expected
    # However many starts, the log ends once.
    assert done.log.count("========================= end") == 1
    assert_no_secrets(done.out, done.err, done.log)


def test_second_init_engine_carries_every_order_over(run):
    # One order under MaxOrderCount 1, held by Python; then 600 more orders after a second
    # InitEngine: every fill reaches OnTrade and TradedSize, and the first order's record is
    # still the one the engine updates.
    done = run("""
        import json
        from scenario import *
        setup_world()
        sim.SetShownSize(1_000_000)
        ov.InitEngine(config(MaxOrderCount=1))

        class First(ov.Strategy):
            def OnStart(self):
                self.order = self.Insert(ov.NewOrder("rb2909", 1, market("rb2909").BidPrice1 - 10))
                when(self, lambda: self.order.Status == ov.OrderStatus.Queuing, stop)
                watchdog(self)

        first = First()
        ov.Run(first)
        held = first.order
        ov.InitEngine(config(MaxOrderCount=601))
        COUNT = 600

        class Many(ov.Strategy):
            def __init__(self):
                super().__init__()
                self.orders, self.trades = [], 0
                watchdog(self, 60)

            def OnStart(self):
                self.Cancel(held)
                ask = market("m2909").AskPrice1
                self.orders = [self.Insert(ov.NewOrder("m2909", 1, ask)) for _ in range(COUNT)]
                when(self, lambda: self.trades == COUNT and held.Terminated(), stop, timeout=50,
                     what="the fills")

            def OnTrade(self, t, o):
                self.trades += 1

        many = Many()
        ov.Run(many)
        print(json.dumps({"held": [held.Ref, held.Status.name],
                          "refs": [many.orders[0].Ref, many.orders[-1].Ref],
                          "trades": many.trades,
                          "traded": sum(o.TradedSize for o in many.orders),
                          "position": ov.GetPosition(ov.Contract("m2909")).Long}))
    """, timeout=120)
    assert json.loads(done.out) == {"held": [1, "Canceled"], "refs": [2, 601], "trades": 600,
                                    "traded": 600, "position": 600}
    assert "OrderUpdate, NULL" not in done.log
    assert "own order keys full" not in done.log


# ---- The contract cache file is written whole or not at all -------------------------------

@pytest.mark.parametrize("old", [None, b"an older cache"], ids=["no file", "an older file"])
def test_cache_cut_short_leaves_no_file(run, old):
    # Under a file-size limit the write fails part way: the cache keeps its old content, or
    # does not exist, and nothing else is left in the folder.
    done = run(f"""
        import os, resource, signal
        from scenario import *
        # The simulator's full instrument list: about 150 kB, over the limit below.
        old = {old!r}
        if old is not None:
            with open("contracts.cache", "wb") as f:
                f.write(old)
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (64 << 10, 64 << 10))
        try:
            ov.MakeCache(config(CachePath="contracts.cache"))
            print("written")
        except RuntimeError as e:
            print("raised", e)
        content = open("contracts.cache", "rb").read() if os.path.exists("contracts.cache") else None
        print(content, sorted(os.listdir(".")))
    """)
    files = ["contracts.cache", "engine.log"] if old is not None else ["engine.log"]
    assert done.out.splitlines() == ["raised cannot write cache file: contracts.cache",
                                     f"{old!r} {files!r}"]
