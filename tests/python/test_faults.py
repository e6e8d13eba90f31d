"""Faults against the simulated front, end to end: lost fronts, refused start-up steps,
floods of returns and quotes, Ctrl+C storms and exceptions, and what must hold after each.

Each scenario is a script run in a fresh interpreter (see conftest.py), against the
simulated front set up by scenario.py. Every scenario ends with a clean exit: status 0, the
end banner in the log, and neither the password nor the authentication code anywhere.
"""
import json
import os
import pathlib
import re
import signal
import subprocess
import threading
import time

import pytest

from scenario import AUTH_CODE, PASSWORD, front_text

ROOT = pathlib.Path(__file__).resolve().parents[2]
E7 = front_text(7)  # the front's text of the ErrorID 7 the faults below inject
END_BANNER = "========================= end ========================"
UNDER_ASAN = "libasan" in os.environ.get("LD_PRELOAD", "")


def assert_clean_exit(done, log=None):
    log = done.log if log is None else log
    assert END_BANNER in log, str(done)
    for text in (done.out, done.err, log):
        assert PASSWORD not in text and AUTH_CODE not in text


def log_lines(log, level, prefix):
    """Messages of the log lines at `level` whose message starts with `prefix`."""
    pattern = re.compile(r"^\d\d:\d\d:\d\d\.\d{6}, " + level + r"\[ *\d+\], (.*)$")
    return [m.group(1) for m in map(pattern.match, log.splitlines())
            if m and m.group(1).startswith(prefix)]


# ---- Lost fronts ---------------------------------------------------------------------------


def test_trading_front_lost_during_run_stops_run(run):
    done = run("""
        from scenario import *
        setup_world()
        ov.InitEngine(config())

        class Trader(ov.Strategy):
            def __init__(self):
                super().__init__()
                self.rb = ov.Contract("rb2909")
                self.Subscribe(self.rb)
                watchdog(self)

            def OnStart(self):
                push_until_subscribed(self, "rb2909", self.send)

            def send(self):
                self.order = self.Insert(ov.NewOrder(self.rb, 1, market("rb2909").BidPrice1))
                when(self, lambda: self.order.Status == ov.OrderStatus.Queuing, self.cut)

            def cut(self):
                # Nothing else ends the run: the lost front must.
                lost = sim.Disconnect(sim.SessionKind.Trader, sim.kReasonHeartbeatTimeout)
                print("dropped", lost)

        print("Run returned", ov.Run(Trader()))
    """)
    assert done.out.splitlines() == ["dropped 1", "Run returned None"]
    assert log_lines(done.log, "ERR", "CTPGateway::OnFrontDisconnected") == [
        "CTPGateway::OnFrontDisconnected, Reason:8193"]
    assert_clean_exit(done)


# A start-up cut short while InitEngine or MakeCache waits. They hold the interpreter lock
# for the whole start-up, so no Python thread can act then: a small native thread does,
# disconnecting the trading sessions or raising SIGINT (Ctrl+C) as soon as the simulator has
# recorded a given request.
NATIVE_CUT = r"""
#include <signal.h>
#include <unistd.h>
#include <chrono>
#include <thread>
#include "ctpsim.h"

static void After(int kind, void (*cut)(int), int argument, bool refusedOnly = false) {
    std::thread([=] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            for (const ctpsim::RequestRecord& r : ctpsim::Requests()) {
                if (static_cast<int>(r.Kind) == kind && (!refusedOnly || r.Result != 0)) {
                    cut(argument);
                    return;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }).detach();
}

extern "C" void DisconnectTraderAfter(int kind, int reason) {
    After(kind, [](int r) { ctpsim::Disconnect(ctpsim::SessionKind::Trader, r); }, reason);
}

// Once the front has refused a request of `kind` (flow control): its sender is pacing it.
extern "C" void DisconnectTraderWhenRefused(int kind, int reason) {
    After(kind, [](int r) { ctpsim::Disconnect(ctpsim::SessionKind::Trader, r); }, reason, true);
}

extern "C" void InterruptAfter(int kind, int) {
    After(kind, [](int) { ::kill(::getpid(), SIGINT); }, 0);
}
"""


