"""The Strategy class at work: callbacks, super(), delay tasks, exceptions and Ctrl+C.

Each scenario is a script run in a fresh interpreter (see conftest.py), against the
simulated front set up by scenario.py.
"""
import datetime
import json
import signal

import pytest

from conftest import read_line_until


def test_quotes_reach_on_quote_and_only_overridden_callbacks_run(run):
    done = run("""
        from scenario import *
        setup_world()
        ov.InitEngine(config())
        rb = market("rb2909").LastPrice
        # After each contract's first snapshot (which only fills GetQuote), one snapshot per
        # OnQuote: a snapshot overwritten before the loop takes it would be skipped.
        plan = [("rb2909", dict(LastPrice=rb + 2, BidPrice1=rb + 1, AskPrice1=rb + 3, Volume=9,
                                BidVolume1=4, AskVolume1=6, UpdateTime="10:15:30",
                                UpdateMillisec=500)),
                ("SR909", dict(Step=True)),
                ("rb2909", dict(LastPrice=rb + 3)),
                ("SR909", dict(Step=True))]

        class QuotesOnly(ov.Strategy):
            def __init__(self):
                super().__init__()
                self.rb, self.sr = ov.Contract("rb2909"), ov.Contract("SR909")
                self.Subscribe(self.rb)
                self.Subscribe(self.sr)
                self.quotes = []
                watchdog(self)

            def OnQuote(self, q):
                self.quotes.append(q)
                if len(self.quotes) < len(plan):
                    push(plan[len(self.quotes)][0], **plan[len(self.quotes)][1])
                else:
                    stop()

        s = QuotesOnly()
        push_until_subscribed(s, "SR909", lambda: push_until_subscribed(
            s, "rb2909", lambda: push(plan[0][0], **plan[0][1]), LastPrice=rb + 1))
        assert ov.Run(s) is None
        print("codes", [q.Instrument.Code() for q in s.quotes])
        q = s.quotes[0]
        print("first", q.Price - rb, q.BidPrice1 - rb, q.AskPrice1 - rb, q.Volume, q.BidSize1,
              q.AskSize1, q.MarketTime.strftime("%H:%M:%S.%f"),
              q.UpperLimitPrice > q.Price > q.LowerLimitPrice,
              abs((q.ReceiveTime - ov.Now()).total_seconds()) < 60)
        latest = ov.GetQuote(s.rb)
        print("latest", latest.Price - rb, int(latest.Instrument) == int(s.rb))
        print("after run")
    """)
    lines = dict(line.split(" ", 1) for line in done.out.splitlines() if " " in line)
    assert lines["codes"] == "['rb2909', 'SR909', 'rb2909', 'SR909']"
    assert lines["first"] == "2.0 1.0 3.0 9 4 6 10:15:30.500000 True True"
    assert lines["latest"] == "3.0 True"
    assert done.out.endswith("after run\n")


def test_super_calls_do_not_recurse_and_plain_strategy_runs(run):
    done = run("""
        from scenario import *
        setup_world()
        ov.InitEngine(config())

        class Polite(ov.Strategy):
            def __init__(self):
                super().__init__()
                self.Subscribe(ov.Contract("rb2909"))
                self.calls = []

            def OnStart(self):
                self.calls.append("start")
                super().OnStart()
                push_until_subscribed(self, "rb2909", self.feed)

            def feed(self):
                push("rb2909", Step=True)

            def OnQuote(self, q):
                self.calls.append("quote")
                assert super().OnQuote(q) is None
                # Another callback through super() is the base's too: it does nothing.
                super().OnOrder(ov.Order())
                super().OnTrade(ov.Trade(), ov.Order())
                stop()

            def OnOrder(self, o):
                self.calls.append("order")
                super().OnOrder(o)

            def OnTrade(self, t, o):
                self.calls.append("trade")
                super().OnTrade(t, o)

        s = Polite()
        ov.Run(s)
        print(s.calls)
        # Called from Python, each override runs once, and the base through the class
        # reaches no override at all.
        s.calls.clear()
        s.OnQuote(ov.Quote())
        s.OnOrder(ov.Order())
        s.OnTrade(ov.Trade(), ov.Order())
        ov.Strategy.OnQuote(s, ov.Quote())
        ov.Strategy.OnOrder(s, ov.Order())
        ov.Strategy.OnTrade(s, ov.Trade(), ov.Order())
        ov.Strategy.OnStart(s)
        print(s.calls)
    """)
    assert done.out.splitlines() == ["['start', 'quote']", "['quote', 'order', 'trade']"]


