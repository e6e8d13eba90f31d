"""Orders as a strategy sees them: Insert, fills in parts, cancels, limits and positions.

Each scenario is a script run in a fresh interpreter (see conftest.py), against the
simulated front set up by scenario.py.
"""
import json
import re


def lines_of(out):
    """The script's "name json" lines as a dict."""
    return {name: json.loads(value) for name, value in
            (line.split(" ", 1) for line in out.splitlines() if " " in line)}


def test_order_filled_in_parts_then_closed(run):
    done = run("""
        import json
        from scenario import *
        setup_world()
        sim.SetShownSize(1)  # one lot at the best price per market update: fills in parts
        ov.InitEngine(config())

        def show(name, value):
            print(name, json.dumps(value), flush=True)

        def order_state(o):
            return [o.Ref, o.Size, o.Status.name, o.Flag.name, o.FilledSize, o.TradedSize,
                    o.TradedValue, o.Canceling, o.Terminated()]

        class Trader(ov.Strategy):
            def __init__(self):
                super().__init__()
                self.rb = ov.Contract("rb2909")
                self.Subscribe(self.rb)
                self.reports, self.report_copies = [], []
                self.fills, self.fill_copies = [], []
                watchdog(self)

            def OnStart(self):
                push_until_subscribed(self, "rb2909", self.buy)

            def buy(self):
                self.ask = market("rb2909").AskPrice1
                self.mine = self.Insert(ov.NewOrder(self.rb, 3, self.ask))
                show("sent", order_state(self.mine))
                show("sent_time", abs((self.mine.SendTime - ov.Now()).total_seconds()) < 5)
                # Each market update shows one more lot at the ask; the rest rests meanwhile.
                self.keep_feeding()

            def keep_feeding(self):
                if self.mine.TradedSize == 3 and self.mine.Terminated():
                    self.bought()
                else:
                    push("rb2909", LastPrice=self.ask, BidPrice1=self.ask - 1,
                         AskPrice1=self.ask)
                    self.DelayTask(10, self.keep_feeding)

            def bought(self):
                show("bought", order_state(self.mine))
                show("average", [self.mine.AveragePrice(), self.ask])
                show("position", [getattr(ov.GetPosition(self.rb), f)
                                  for f in ("Long", "LongToday", "Short", "ShortToday")])
                show("sim_position", [[p.InstrumentID, p.Long, p.LongToday, p.Short, p.ShortToday]
                                      for p in sim.GetPositions()])
                show("positions", [[e.Code, e.Long, e.LongToday, isinstance(e, ov.PositionEntry)]
                                   for e in ov.GetPositions()])
                sim.SetShownSize(0)
                bid = market("rb2909").BidPrice1
                # Auto on SHFE with three lots bought today: a close-today order.
                self.close = self.Insert(ov.NewOrder("rb2909", -3, bid))
                show("close_flag", self.close.Flag.name)
                # The final report may come before the last trade return, as from a front.
                when(self, lambda: self.close.Terminated() and self.close.TradedSize == -3,
                     self.closed, what="the close and its fills")

            def closed(self):
                show("closed", order_state(self.close))
                show("positions_after", [[e.Code, e.Long] for e in ov.GetPositions()])
                show("sim_after", [[p.InstrumentID, p.Long, p.Short] for p in sim.GetPositions()])
                stop()

            def OnOrder(self, o):
                if o.Ref == 1:
                    self.reports.append(order_state(o))
                    self.report_copies.append(o)

            def OnTrade(self, t, o):
                if o.Ref == 1:
                    self.fills.append([t.Size, t.Price, t.Flag.name, t.OrderRef, t.Value(),
                                       t.Instrument.Code(), o.TradedSize])
                    self.fill_copies.append((t, o))

        s = Trader()
        ov.Run(s)
        show("reports", s.reports)
        # The copies handed to the callbacks kept the values they had back then.
        show("copies_unchanged", [order_state(o) for o in s.report_copies] == s.reports)
        show("fills", s.fills)
        show("fill_copies", [[t.Size, o.TradedSize] for t, o in s.fill_copies])
        # The reference returned by Insert stays valid after Run.
        show("after_run", order_state(s.mine))
    """)
    got = lines_of(done.out)
    assert got["sent"] == [1, 3, "Sent", "Open", 0, 0, 0.0, False, False]
    assert got["sent_time"] is True
    ask = got["average"][1]
    assert got["bought"] == [1, 3, "Filled", "Open", 3, 3, 3 * 10 * ask, False, True]
    assert got["average"][0] == ask
    assert got["position"] == [3, 3, 0, 0]
    assert got["sim_position"] == [["rb2909", 3, 3, 0, 0]]
    assert got["positions"] == [["rb2909", 3, 3, True]]
    assert got["close_flag"] == "CloseToday"
    assert got["closed"][2:4] == ["Filled", "CloseToday"] and got["closed"][5] == -3
    assert got["positions_after"] == [] and got["sim_after"] == []
    # Three fills of one lot each; every OnTrade got the order as it stood after that fill.
    assert got["fills"] == [[1, ask, "Open", 1, 10 * ask, "rb2909", n] for n in (1, 2, 3)]
    assert got["fill_copies"] == [[1, 1], [1, 2], [1, 3]]
    statuses = [r[2] for r in got["reports"]]
    assert statuses[-1] == "Filled" and set(statuses) <= {"Queuing", "Filled"}
    assert got["copies_unchanged"] is True
    assert got["after_run"] == got["bought"]