@pytest.fixture(scope="module")
def native_cut(tmp_path_factory):
    """Path of a shared library with DisconnectTraderAfter(kind, reason) and
    InterruptAfter(kind, 0), linked to the same simulated front the modules under test load."""
    import _ctpsim  # noqa: F401  (maps the simulator's library into this process)

    with open("/proc/self/maps") as maps:
        library = next(line.split()[-1] for line in maps if line.rstrip().endswith("/libctpsim.so"))
    folder = tmp_path_factory.mktemp("native")
    (folder / "cut.cpp").write_text(NATIVE_CUT)
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}  # a plain compiler
    subprocess.run(["c++", "-std=c++20", "-shared", "-fPIC", "-O1", "-I", str(ROOT / "ctp/sim"),
                    "-I", str(ROOT / "ctp/include"), "cut.cpp", library, "-o",
                    "cut.so", f"-Wl,-rpath,{pathlib.Path(library).parent}"],
                   cwd=folder, env=env, check=True)
    return folder / "cut.so"


LOST = "CTPGateway::OnFrontDisconnected, Reason:4097"
CTRL_C = "CTPGateway start-up interrupted by Ctrl+C"

# (entry, the request left unanswered, the cut, the request it follows, the error)
INTERRUPTED_START_UPS = {
    "front lost at the login": ("InitEngine", "UserLogin", "DisconnectTraderAfter", "UserLogin",
                                LOST),
    # Lost while the instrument answer is taken in, as the next query (the day's trades, before
    # the positions) waits for the front's pacing: it can no longer go out. (Cut once that
    # query was refused, not on the instrument query: a cut before the answer is delivered
    # would drop the answer, which is the login case again.)
    "front lost after the instrument query": ("InitEngine", None, "DisconnectTraderWhenRefused",
                                              "QryTrade", "ReqQryTrade error:-1"),
    "front lost in MakeCache": ("MakeCache", "QryInstrument", "DisconnectTraderAfter",
                                "QryInstrument", LOST),
    "Ctrl+C at the login": ("InitEngine", "UserLogin", "InterruptAfter", "UserLogin", CTRL_C),
    "Ctrl+C in MakeCache": ("MakeCache", "QryInstrument", "InterruptAfter", "QryInstrument", CTRL_C),
}


@pytest.mark.parametrize("case", INTERRUPTED_START_UPS)
def test_interrupted_start_up_raises_its_cause_and_leaves_nothing_started(run, native_cut, case):
    entry, unanswered, cut, after, error = INTERRUPTED_START_UPS[case]
    ignore = f"sim.IgnoreNextRequest(sim.RequestKind.{unanswered})" if unanswered else ""
    done = run(f"""
        import ctypes, os
        from scenario import *
        setup_world()
        {ignore}
        native = ctypes.CDLL({str(native_cut)!r})
        native.{cut}(sim.RequestKind.{after}.value, sim.kReasonReadFailure)
        try:
            ov.{entry}(config(CachePath="contracts.cache"))
            print("returned")
        except RuntimeError as e:
            print("raised", e)
        # Nothing of the failed start-up remains: no session, no contract, no position, no file.
        print("sessions", len(sim.Sessions()))
        try:
            ov.Contract("rb2909")
            print("contracts loaded")
        except RuntimeError as e:
            print("contracts", e)
        print("positions", ov.GetPositions())
        print("cache file", os.path.exists("contracts.cache"))
        # A retry starts afresh: it logs in again and loads everything.
        ov.InitEngine(config())
        logins = sum(r.Kind == sim.RequestKind.UserLogin for r in sim.Requests())
        print("retried", ov.Contract("rb2909").Code(), logins)
    """)
    assert done.out.splitlines() == [f"raised {error}", "sessions 0",
                                     "contracts Contracts uninitialized", "positions []",
                                     "cache file False", "retried rb2909 2"]
    if cut.startswith("DisconnectTrader"):
        assert log_lines(done.log, "ERR", "CTPGateway::OnFrontDisconnected") == [LOST]
    else:
        assert log_lines(done.log, "ERR", CTRL_C) == [CTRL_C]
    assert_clean_exit(done)