def test_plain_strategy_runs_the_loop_and_calls_no_python(run):
    done = run("""
        import time
        from scenario import *
        setup_world()
        ov.InitEngine(config())
        s = ov.Strategy()
        ran = []
        # Read before the task is scheduled: its delay is on this clock and starts later.
        t0 = time.monotonic_ns()
        s.DelayTask(100, lambda: (ran.append(time.monotonic_ns() - t0), stop()))
        ov.Run(s)
        print(len(ran), ran[0] >= 100_000_000, ran[0])
    """)
    assert done.out.split()[:2] == ["1", "True"], done.out


def test_run_entered_again_is_refused_and_a_fill_counts_once(run):
    done = run("""
        import threading
        from scenario import *
        setup_world()
        ov.InitEngine(config())

        class Reentrant(ov.Strategy):
            def __init__(self):
                super().__init__()
                self.rb = ov.Contract("rb2909")
                self.refusals = []
                watchdog(self)

            def reenter(self):
                try:
                    ov.Run(self)
                    self.refusals.append("returned")
                except RuntimeError as e:
                    self.refusals.append(str(e))

            def OnStart(self):
                self.reenter()
                self.order = self.Insert(ov.NewOrder(self.rb, 1, market("rb2909").AskPrice1))

            def OnTrade(self, t, o):
                self.reenter()
                other = threading.Thread(target=self.reenter)
                other.start()
                other.join()
                self.DelayTask(50, stop)

        s = Reentrant()
        ov.Run(s)
        for text in s.refusals:
            print(text)
        print("position", ov.GetPosition(s.rb).Long, "traded", s.order.TradedSize)
    """)
    text = "Run is already running: it cannot be entered again from a callback or another thread"
    assert done.out.splitlines() == [text, text, text, "position 1 traded 1"]


def test_run_before_init_engine_is_refused_at_once(run):
    done = run("""
        import _orvalis as ov

        class Eager(ov.Strategy):
            def OnStart(self):
                print("OnStart ran")

        try:
            ov.Run(Eager())
        except RuntimeError as e:
            print("RuntimeError", e)
    """, timeout=30)
    assert done.out.splitlines() == [
        "RuntimeError Run before InitEngine succeeded: no trading session to run with"]


@pytest.mark.parametrize("ms", [0, -1, -2**31])
def test_ctrl_c_ends_run_despite_a_task_rescheduling_itself_without_delay(start, ms):
    p = start(f"""
        from scenario import *
        setup_world()
        ov.InitEngine(config())

        class Spinner(ov.Strategy):
            def OnStart(self):
                self.runs = 0
                self.DelayTask({ms}, self.again)
                self.DelayTask(100, lambda: print("other tasks run", flush=True))

            def again(self):
                self.runs += 1
                self.DelayTask({ms}, self.again)

        s = Spinner()
        ov.Run(s)
        print("Run returned", s.runs > 1, flush=True)
    """)
    read_line_until(p.stdout, "other tasks run", timeout=30)
    p.send_signal(signal.SIGINT)
    out, err = p.communicate(timeout=30)
    assert p.returncode == 0, err
    assert out.splitlines() == ["Run returned True"]


