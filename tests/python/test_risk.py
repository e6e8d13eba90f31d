"""Pre-trade risk controls as a strategy meets them: refusals before anything is sent, the
references they leave unused, the cancel limit, self-trades against a partly filled order,
positions with fills flowing, the order rate in a loop, and counters across a reconnection.

Each scenario is a script run in a fresh interpreter (see conftest.py), against the simulated
front set up by scenario.py. The rules at, below and above each limit are in
tests/cpp/risk_test.cpp.
"""
import json
import re
import textwrap


def lines_of(out):
    """The script's "name json" lines as a dict."""
    return {name: json.loads(value) for name, value in
            (line.split(" ", 1) for line in out.splitlines() if " " in line)}


def warnings(log):
    """The texts of the WRN lines of an engine log."""
    return re.findall(r"^[\d:.]+, WRN\[ *\d+\], (.*)$", log, re.M)


# Helpers pasted into the scripts, indented as the scripts are (they are dedented whole).
COUNTERS = textwrap.indent(textwrap.dedent("""
    def counters(c):
        r = ov.GetRiskCounters(c)
        return [r.Orders, r.Cancels, r.ActiveOrders, r.SelfTradeRefusals]

    def show(name, value):
        print(name, json.dumps(value), flush=True)

    def sent_refs():
        return [r.Body.OrderRef.strip() for r in sim.Requests()
                if r.Kind == sim.RequestKind.OrderInsert]

    def cancels_sent():
        return len([r for r in sim.Requests() if r.Kind == sim.RequestKind.OrderAction])
"""), " " * 8)


def test_refusals_send_nothing_and_use_no_reference(run):
    done = run("""
        import json
        from scenario import *
        setup_world()
        ov.InitEngine(config(MaxOrderSize=2, MaxActiveOrders=2, MaxCancelsPerContract=2))
""" + COUNTERS + """
        class Refused(ov.Strategy):
            def __init__(self):
                super().__init__()
                self.rb = ov.Contract("rb2909")
                self.Subscribe(self.rb)
                watchdog(self)

            def OnStart(self):
                # The limits are checked once the engine holds a quote with them.
                push_until_subscribed(self, "rb2909", lambda: when(
                    self, lambda: ov.GetQuote(self.rb).UpperLimitPrice > 0, self.go,
                    what="the first quote"))

            def go(self):
                m = market("rb2909")
                show("limits", [m.LowerLimitPrice, m.UpperLimitPrice,
                                ov.GetQuote(self.rb).UpperLimitPrice == m.UpperLimitPrice])
                low = m.BidPrice1 - 5  # rests
                sim.ClearRequests()
                self.first = self.Insert(ov.NewOrder(self.rb, 2, low))
                got = [self.Insert(ov.NewOrder(self.rb, 3, low)),                    # size
                       self.Insert(ov.NewOrder(self.rb, 1, m.UpperLimitPrice + 1)),  # limit
                       self.Insert(ov.NewOrder(self.rb, 1, m.LowerLimitPrice - 1)),
                       self.Insert(ov.NewOrder(self.rb, 1, low - 1)),
                       self.Insert(ov.NewOrder(self.rb, 1, low - 2))]                # active
                show("inserts", [self.first.Ref] + [o.Ref if o else None for o in got])
                show("cancels", [self.Cancel(self.first), self.Cancel(self.first),
                                 self.Cancel(self.first)])
                show("requests", [sent_refs(), cancels_sent()])
                show("counters", counters(self.rb))
                # The second cancel came too late: the front refused it, which gives it back.
                when(self, lambda: self.first.Terminated() and counters(self.rb)[1] == 1,
                     self.after_cancel, what="the cancel, and the refusal of the second")

            def after_cancel(self):
                # One order fewer working: room for one more, with the next reference.
                third = self.Insert(ov.NewOrder(self.rb, 1, self.first.Price - 3))
                show("after", [self.first.Status.name, third.Ref, counters(self.rb),
                               counters(ov.Contract("m2909"))])
                stop()

        ov.Run(Refused())
    """)
    got = lines_of(done.out)
    lower, upper, seen = got["limits"]
    assert seen is True
    assert got["inserts"] == [1, None, None, None, 2, None]
    assert got["cancels"] == [True, True, False]
    assert got["requests"] == [["1", "2"], 2]
    assert got["counters"] == [2, 2, 2, 0]
    assert got["after"] == ["Canceled", 3, [3, 1, 2, 0], [0, 0, 0, 0]]
    texts = warnings(done.log)
    assert len(texts) == 6, texts
    assert re.fullmatch(r"Insert refused, rb2909, Size:\+3, Price:\d+, Type:GFD, Flag:Open: "
                        r"MaxOrderSize 2, order of 3 lots", texts[0])
    assert texts[1] == (f"Insert refused, rb2909, Size:+1, Price:{upper + 1:g}, Type:GFD, "
                        f"Flag:Open: UpperLimitPrice {upper:g}, Price above it")
    assert texts[2] == (f"Insert refused, rb2909, Size:+1, Price:{lower - 1:g}, Type:GFD, "
                        f"Flag:Open: LowerLimitPrice {lower:g}, Price below it")
    assert re.fullmatch(r"Insert refused, rb2909, Size:\+1, Price:\d+, Type:GFD, Flag:Open: "
                        r"MaxActiveOrders 2, 2 working", texts[3])
    assert texts[4:] == ["MaxCancelsPerContract 2: 2 cancels of rb2909 today",
                         "Cancel refused, rb2909, Ref:1: MaxCancelsPerContract 2, 2 cancels of "
                         "rb2909 today"]
    # A refused cancel writes no cancel line of its own.
    assert len(re.findall(r"INF\[ *\d+\], Cancel, rb2909, Ref:1, Err:0", done.log)) == 2