def test_market_front_lost_and_back_logs_in_subscribes_and_quotes_resume(run):
    done = run("""
        import json
        from scenario import *
        setup_world()
        ov.InitEngine(config())
        base = market("rb2909").LastPrice

        class Watcher(ov.Strategy):
            def __init__(self):
                super().__init__()
                self.rb = ov.Contract("rb2909")
                self.Subscribe(self.rb)
                self.phase = "before"
                self.quotes = []
                watchdog(self)

            def OnStart(self):
                push_until_subscribed(self, "rb2909", lambda: push("rb2909", LastPrice=base + 1))

            def OnQuote(self, q):
                self.quotes.append([self.phase, q.Price - base])
                if self.phase == "before":
                    self.phase = "down"
                    self.DelayTask(0, self.cut)
                elif self.phase == "after":
                    stop()

            def cut(self):
                print("dropped", sim.Disconnect(sim.SessionKind.Md, sim.kReasonReadFailure))
                print("pushed while down", push("rb2909", LastPrice=base + 2))
                # Whatever the front queued reaches the loop's next turn, before back().
                handled()
                self.DelayTask(0, self.back)

            def back(self):
                print("reconnected", sim.Reconnect(sim.SessionKind.Md))
                self.phase = "after"
                push_until_subscribed(self, "rb2909", lambda: None, LastPrice=base + 3)

        s = Watcher()
        ov.Run(s)
        print("quotes", json.dumps(s.quotes))
        md = [(r.Kind.name, r.Result, r.Body if isinstance(r.Body, list) else None)
              for r in sim.Requests() if r.Kind.name in ("MdUserLogin", "SubscribeMarketData")]
        print("requests", json.dumps(md))
    """)
    lines = done.out.splitlines()
    assert lines[:3] == ["dropped 1", "pushed while down 0", "reconnected 1"]
    got = dict(line.split(" ", 1) for line in lines[3:])
    # One quote before the loss, none while down, and quotes again once back.
    assert json.loads(got["quotes"]) == [["before", 1.0], ["after", 3.0]]
    assert json.loads(got["requests"]) == [["MdUserLogin", 0, None],
                                           ["SubscribeMarketData", 0, ["rb2909"]]] * 2
    log = done.log
    assert log_lines(log, "ERR", "CTPMarket::OnFrontDisconnected") == [
        "CTPMarket::OnFrontDisconnected, Reason:4097"]
    assert len(log_lines(log, "INF", "CTPMarket Login ...")) == 2
    assert log_lines(log, "INF", "SubscribeMarketData ") == ["SubscribeMarketData 1"] * 2
    assert_clean_exit(done)


def test_market_login_refused_after_a_reconnection_is_logged(run):
    # Run no longer waits for the market-data session then: the refusal must reach the log.
    done = run("""
        from scenario import *
        setup_world()
        ov.InitEngine(config())

        class Watcher(ov.Strategy):
            def __init__(self):
                super().__init__()
                self.Subscribe(ov.Contract("rb2909"))
                watchdog(self)

            def OnStart(self):
                push_until_subscribed(self, "rb2909", self.cut)

            def cut(self):
                sim.Disconnect(sim.SessionKind.Md, sim.kReasonReadFailure)
                sim.RejectNextAnswer(sim.RequestKind.MdUserLogin, 7)
                sim.Reconnect(sim.SessionKind.Md)
                logins = lambda: sum(r.Kind == sim.RequestKind.MdUserLogin for r in sim.Requests())
                when(self, lambda: logins() == 2, lambda: (handled(), stop()),
                     what="the second login")

        print("Run returned", ov.Run(Watcher()))
        print("reached", push("rb2909"))
    """)
    assert done.out.splitlines() == ["Run returned None", "reached 0"]
    assert log_lines(done.log, "ERR", "CTPMarket::OnRspUserLogin") == [
        f"CTPMarket::OnRspUserLogin, ErrorID:7, ErrorMsg:{E7}"]
    assert_clean_exit(done)