def test_delay_tasks_run_once_in_due_order(run):
    done = run("""
        import time
        from scenario import *
        setup_world()
        ov.InitEngine(config())

        class Timer(ov.Strategy):
            def OnStart(self):
                self.t0 = time.monotonic()
                self.runs = []
                for ms, name in [(300, "late"), (0, "now"), (-5, "past"), (100, "soon"),
                                 (0, "now2")]:
                    self.DelayTask(ms, lambda name=name: self.runs.append(
                        (name, time.monotonic() - self.t0)))
                self.DelayTask(600, stop)

        s = Timer()
        ov.Run(s)
        for name, elapsed in s.runs:
            print(name, elapsed)
    """)
    runs = [line.split() for line in done.out.splitlines()]
    assert [name for name, _ in runs] == ["past", "now", "now2", "soon", "late"]
    elapsed = {name: float(t) for name, t in runs}
    # Never early; late only by what a busy machine adds.
    assert elapsed["now"] < 0.5 and elapsed["past"] < 0.5
    assert 0.1 <= elapsed["soon"] < 1.1
    assert 0.3 <= elapsed["late"] < 1.3


def test_delay_tasks_keep_their_delay_when_the_system_clock_is_stepped(run, fake_clock):
    # An hour forward, then two back (an NTP step, an operator): Now() follows the system
    # clock, while each delay is still measured on the steady clock, never early nor held.
    done = run("""
        import ctypes, json, time
        from scenario import *
        step = ctypes.CDLL(None).fake_clock_step
        step.argtypes = [ctypes.c_longlong]
        HOUR = 3600 * 10**9
        setup_world()
        ov.InitEngine(config())

        class Stepped(ov.Strategy):
            def OnStart(self):
                watchdog(self)
                self.runs = []
                self.after(HOUR, stop=False)

            def after(self, by, stop):
                # The delay counts from a reading taken before it is scheduled.
                t0, wall = time.monotonic_ns(), ov.Now()
                self.DelayTask(200, lambda: self.ran(t0, wall, stop))
                step(by)

            def ran(self, t0, wall, last):
                self.runs.append([(time.monotonic_ns() - t0) // 10**6,
                                  round((ov.Now() - wall).total_seconds() / 3600)])
                if last:
                    stop()
                else:
                    self.after(-2 * HOUR, stop=True)

        s = Stepped()
        ov.Run(s)
        print(json.dumps(s.runs))
    """, env=fake_clock(datetime.datetime.now(datetime.timezone.utc)))
    runs = json.loads(done.out)
    assert [hours for _, hours in runs] == [1, -2], "the system clock was stepped"
    # Never early; a task held by the step back would have met the watchdog instead.
    assert all(ms >= 200 for ms, _ in runs), runs


CALLBACKS = {
    "OnStart": "def OnStart(self): raise ValueError('boom in OnStart')",
    "OnQuote": "def OnQuote(self, q): raise ValueError('boom in OnQuote')",
    "OnOrder": "def OnOrder(self, o): raise ValueError('boom in OnOrder')",
    "OnTrade": "def OnTrade(self, t, o): raise ValueError('boom in OnTrade')",
    "DelayTask": "def boom(self): raise ValueError('boom in DelayTask')",
}


@pytest.mark.parametrize("where", CALLBACKS)
def test_python_exception_ends_run_unchanged(run, where):
    done = run(f"""
        from scenario import *
        setup_world()
        ov.InitEngine(config())

        class Faulty(ov.Strategy):
            def __init__(self):
                super().__init__()
                self.rb = ov.Contract("rb2909")
                self.Subscribe(self.rb)
                watchdog(self)

            {CALLBACKS[where]}

        class Driver(Faulty):
            def OnStart(self):
                super().OnStart()
                push_until_subscribed(self, "rb2909", self.trade)
                if {where == "DelayTask"}:
                    self.DelayTask(0, self.boom)

            def trade(self):
                push("rb2909", Step=True)  # a second snapshot: OnQuote
                m = market("rb2909")
                self.Insert(ov.NewOrder(self.rb, 1, m.AskPrice1))  # fills: OnOrder, OnTrade

        s = Driver()
        try:
            ov.Run(s)
        except ValueError as e:
            print("raised", type(e).__name__, e)
        print("script continues")
    """)
    assert done.out.splitlines() == [f"raised ValueError boom in {where}", "script continues"]


