"""Starting the engine: login, contracts, positions, the contract cache and start-up failures.

Each scenario is a script run in a fresh interpreter (see conftest.py), against the
simulated front set up by scenario.py.
"""
import json
import re

import pytest

from scenario import AUTH_CODE, PASSWORD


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
    assert done.out == repr(f"CTPGateway::{callback}, ErrorID:3") + "\n"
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
    assert text == "CTPGateway init timeout"
    assert 89 <= int(seconds) <= 100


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
    # An order array the process cannot have: std::bad_alloc arrives as MemoryError.
    ("import resource; resource.setrlimit(resource.RLIMIT_AS, (1 << 31, 1 << 31)); "
     "cfg = config(MaxOrderCount=2**31 - 1)", "MemoryError"),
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