def test_login_refused_for_good_after_a_reconnection_ends_run_with_its_cause(run):
    # Fronts count failed logins and lock the account: a wrong password is never tried again.
    done = run("""
        from scenario import *
        setup_world()
        sim.SetReconnectDelay(0)  # the scenario reconnects by hand
        ov.InitEngine(config())
        sim.SetErrorText(sim.kErrInvalidLogin, "CTP:不合法的登录".encode("gb18030"))

        class Trader(ov.Strategy):
            def __init__(self):
                super().__init__()
                watchdog(self)

            def OnStart(self):
                self.DelayTask(0, self.cut)

            def cut(self):
                sim.RejectNextAnswer(sim.RequestKind.UserLogin, sim.kErrInvalidLogin)
                sim.Disconnect(sim.SessionKind.Trader, sim.kReasonReadFailure)

        print("Run returned", ov.Run(Trader()))  # the lost front ends Run
        sim.Reconnect(sim.SessionKind.Trader)
        for again in (lambda: ov.Run(Trader()), lambda: ov.Run(Trader()),
                      lambda: ov.InitEngine(config())):
            try:
                again()
                print("returned")
            except RuntimeError as e:
                print("raised", e)
        print("logins", sum(r.Kind == sim.RequestKind.UserLogin for r in sim.Requests()))
    """)
    cause = ("CTPGateway: the login after a reconnection was refused (CTPGateway::OnRspUserLogin, "
             "ErrorID:3, ErrorMsg:CTP:不合法的登录); no further login is attempted, as a front "
             "locks an account after repeated failed logins: correct the configuration and "
             "start a new process")
    assert done.out.splitlines() == ["Run returned None"] + [f"raised {cause}"] * 3 + [
        "logins 2"]
    log = done.log_path.read_bytes().decode("utf-8")
    assert log_lines(log, "ERR", "CTPGateway: the login") == [cause]
    assert_clean_exit(done, log)


# ---- Refused start-up steps ----------------------------------------------------------------

# (fault, request kind, the error Python must see). Requests fail with kTooManyWaiting (-2),
# queries with kNotConnected (-1): their flow-control refusals (-2, -3) are retried, not
# raised; answers are refused with ErrorID 7, or answered by OnRspError with ErrorID 7.
TRADING_START_UP_FAULTS = [
    ("FailNextRequest", "Authenticate", "ReqAuthenticate error:-2"),
    # A login that never went out can never be answered: no 90-second wait for it.
    ("FailNextRequest", "UserLogin", "ReqUserLogin error:-2"),
    ("FailNextRequest", "SettlementInfoConfirm", "ReqSettlementInfoConfirm error:-2"),
    ("FailNextRequest", "QryInstrument", "ReqQryInstrument error:-1"),
    ("FailNextRequest", "QryInvestorPosition", "ReqQryInvestorPosition error:-1"),
    ("RejectNextAnswer", "Authenticate",
     f"CTPGateway::OnRspAuthenticate, ErrorID:7, ErrorMsg:{E7}"),
    ("RejectNextAnswer", "UserLogin", f"CTPGateway::OnRspUserLogin, ErrorID:7, ErrorMsg:{E7}"),
    ("RejectNextAnswer", "SettlementInfoConfirm",
     f"CTPGateway::OnRspSettlementInfoConfirm, ErrorID:7, ErrorMsg:{E7}"),
    ("RejectNextAnswer", "QryInstrument",
     f"CTPGateway::OnRspQryInstrument, ErrorID:7, ErrorMsg:{E7}"),
    ("RejectNextAnswer", "QryInvestorPosition",
     f"CTPGateway::OnRspQryInvestorPosition, ErrorID:7, ErrorMsg:{E7}"),
    ("RspErrorNextRequest", "Authenticate",
     f"CTPGateway::OnRspError, ErrorID:7, ErrorMsg:{E7}, RequestID:0"),
    ("RspErrorNextRequest", "UserLogin",
     f"CTPGateway::OnRspError, ErrorID:7, ErrorMsg:{E7}, RequestID:1"),
    ("RspErrorNextRequest", "QryInstrument",
     f"CTPGateway::OnRspError, ErrorID:7, ErrorMsg:{E7}, RequestID:3"),
]


def fault_call(fault, kind):
    if fault != "FailNextRequest":
        code = "7"
    else:
        code = "sim.kNotConnected" if kind.startswith("Qry") else "sim.kTooManyWaiting"
    return f"sim.{fault}(sim.RequestKind.{kind}, {code})"


@pytest.mark.parametrize("fault,kind,error", TRADING_START_UP_FAULTS)
def test_refused_trading_start_up_step_raises_its_error_at_once(run, fault, kind, error):
    done = run(f"""
        import time
        from scenario import *
        setup_world()
        {fault_call(fault, kind)}
        began = time.monotonic()
        try:
            ov.InitEngine(config())
        except RuntimeError as e:
            print("raised", e)
        # At once, not by the 90-second time-out (the chain itself takes about 0.5 s).
        print("at once", time.monotonic() - began < 10)
        # Still usable: the log takes lines; Run, with no session to run, refuses at once.
        ov.logi("after the failure")
        try:
            ov.Run(ov.Strategy())
        except RuntimeError as e:
            print("Run raised", e)
    """)
    assert done.out.splitlines() == [
        f"raised {error}", "at once True",
        "Run raised Run before InitEngine succeeded: no trading session to run with"]
    assert log_lines(done.log, "INF", "after the failure")
    if fault == "RspErrorNextRequest":
        assert log_lines(done.log, "ERR", "CTPGateway::OnRspError") == [error]
    assert_clean_exit(done)