def test_ctrl_c_makes_run_return_none_and_the_script_continue(start):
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
                print("running", flush=True)

            def OnQuote(self, q):
                self.quotes += 1

        result = ov.Run(Busy())
        print("Run returned", result, flush=True)
        # The engine keeps SIGINT from now on: a second Ctrl+C raises no KeyboardInterrupt.
        signal.raise_signal(signal.SIGINT)
        time.sleep(0.05)
        print("script continues", flush=True)
    """)
    read_line_until(p.stdout, "running", timeout=30)
    p.send_signal(signal.SIGINT)
    out, err = p.communicate(timeout=30)
    assert p.returncode == 0, err
    assert out.splitlines() == ["Run returned None", "script continues"]
    assert "KeyboardInterrupt" not in err


def test_pending_delay_tasks_are_released_at_exit(run):
    # Tasks that never came due hold their callables (here bound methods of the strategy,
    # and one scheduled before the engine even started) until the interpreter exits; the
    # exit must neither crash nor leak them.
    done = run("""
        from scenario import *

        class Finalized:
            def __del__(self):
                print("released", flush=True)

        early = ov.Strategy()
        keep = Finalized()
        early.DelayTask(60_000, lambda keep=keep: None)
        del keep
        setup_world()
        ov.InitEngine(config())

        class Patient(ov.Strategy):
            def OnStart(self):
                self.DelayTask(60_000, self.never)
                self.DelayTask(10, stop)

            def never(self):
                print("ran too early")

        ov.Run(Patient())
        print("exiting", flush=True)
    """)
    assert done.out.splitlines() == ["exiting", "released"]
    assert done.err == ""


def test_callback_objects_reused_only_when_dropped_and_overrides_follow_the_class(run):
    # The binding hands the same Quote/Order object again when the strategy kept none of it:
    # an object a strategy keeps must never change, whatever it kept it in. A class attribute
    # set during Run reaches the next callback.
    done = run("""
        from scenario import *
        setup_world()
        ov.InitEngine(config())
        rb = market("rb2909").LastPrice

        class Keeper(ov.Strategy):
            def __init__(self):
                super().__init__()
                self.rb = ov.Contract("rb2909")
                self.Subscribe(self.rb)
                self.seen, self.kept, self.ids = [], {}, set()
                self.reports, self.first_report = [], None
                watchdog(self)

            def OnStart(self):
                push_until_subscribed(self, "rb2909", lambda: push("rb2909", LastPrice=rb + 1),
                                      LastPrice=rb)

            def OnQuote(self, q):
                n = len(self.seen)
                self.seen.append(q.Price - rb)
                self.ids.add(id(q))
                if n % 2 == 0:
                    self.kept[n] = q  # every other one kept, the rest dropped
                if n == 3:
                    Keeper.OnQuote = Keeper.Later
                push("rb2909", LastPrice=rb + n + 2)

            def Later(self, q):
                self.seen.append(("later", q.Price - rb))
                if len(self.seen) == 6:
                    self.order = self.Insert(ov.NewOrder(self.rb, 1, market("rb2909").AskPrice1))
                    when(self, lambda: self.order.Terminated(), stop, what="the fill")
                else:
                    push("rb2909", LastPrice=rb + len(self.seen) + 1)

            def OnOrder(self, o):
                self.reports.append(o.Status.name)
                if self.first_report is None:
                    self.first_report = o

        s = Keeper()
        ov.Run(s)
        print("seen", s.seen)
        print("kept", sorted((n, q.Price - rb) for n, q in s.kept.items()))
        print("reused", len(s.ids) < 4)
        print("reports", s.reports[0], s.reports[-1], s.first_report.Status.name)
        a, b = ov.GetQuote(s.rb), ov.GetQuote(s.rb)
        print("instrument", a.Instrument is b.Instrument, a.Instrument == s.rb,
              a.Instrument.Code())
    """)
    lines = dict(line.split(" ", 1) for line in done.out.splitlines())
    assert lines["seen"] == "[1.0, 2.0, 3.0, 4.0, ('later', 5.0), ('later', 6.0)]"
    assert lines["kept"] == "[(0, 1.0), (2, 3.0)]"
    assert lines["reused"] == "True"
    first, last, kept = lines["reports"].split()
    assert first == kept and last == "Filled" and first != last
    assert lines["instrument"] == "True True rb2909"