def test_cancel_through_the_reference_and_through_a_copy(run):
    done = run("""
        import json
        from scenario import *
        setup_world()
        ov.InitEngine(config())

        def show(name, value):
            print(name, json.dumps(value), flush=True)

        class Canceller(ov.Strategy):
            def __init__(self):
                super().__init__()
                self.rb = ov.Contract("rb2909")
                self.copies = {}
                watchdog(self)

            def OnStart(self):
                low = market("rb2909").BidPrice1 - 5  # rests: no seller that low
                self.first = self.Insert(ov.NewOrder(self.rb, 2, low))
                self.second = self.Insert(ov.NewOrder(self.rb, 1, low))
                when(self, lambda: {1, 2} <= self.copies.keys(), self.cancel,
                     what="both orders queuing")

            def OnOrder(self, o):
                if o.Status == ov.OrderStatus.Queuing:
                    self.copies[o.Ref] = o

            def cancel(self):
                show("first_cancel", [self.Cancel(self.first), self.first.Canceling])
                copy = self.copies[2]
                show("copy_cancel", [ov.Strategy.Cancel(copy), copy.Canceling,
                                     self.second.Canceling])
                when(self, lambda: self.first.Terminated() and self.second.Terminated(),
                     self.done, what="both cancels")

            def done(self):
                show("final", [[o.Status.name, o.Canceling, o.TradedSize]
                               for o in (self.first, self.second)])
                actions = [r.Body for r in sim.Requests()
                           if r.Kind == sim.RequestKind.OrderAction and r.Result == 0]
                show("actions", [[a.InstrumentID, a.OrderRef.strip(), a.ActionFlag]
                                 for a in actions])
                stop()

        ov.Run(Canceller())
    """)
    got = lines_of(done.out)
    assert got["first_cancel"] == [True, True]
    # Cancel marks the record it was given: the copy, not the engine's own record.
    assert got["copy_cancel"] == [True, True, False]
    assert got["final"] == [["Canceled", False, 0], ["Canceled", False, 0]]
    assert got["actions"] == [["rb2909", "1", "0"], ["rb2909", "2", "0"]]


def test_insert_returns_none_when_refused(run):
    done = run("""
        import json
        from scenario import *
        setup_world()
        ov.InitEngine(config(MaxOrderCount=3))

        class Limited(ov.Strategy):
            def OnStart(self):
                rb = ov.Contract("rb2909")
                m = market("rb2909")
                sim.ClearRequests()
                results = []
                results.append(self.Insert(ov.NewOrder(rb, 1, m.BidPrice1 - 5)))
                # The trading API refuses the next request: no order, no Ref used.
                sim.FailNextRequest(sim.RequestKind.OrderInsert, sim.kTooManyPerSecond)
                results.append(self.Insert(ov.NewOrder(rb, 1, m.BidPrice1 - 5)))
                # Off the tick: refused before anything is sent.
                results.append(self.Insert(ov.NewOrder(rb, 1, m.BidPrice1 + 0.5)))
                # Sent, and refused later by the broker.
                sim.RejectNextAnswer(sim.RequestKind.OrderInsert, sim.kErrBadOrderField)
                results.append(self.Insert(ov.NewOrder(rb, 1, m.BidPrice1 - 5)))
                results.append(self.Insert(ov.NewOrder(rb, 1, m.BidPrice1 - 5)))
                results.append(self.Insert(ov.NewOrder(rb, 1, m.BidPrice1 - 5)))  # the 4th
                print("results", json.dumps([r.Ref if r else None for r in results]))
                print("requests", json.dumps([r.Body.OrderRef.strip() for r in sim.Requests()
                                              if r.Kind == sim.RequestKind.OrderInsert]))
                self.rejected = results[3]
                when(self, lambda: self.rejected.Terminated(), self.done, what="the rejection")

            def done(self):
                o = self.rejected
                print("rejected", json.dumps([o.Status.name, o.Error, o.Terminated()]))
                stop()

        ov.Run(Limited())
    """)
    got = lines_of(done.out)
    assert got["results"] == [1, None, None, 2, 3, None]
    assert got["requests"] == ["1", "2", "2", "3"]
    assert got["rejected"] == ["Rejected", 15, True]
    assert "exceed MaxOrderCount 3" in done.log
    assert re.search(r"WRN\[ *\d+\], Insert refused, rb2909, Size:\+1, Price:\d+\.5, Type:GFD, "
                     r"Flag:Open: PriceTick 1, Price off the tick\n", done.log)