MARKET_START_UP_FAULTS = [
    ("FailNextRequest", "MdUserLogin", "ReqUserLogin error:-2"),
    ("RejectNextAnswer", "MdUserLogin", f"CTPMarket::OnRspUserLogin, ErrorID:7, ErrorMsg:{E7}"),
]


@pytest.mark.parametrize("fault,kind,error", MARKET_START_UP_FAULTS)
def test_refused_market_start_up_step_raises_its_error_from_run(run, fault, kind, error):
    done = run(f"""
        from scenario import *
        setup_world()
        ov.InitEngine(config())
        {fault_call(fault, kind)}

        class Quotes(ov.Strategy):
            def __init__(self):
                super().__init__()
                self.Subscribe(ov.Contract("rb2909"))

        try:
            ov.Run(Quotes())
        except RuntimeError as e:
            print("raised", e)
        ov.logi("after the failure")
    """)
    assert done.out.splitlines() == [f"raised {error}"]
    assert log_lines(done.log, "INF", "after the failure")
    assert_clean_exit(done)


@pytest.mark.parametrize("fault,logged", [
    ("FailNextRequest", "SubscribeMarketData error:-2"),
    ("RejectNextAnswer", f"CTPMarket::OnRspSubMarketData, rb2909, ErrorID:7, ErrorMsg:{E7}"),
])
def test_refused_subscription_is_logged_and_run_goes_on(run, fault, logged):
    # The market-data session is ready before it subscribes: a refusal cannot be raised any
    # more, but it must not pass unseen either.
    done = run(f"""
        from scenario import *
        setup_world()
        ov.InitEngine(config())
        {fault_call(fault, "SubscribeMarketData")}

        class Quotes(ov.Strategy):
            def __init__(self):
                super().__init__()
                self.Subscribe(ov.Contract("rb2909"))

            def OnStart(self):
                when(self, lambda: any(r.Kind == sim.RequestKind.SubscribeMarketData
                                       for r in sim.Requests()),
                     lambda: (handled(), stop()), what="the subscription")

        print("Run returned", ov.Run(Quotes()))
        print("reached", push("rb2909"))
    """)
    assert done.out.splitlines() == ["Run returned None", "reached 0"]
    assert log_lines(done.log, "ERR", logged) == [logged]
    assert_clean_exit(done)


# ---- Floods ----------------------------------------------------------------------------------


