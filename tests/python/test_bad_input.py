"""Bad input is refused at the door, never sent or silently changed: a Config that a vendor
field would cut, an order limit beyond its ceiling, orders no front would take, cancels of
orders the engine never sent or already finished, a log file that cannot be written, log
text that would forge lines.

Each scenario is a script run in a fresh interpreter (see conftest.py), against the simulated
front set up by scenario.py. The logger's own cases are in tests/cpp/log_test.cpp, the cancel
count's in tests/cpp/risk_test.cpp.
"""
import json
import os
import re

import pytest

NUL_TEXT = "Config.{} holds a NUL byte at byte {}: the text would end there"
NUL_ADDRESS = "Config.{} holds a NUL byte at byte {}: the address would end there"
NUL_PATH = "Config.{} holds a NUL byte at byte {}: the path would end there"
LONGER = "Config.{} is {} bytes, longer than the {} bytes of the vendor's {} field"
INVESTOR = ", which names the account in orders and queries"

# Each: the Config fields, and what InitEngine (and MakeCache) raises.
CONFIG_REFUSALS = [
    ({"UserID": "sim\0user"}, NUL_TEXT.format("UserID", 3)),
    ({"UserID": "u" * 100_000}, LONGER.format("UserID", 100000, 12, "InvestorID") + INVESTOR),
    ({"UserID": "u" * 13}, LONGER.format("UserID", 13, 12, "InvestorID") + INVESTOR),
    ({"Password": "p" * 41}, LONGER.format("Password", 41, 40, "Password")),
    ({"Password": "pass\0word"}, NUL_TEXT.format("Password", 4)),
    ({"BrokerID": "b" * 11}, LONGER.format("BrokerID", 11, 10, "BrokerID")),
    ({"AppID": "a" * 33}, LONGER.format("AppID", 33, 32, "AppID")),
    ({"AuthCode": "c" * 17}, LONGER.format("AuthCode", 17, 16, "AuthCode")),
    ({"TradeFront": "tcp://127.0.0.1:41205\0x"}, NUL_ADDRESS.format("TradeFront", 21)),
    ({"MarketFront": "\0"}, NUL_ADDRESS.format("MarketFront", 0)),
    ({"LogPath": "eng\0ine.log"}, NUL_PATH.format("LogPath", 3)),
    ({"CachePath": "contracts\0.cache"}, NUL_PATH.format("CachePath", 9)),
    ({"FlowPath": "flow\0"}, NUL_PATH.format("FlowPath", 4)),
    ({"RecordPath": "\0journals"}, NUL_PATH.format("RecordPath", 0)),
    ({"LogLevel": "info"}, "Config.LogLevel must be DBG, INF, WRN, ERR or OFF, not 'info'"),
    ({"LogLevel": "WRN\0"}, NUL_TEXT.format("LogLevel", 3)),
    ({"MaxOrderCount": 1_000_001}, "MaxOrderCount must not be above 1000000: 1000001 (the memory "
                                   "of every order is reserved at start-up)"),
    ({"MaxOrderCount": 2**31 - 1}, "MaxOrderCount must not be above 1000000: 2147483647 (the "
                                   "memory of every order is reserved at start-up)"),
]

FULL = "/dev/full"


def lines_of(out):
    """The script's "name json" lines as a dict."""
    return {name: json.loads(value) for name, value in
            (line.split(" ", 1) for line in out.splitlines() if " " in line)}


def texts(log, level):
    """The texts of an engine log's lines at `level`."""
    return re.findall(rf"^[\d:.]+, {level}\[ *\d+\], (.*)$", log, re.M)


@pytest.mark.skipif(not os.path.exists(FULL), reason="no /dev/full")
def test_config_refusals_then_a_log_that_cannot_be_written(run):
    done = run(f"""
        import json, os
        from scenario import *
        setup_world()
        refused = []
        for fields, _ in {CONFIG_REFUSALS!r}:
            for start in (ov.InitEngine, ov.MakeCache):
                try:
                    start(config(**{{"CachePath": "contracts.cache", **fields}}))
                    refused.append("started")
                except RuntimeError as e:
                    refused.append(str(e))
        print("refused", json.dumps(refused))
        # Refused before anything started: no log file, nothing sent.
        print("untouched", json.dumps([os.path.exists("engine.log"), len(sim.Requests())]))

        # Every field at its limit goes out whole; the log cannot be written.
        ov.InitEngine(config(Password="p" * 40, AppID="a" * 32, AuthCode="c" * 16,
                             LogPath="{FULL}"))
        body = lambda kind: [r.Body for r in sim.Requests() if r.Kind == kind][0]
        auth, login = body(sim.RequestKind.Authenticate), body(sim.RequestKind.UserLogin)
        print("whole", json.dumps([auth.AppID, auth.AuthCode, login.Password]))
        # The same session, now logging to a file that works.
        ov.InitEngine(config(Password="p" * 40, AppID="a" * 32, AuthCode="c" * 16))
        ov.logi("forged\\n00:00:00.000000, ERR[     1], fake \\x1b[31mred\\x1b[0m\\r\\x7f end")
    """)
    got = lines_of(done.out)
    assert got["refused"] == [text for _, text in CONFIG_REFUSALS for _ in range(2)]
    assert got["untouched"] == [False, 0]
    assert got["whole"] == ["a" * 32, "c" * 16, "p" * 40]

    # The first failed write is told at once; the loss in the log once writing works again.
    told = [line for line in done.err.splitlines() if line.startswith("Orvalis log:")]
    assert told == [f"Orvalis log: cannot write to {FULL}: No space left on device; log lines "
                    "are lost until writing works again"], done.err
    lost = [t for t in texts(done.log, "WRN") if t.startswith("Log output")]
    assert len(lost) == 1 and re.fullmatch(
        rf"Log output {FULL}: [1-9]\d* lines lost, writing failed: No space left on device",
        lost[0]), lost
    # One call, one line: the strategy's text cannot forge an engine line or steer a terminal.
    assert texts(done.log, "INF").count(
        r"forged\n00:00:00.000000, ERR[     1], fake \x1b[31mred\x1b[0m\r\x7f end") == 1
    assert texts(done.log, "ERR") == []
    assert "\x1b" not in done.log
    # However many starts, one end banner (the first begin banner went to /dev/full).
    assert done.log.count("========================= begin") == 1
    assert done.log.count("========================= end") == 1