def test_self_trade_and_position_as_fills_arrive(run):
    done = run("""
        import json
        from scenario import *
        setup_world()
        sim.SetShownSize(1)  # one lot at the best price: a sell at the bid fills 1 of 3
        ov.InitEngine(config(MaxPosition=3))
""" + COUNTERS + """
        class Crossing(ov.Strategy):
            def __init__(self):
                super().__init__()
                self.rb = ov.Contract("rb2909")
                watchdog(self)

            def OnStart(self):
                self.bid = market("rb2909").BidPrice1
                self.sell = self.Insert(ov.NewOrder(self.rb, -3, self.bid))
                when(self, lambda: self.sell.TradedSize == -1 and
                     self.sell.Status == ov.OrderStatus.Queuing, self.partly_filled,
                     what="one lot filled, two resting")

            def partly_filled(self):
                bid = self.bid
                show("crossing", [self.Insert(ov.NewOrder(self.rb, 1, bid)) is None,
                                  self.Insert(ov.NewOrder(self.rb, 2, bid + 3)) is None])
                # Short 1 held and 2 working: one more opening sell would make 4.
                show("short", [self.Insert(ov.NewOrder(self.rb, -1, bid + 10)) is None,
                               self.Insert(ov.NewOrder(self.rb, -1, bid + 10,
                                                       ov.OrderType.GFD,
                                                       ov.TradeFlag.Close)) is None])
                below = self.Insert(ov.NewOrder(self.rb, 1, bid - 1))  # under our sell: fine
                show("below", below.Ref)
                show("counters", counters(self.rb))
                self.Cancel(self.sell)
                when(self, lambda: self.sell.Terminated(), self.canceled, what="the cancel")

            def canceled(self):
                # Nothing of ours left to trade with at the bid; the rest no longer counts.
                again = self.Insert(ov.NewOrder(self.rb, -2, self.bid + 10))
                show("after", [self.sell.Status.name, again.Ref if again else None,
                               counters(self.rb)])
                stop()

        ov.Run(Crossing())
    """)
    got = lines_of(done.out)
    assert got["crossing"] == [True, True]
    # The sell-close is never refused for position (the front may refuse it for want of a long).
    assert got["short"] == [True, False]
    assert got["below"] == 3
    assert got["counters"] == [3, 0, 3, 2]
    # The close (Ref 2) was refused by the front meanwhile; the buy below still works.
    assert got["after"] == ["Canceled", 4, [4, 1, 2, 2]]
    texts = warnings(done.log)
    # Auto closes today's short lot: the flag named is the one that would have been sent.
    assert re.fullmatch(r"Insert refused, rb2909, Size:\+1, Price:(\d+), Type:GFD, "
                        r"Flag:CloseToday: PreventSelfTrade, would trade with own Ref:1 at \1",
                        texts[0]), texts
    assert re.fullmatch(r"Insert refused, rb2909, Size:-1, Price:\d+, Type:GFD, Flag:Open: "
                        r"MaxPosition 3, would hold 4 short", texts[2]), texts