@pytest.mark.slow
def test_burst_of_order_and_trade_returns_applied_once_in_order(run):
    # 34,003 orders, each accepted and filled at once by the simulated exchange: 136,012
    # returns from the front (unknown, queued, filled, trade), 102,009 reports and fills for
    # the engine. They are all sent from one callback, so the returns pile up while the
    # strategy is busy, and the strategy is slow with each of them as well.
    done = run("""
        import json, time
        from scenario import *
        setup_world()
        sim.SetShownSize(1_000_000)
        sim.SetFunds("", "", 1e12)  # the margin of thousands of lots
        sim.SetPosition("", "", sim.AccountPosition("rb2909", Long=3))  # yesterday's lots
        CYCLES = 8_500
        plan = [("rb2909", -1, ov.TradeFlag.CloseYesterday)] * 3 + [
            ("rb2909", 2, ov.TradeFlag.Open), ("rb2909", -1, ov.TradeFlag.CloseToday),
            ("m2909", -2, ov.TradeFlag.Open), ("m2909", 1, ov.TradeFlag.Close)] * CYCLES
        # Each buy crosses the sell sent just before it, whose fill is not known yet.
        ov.InitEngine(config(MaxOrderCount=len(plan), PreventSelfTrade=False))

        class Burst(ov.Strategy):
            def __init__(self):
                super().__init__()
                self.events = []
                self.trades = 0
                watchdog(self, 300)

            def OnStart(self):
                book = {code: market(code) for code in ("rb2909", "m2909")}
                for code, size, flag in plan:
                    price = book[code].AskPrice1 if size > 0 else book[code].BidPrice1
                    assert self.Insert(ov.NewOrder(code, size, price, ov.OrderType.GFD, flag))
                when(self, lambda: self.trades == len(plan), stop, timeout=280, what="the fills")

            def slow(self):
                if len(self.events) % 64 == 0:
                    time.sleep(0.0005)

            def OnOrder(self, o):
                self.events.append((o.Ref, o.Status.name, o.FilledSize))
                self.slow()

            def OnTrade(self, t, o):
                self.trades += 1
                self.events.append((o.Ref, "Trade", t.Size))
                self.slow()

        s = Burst()
        ov.Run(s)
        expected = []
        for ref, (code, size, flag) in enumerate(plan, start=1):
            expected += [(ref, "Queuing", 0), (ref, "Filled", size), (ref, "Trade", size)]
        wrong = next((i for i, (a, b) in enumerate(zip(s.events, expected)) if a != b), None)
        print("events", json.dumps([len(s.events), len(expected), wrong,
                                    s.events[wrong] if wrong is not None else None]))
        engine = {e.Code: [e.Long, e.LongToday, e.Short, e.ShortToday] for e in ov.GetPositions()}
        account = {p.InstrumentID: [p.Long, p.LongToday, p.Short, p.ShortToday]
                   for p in sim.GetPositions()}
        print("positions", json.dumps([engine, account]))
    """, timeout=600)
    got = dict(line.split(" ", 1) for line in done.out.splitlines())
    count, expected, wrong, event = json.loads(got["events"])
    assert (count, wrong) == (expected, None), f"event {wrong} is {event}"
    engine, account = json.loads(got["positions"])
    assert engine == account == {"rb2909": [8500, 8500, 0, 0], "m2909": [0, 0, 8500, 8500]}
    assert_clean_exit(done)


@pytest.mark.slow
def test_quote_flood_drops_counted_no_torn_quote_memory_flat(run):
    # Two bursts at full speed over four contracts into a strategy that takes ~30 us per
    # quote: the first warms everything up, the second is measured. Within a burst each
    # contract's snapshots have a Volume one above the previous one, a Turnover that grows
    # with it, and one of 64 price variants chosen by the Volume: a quote that mixed two
    # snapshots would break one of those.
    done = run("""
        import json, os, time
        from scenario import *
        setup_world()
        ov.InitEngine(config())
        CODES = ["rb2909", "IF2909", "m2909", "SR909"]
        WARM, FLOOD = 200_000, 2_000_000

        def resident():
            with open("/proc/self/statm") as f:
                return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")

        class Slow(ov.Strategy):
            def __init__(self):
                super().__init__()
                for code in CODES:
                    self.Subscribe(ov.Contract(code))
                self.delivered = 0
                self.last = {}  # code: (Volume, Turnover) of its previous quote
                self.faults = []
                watchdog(self, 240)

            def OnStart(self):
                # Each contract's first snapshot only fills GetQuote; the bursts are announced.
                def subscribe(i):
                    if i == len(CODES):
                        self.burst(WARM, self.warmed)
                    else:
                        push_until_subscribed(self, CODES[i], lambda: subscribe(i + 1))
                subscribe(0)

            def burst(self, count, then):
                self.variants = {}  # each burst walks prices of its own
                print("queued", sim.PushQuoteBurst(CODES, count), flush=True)
                # Once delivered, wait past the drop report's one-second pace.
                when(self, lambda: sim.WaitQuoteBursts(0), lambda: self.DelayTask(1500, then),
                     timeout=200, what="the burst")

            def warmed(self):
                self.before = resident()
                self.burst(FLOOD, self.done)

            def done(self):
                self.after = resident()
                stop()

            def OnQuote(self, q):
                self.delivered += 1
                code = q.Instrument.Code()
                key = (q.Volume, q.Turnover)
                last = self.last.get(code)
                if last is not None and not (key[0] > last[0] and key[1] > last[1]):
                    self.faults.append(["order", code, last, key])
                self.last[code] = key
                prices = (q.Price, q.BidPrice1, q.AskPrice1)
                known = self.variants.setdefault((code, q.Volume % 64), prices)
                if known != prices:
                    self.faults.append(["prices", code, q.Volume, prices, known])
                deadline = time.perf_counter() + 30e-6
                while time.perf_counter() < deadline:
                    pass

        s = Slow()
        ov.Run(s)
        print("result", json.dumps({"announced": WARM + FLOOD, "delivered": s.delivered,
                                    "faults": s.faults[:5], "before": s.before,
                                    "after": s.after}))
    """, timeout=600)
    lines = done.out.splitlines()
    assert lines[:2] == ["queued 200000", "queued 2000000"]
    result = json.loads(lines[2].split(" ", 1)[1])
    assert result["faults"] == []
    # Far more arrived than the strategy took, and every announcement the strategy did not
    # get is in the overrun warnings.
    dropped = [int(m.split(", ")[1].split()[0])
               for m in log_lines(done.log, "WRN", "QuoteRing overrun, ")]
    assert result["delivered"] < result["announced"] // 4
    assert sum(dropped) + result["delivered"] == result["announced"]
    # Nothing grows with the flood (the sanitizer's allocator keeps freed blocks for a while).
    bound = (64 if UNDER_ASAN else 2) << 20
    assert result["after"] - result["before"] < bound, result
    assert_clean_exit(done)