def test_orders_and_cancels_no_front_would_take_are_never_sent(run):
    done = run("""
        import json
        from scenario import *
        setup_world()
        ov.InitEngine(config(MaxCancelsPerContract=2))
        rb = ov.Contract("rb2909")

        def show(name, value):
            print(name, json.dumps(value), flush=True)

        def cancels():
            return ov.GetRiskCounters(rb).Cancels

        class Careless(ov.Strategy):
            def __init__(self):
                super().__init__()
                self.copy = None
                watchdog(self)

            def OnStart(self):
                m = market("rb2909")
                sim.ClearRequests()
                orders = [ov.NewOrder(rb, 0, m.BidPrice1),
                          ov.NewOrder(rb, -2**31, m.BidPrice1),
                          ov.NewOrder(ov.Contract(), 1, m.BidPrice1),
                          ov.NewOrder("xx9999", -1, m.BidPrice1, ov.OrderType.FAK,
                                      ov.TradeFlag.Open)]
                show("inserts", [self.Insert(o) for o in orders])
                show("made_up_cancel", self.Cancel(ov.Order()))
                show("sent", len(sim.Requests()))
                self.order = self.Insert(ov.NewOrder(rb, 1, m.AskPrice1))  # fills at once
                when(self, lambda: self.order.Status == ov.OrderStatus.Filled and
                     self.copy is not None, self.careless, what="the fill")

            def OnOrder(self, o):
                self.copy = o

            def careless(self):
                # Cancels of a filled order: each goes out, and the front refuses each. The
                # third is over the day's two until the refusals come back and give them back.
                show("first", [self.order.Ref, self.Cancel(self.order), self.Cancel(self.copy),
                               self.Cancel(self.order), cancels()])
                when(self, lambda: cancels() == 0, self.again, what="the refusals")

            def again(self):
                show("again", [self.Cancel(self.order), self.Cancel(self.order)])
                when(self, lambda: cancels() == 0, self.done, what="the refusals")

            def done(self):
                show("cancels_sent", sum(r.Kind == sim.RequestKind.OrderAction
                                         for r in sim.Requests()))
                stop()

        ov.Run(Careless())
    """)
    got = lines_of(done.out)
    assert got["inserts"] == [None] * 4
    assert got["made_up_cancel"] is False
    assert got["sent"] == 0
    assert got["first"] == [1, True, True, False, 2]  # the refused inserts used no reference
    assert got["again"] == [True, True]
    assert got["cancels_sent"] == 4
    warned = texts(done.log, "WRN")
    assert warned[0] == "Contract xx9999 not found: the null contract NULL stands for it"
    assert re.fullmatch(r"Insert refused, rb2909, Size:\+0, Price:\d+, Type:GFD, Flag:Auto: "
                        r"Size 0", warned[1]), warned
    assert re.fullmatch(r"Insert refused, rb2909, Size:-2147483648, Price:\d+, Type:GFD, "
                        r"Flag:Auto: Size out of range", warned[2]), warned
    assert re.fullmatch(r"Insert refused, NULL, Size:\+1, Price:\d+, Type:GFD, Flag:Auto: "
                        r"the null contract", warned[3]), warned
    assert re.fullmatch(r"Insert refused, NULL, Size:-1, Price:\d+, Type:FAK, Flag:Open: "
                        r"the null contract", warned[4]), warned
    assert warned[5:] == [
        "Cancel refused, NULL, Ref:0: not an order this engine sent",
        "MaxCancelsPerContract 2: 2 cancels of rb2909 today",
        "Cancel refused, rb2909, Ref:1: MaxCancelsPerContract 2, 2 cancels of rb2909 today",
    ]