def test_strategy_hitting_the_order_rate_in_a_loop(run):
    done = run("""
        import json
        from scenario import *
        setup_world()
        ov.InitEngine(config(MaxOrdersPerSecond=5))
""" + COUNTERS + """
        class Eager(ov.Strategy):
            def __init__(self):
                super().__init__()
                self.rb = ov.Contract("rb2909")
                watchdog(self)

            def burst(self):
                low = market("rb2909").BidPrice1 - 5
                return [o.Ref if o else None
                        for o in (self.Insert(ov.NewOrder(self.rb, 1, low - i % 3))
                                  for i in range(20))]

            def OnStart(self):
                sim.ClearRequests()
                self.first = ov.Now()
                show("first", self.burst())
                self.DelayTask(1100, self.later)

            def later(self):
                show("later", self.burst())
                show("requests", sent_refs())
                show("counters", counters(self.rb))
                stop()

        ov.Run(Eager())
    """)
    got = lines_of(done.out)
    assert got["first"] == [1, 2, 3, 4, 5] + [None] * 15
    assert got["later"] == [6, 7, 8, 9, 10] + [None] * 15
    assert got["requests"] == [str(r) for r in range(1, 11)]
    assert got["counters"] == [10, 0, 10, 0]
    texts = warnings(done.log)
    assert len(texts) == 30
    assert all(re.fullmatch(r"Insert refused, rb2909, Size:\+1, Price:\d+, Type:GFD, Flag:Open: "
                            r"MaxOrdersPerSecond 5, 5 sent in the last \d+\.\d{3} ms", t)
               for t in texts), texts


def test_counters_survive_a_reconnection(run):
    done = run("""
        import json
        from scenario import *
        setup_world()
        ov.InitEngine(config(MaxCancelsPerContract=3))
""" + COUNTERS + """
        rb = ov.Contract("rb2909")

        class Session(ov.Strategy):
            def __init__(self):
                super().__init__()
                watchdog(self)

            def OnStart(self):
                low = market("rb2909").BidPrice1 - 5
                self.order = self.Insert(ov.NewOrder(rb, 1, low))
                self.resting = self.Insert(ov.NewOrder(rb, 1, low))
                self.Cancel(self.order)
                self.Cancel(self.order)  # refused by the front: given back
                when(self, lambda: self.order.Terminated() and counters(rb)[1] == 1,
                     self.disconnect, what="the cancel, and the refusal of the second")

            def disconnect(self):
                show("before", counters(rb))
                sim.Disconnect(sim.SessionKind.Trader, sim.kReasonReadFailure)

        s = Session()
        ov.Run(s)  # the trading front's disconnect ends it
        show("disconnected", counters(rb))
        sim.Reconnect(sim.SessionKind.Trader)
        ov.InitEngine(config(MaxCancelsPerContract=3))
        show("new_session", counters(rb))
        show("cancels", [ov.Strategy.Cancel(s.order) for _ in range(3)])
        show("after", counters(rb))
    """)
    got = lines_of(done.out)
    assert got["before"] == [2, 1, 1, 0]
    assert got["disconnected"] == [2, 1, 1, 0]
    # The day's counts carry over, and so do the orders: the resting one is still working.
    # (Without Run no answer is applied: these cancels stay counted.)
    assert got["new_session"] == [2, 1, 1, 0]
    assert got["cancels"] == [True, True, False]
    assert got["after"] == [2, 3, 1, 0]