# ---- Ctrl+C storms ---------------------------------------------------------------------------


def storm(process, until, lines, limit=2000, every=0.001):
    """Sends SIGINT to `process` every `every` s until a line read into `lines` contains
    `until` (or the process ends, or `limit` signals went out); returns the number sent."""
    sent = 0
    while process.poll() is None and sent < limit and not any(until in l for l in lines):
        process.send_signal(signal.SIGINT)
        sent += 1
        time.sleep(every)
    return sent


class Lines(list):
    """The lines of a stream as they come, collected by a thread; join() waits for its end."""

    def __init__(self, stream):
        super().__init__()
        self._thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self._thread.start()

    def _read(self, stream):
        for line in stream:
            self.append(line)

    def join(self, timeout):
        self._thread.join(timeout)
        assert not self._thread.is_alive(), "the stream never ended"


def wait_for(lines, wanted, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if any(wanted in l for l in lines):
            return
        time.sleep(0.005)
    raise AssertionError(f"no line with {wanted!r} within {timeout} s; got {lines!r}")


# A script under a storm waits for this file before it ends, so that its last lines are
# checked with the storm over (the exit under a storm has a test of its own).
STORM_OVER = "storm-over"
WAIT_FOR_STORM_END = f"""
        import os, time
        while not os.path.exists({STORM_OVER!r}):
            time.sleep(0.01)
"""


def finish(process, lines, folder, timeout=60):
    # A signal sent just before may still land while the script ends: the engine's handler
    # stays until the process is gone (the exit under a storm has its own test), so it only
    # sets the stop flag again.
    (folder / STORM_OVER).touch()
    process.wait(timeout=timeout)
    lines.join(timeout)  # up to the stream's end: every line the script wrote
    return "".join(lines), process.stderr.read()


def test_sigint_storm_during_start_up(start, tmp_path):
    # The log goes to standard output here: its begin line says the engine's SIGINT handler
    # is in place, while the start-up still has half a second to go.
    p = start("""
        from scenario import *
        setup_world()
        try:
            ov.InitEngine(config(LogPath=""))
        except RuntimeError as e:
            print("InitEngine raised", e, flush=True)
        try:
            ov.Run(ov.Strategy())
        except RuntimeError as e:
            print("Run raised", e, flush=True)
    """ + WAIT_FOR_STORM_END + """
        print("script continues", flush=True)
    """)
    lines = Lines(p.stdout)
    wait_for(lines, "========================= begin", timeout=60)
    sent = storm(p, "Run raised", lines)
    out, err = finish(p, lines, tmp_path)
    assert p.returncode == 0, err
    assert sent >= 1
    lines = out.splitlines()  # the script's lines and the log's, interleaved
    # The start-up takes over half a second after the begin line: the storm cuts it short.
    assert "InitEngine raised CTPGateway start-up interrupted by Ctrl+C" in lines
    # With no session started, Run refuses at once.
    assert lines.index("Run raised Run before InitEngine succeeded: no trading session to run "
                       "with") < lines.index("script continues")
    assert END_BANNER in out
    assert err == ""


def test_sigint_storm_during_interpreter_exit_keeps_the_end_banner(start, tmp_path):
    # Python puts back the default action of SIGINT while it shuts down; the engine's handler
    # must stay until the engine has written its end banner.
    p = start("""
        from scenario import *
        setup_world()
        ov.InitEngine(config())
        print("exiting", flush=True)
    """)
    lines = Lines(p.stdout)
    wait_for(lines, "exiting", timeout=60)
    sent = storm(p, "never printed", lines, limit=20_000)
    p.wait(timeout=60)
    assert sent >= 1
    assert p.returncode == 0, (p.returncode, p.stderr.read())
    log = (tmp_path / "engine.log").read_text()
    assert log.rstrip().endswith(END_BANNER), log


def test_sigint_storm_during_run(start, tmp_path):
    p = start("""
        import time
        from scenario import *
        setup_world(auto_quotes=True)
        ov.InitEngine(config())

        class Busy(ov.Strategy):
            def __init__(self):
                super().__init__()
                self.Subscribe(ov.Contract("rb2909"))
                self.quotes = 0

            def OnStart(self):
                push_until_subscribed(self, "rb2909", self.busy)

            def busy(self):
                # A callback that takes a while: the storm hits it and the loop around it.
                print("running", flush=True)
                deadline = time.monotonic() + 1.0
                while time.monotonic() < deadline:
                    pass

            def OnQuote(self, q):
                self.quotes += 1

        print("Run returned", ov.Run(Busy()), flush=True)
    """ + WAIT_FOR_STORM_END + """
        print("script continues", flush=True)
    """)
    lines = Lines(p.stdout)
    wait_for(lines, "running", timeout=60)
    sent = storm(p, "Run returned", lines)
    out, err = finish(p, lines, tmp_path)
    assert p.returncode == 0, err
    assert sent >= 100  # the busy second alone takes hundreds
    assert out.endswith("Run returned None\nscript continues\n")
    assert "KeyboardInterrupt" not in err


# ---- Exceptions ------------------------------------------------------------------------------

RAISERS = {
    "OnStart": "def OnStart(self): raise ValueError('from OnStart')",
    "OnQuote": "def OnQuote(self, q): raise ValueError('from OnQuote')",
    "OnOrder": "def OnOrder(self, o): raise ValueError('from OnOrder')",
    "OnTrade": "def OnTrade(self, t, o): raise ValueError('from OnTrade')",
    "DelayTask": "def task(self): raise ValueError('from DelayTask')",
}


@pytest.mark.parametrize("where", RAISERS)
def test_exception_from_strategy_code_ends_run_and_exit_is_clean(run, where):
    done = run(f"""
        from scenario import *
        setup_world()
        ov.InitEngine(config())

        class Raiser(ov.Strategy):
            def __init__(self):
                super().__init__()
                self.rb = ov.Contract("rb2909")
                self.Subscribe(self.rb)
                watchdog(self)

            {RAISERS[where]}

        class Driver(Raiser):
            def OnStart(self):
                super().OnStart()
                push_until_subscribed(self, "rb2909", self.go)

            def go(self):
                # The quote is in (OnQuote comes before any fill), then the order fills
                # (OnOrder, OnTrade), then the task runs.
                push("rb2909", Step=True, Volume=777)
                when(self, lambda: ov.GetQuote(self.rb).Volume == 777, self.buy)

            def buy(self):
                self.Insert(ov.NewOrder(self.rb, 1, market("rb2909").AskPrice1))
                if {where == "DelayTask"}:
                    when(self, lambda: ov.GetPosition(self.rb).Long == 1, self.task)

        s = Driver()
        try:
            ov.Run(s)
        except ValueError as e:
            print("raised", e)
        # The engine is left as the exception found it: orders and the log still work.
        ov.logi("after the exception")
        print("positions", [(p.Code, p.Long) for p in ov.GetPositions()])
    """)
    lines = done.out.splitlines()
    assert lines[0] == f"raised from {where}"
    # Only a fill applied before the exception moved the position.
    filled = where in ("OnTrade", "DelayTask")
    assert lines[1] == ("positions [('rb2909', 1)]" if filled else "positions []")
    assert log_lines(done.log, "INF", "after the exception")
    assert_clean_exit(done)


def test_system_exit_from_a_callback_exits_with_its_status_and_the_end_banner(run):
    done = run("""
        from scenario import *
        setup_world()
        ov.InitEngine(config())

        class Leaver(ov.Strategy):
            def OnStart(self):
                self.DelayTask(10, lambda: exec("raise SystemExit(3)"))

        ov.Run(Leaver())
        print("not reached")
    """, ok=False)
    assert done.returncode == 3, str(done)
    assert done.out == ""
    assert_clean_exit(done)