def test_requests_name_the_exchange_and_refusals_keep_the_fronts_text(run):
    # Fronts from 6.5.1 on refuse an order or cancel without ExchangeID (the simulated one
    # does too), and say why they refuse in GB18030, which reaches the strategy and the log
    # as UTF-8.
    done = run("""
        import json
        from scenario import *
        setup_world()
        ov.InitEngine(config())
        sim.SetErrorText(sim.kErrInsufficientMoney, "CTP:资金不足".encode("gb18030"))
        sim.SetErrorText(sim.kErrBadOrderField, b"CTP:\\xb2\\xbb\\xff")  # 不, a stray byte

        def show(name, value):
            print(name, json.dumps(value), flush=True)

        class Trader(ov.Strategy):
            def __init__(self):
                super().__init__()
                self.refusals = {}  # Ref: the copy OnOrder got
                watchdog(self)

            def OnStart(self):
                self.resting = [self.Insert(ov.NewOrder(code, 1, market(code).BidPrice1 - 5))
                                for code in ("rb2909", "IF2909", "m2909", "SR909")]
                sim.RejectNextAnswer(sim.RequestKind.OrderInsert, sim.kErrInsufficientMoney)
                self.broke = self.Insert(ov.NewOrder("rb2909", 1, market("rb2909").BidPrice1))
                sim.RejectNextAnswer(sim.RequestKind.OrderInsert, sim.kErrBadOrderField)
                self.bad = self.Insert(ov.NewOrder("rb2909", 1, market("rb2909").BidPrice1))
                # No quote has come, so only the exchange knows the day's limits.
                self.beyond = self.Insert(
                    ov.NewOrder("rb2909", 1, market("rb2909").UpperLimitPrice + 1))
                when(self, lambda: all(o.Status == ov.OrderStatus.Queuing for o in self.resting)
                     and len(self.refusals) == 3, self.cancel, what="queued and refused")

            def OnOrder(self, o):
                if o.Status == ov.OrderStatus.Rejected:
                    self.refusals[o.Ref] = o

            def cancel(self):
                for o in self.resting:
                    self.Cancel(o)
                when(self, lambda: all(o.Terminated() for o in self.resting), self.done,
                     what="the cancels")

            def done(self):
                show("resting", [[o.Status.name, o.Error, o.ErrorText] for o in self.resting])
                show("refused", [[o.Status.name, o.Error, o.ErrorText,
                                  self.refusals[o.Ref].ErrorText]
                                 for o in (self.broke, self.bad, self.beyond)])
                show("exchanges", [[r.Kind.name, r.Body.InstrumentID, r.Body.ExchangeID]
                                   for r in sim.Requests() if r.Kind in
                                   (sim.RequestKind.OrderInsert, sim.RequestKind.OrderAction)])
                show("refs", [self.broke.Ref, self.bad.Ref])
                stop()

        ov.Run(Trader())
    """)
    got = lines_of(done.out)
    assert got["resting"] == [["Canceled", 0, ""]] * 4
    assert got["refused"] == [
        ["Rejected", 31, "CTP:资金不足", "CTP:资金不足"],
        ["Rejected", 15, "CTP:不\ufffd", "CTP:不\ufffd"],
        ["Rejected", 91, "已撤单报单被拒绝SHFE:报单价格超出涨跌停板",
         "已撤单报单被拒绝SHFE:报单价格超出涨跌停板"],
    ]
    exchange = {"rb2909": "SHFE", "IF2909": "CFFEX", "m2909": "DCE", "SR909": "CZCE"}
    assert len(got["exchanges"]) == 11  # 7 orders, 4 cancels
    for kind, code, sent in got["exchanges"]:
        assert sent == exchange[code], (kind, code)
    log = done.log_path.read_bytes().decode("utf-8")
    broke, bad = got["refs"]
    assert re.search(rf"ERR\[ *\d+\], CTPGateway::OnRspOrderInsert, rb2909, OrderRef:{broke}, "
                     r"ErrorID:31, ErrorMsg:CTP:资金不足\n", log)
    assert re.search(rf"INF\[ *\d+\], CTPGateway::OnErrRtnOrderInsert, rb2909, OrderRef:{bad}, "
                     "ErrorID:15, ErrorMsg:CTP:不\ufffd\n", log)
