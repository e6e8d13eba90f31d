"""Helpers for engine scenario scripts (run by the `run` fixture in a fresh interpreter).

A scenario sets up the simulated world, starts the engine with config(), and drives the run
from inside the main loop: steps are delay tasks, and `when` polls a condition with a
deadline, so nothing sleeps and a stuck scenario fails with a message instead of hanging.
"""
import signal
import time

import _ctpsim as sim
import _orvalis as ov

TRADE_FRONT = "tcp://127.0.0.1:41205"
MARKET_FRONT = "tcp://127.0.0.1:41213"
PASSWORD = "Pw-7f3c9-never-logged"
AUTH_CODE = "AC-51d2e-nolog16"  # the vendor's field holds 16

# Code, exchange, price tick, multiplier: a small fixed list the tests rely on. Their prices
# come from the simulator: read them with market(code).
INSTRUMENTS = [
    ("rb2909", "SHFE", 1.0, 10),
    ("IF2909", "CFFEX", 0.2, 300),
    ("m2909", "DCE", 1.0, 10),
    ("SR909", "CZCE", 1.0, 10),
]


def setup_world(instruments=INSTRUMENTS, auto_quotes=False):
    """The fixed instrument list, every market at 1000 ticks, quotes only when pushed."""
    sim.SetInstruments([
        sim.MakeInstrument(sim.InstrumentSpec(code, exchange, tick, multiplier))
        for code, exchange, tick, multiplier in instruments
    ])
    sim.SetAutoQuotes(auto_quotes, 20)


def config(**overrides):
    """A Config for the simulated front's default account, logging to engine.log."""
    fields = dict(UserID=sim.kDefaultUserID, Password=PASSWORD, BrokerID=sim.kDefaultBrokerID,
                  AppID="orvalis_test", AuthCode=AUTH_CODE, TradeFront=TRADE_FRONT,
                  MarketFront=MARKET_FRONT, LogPath="engine.log")
    fields.update(overrides)
    return ov.Config(**fields)


def front_text(error_id):
    """The simulated front's ErrorMsg for `error_id` as the engine shows it: GB18030 bytes
    on the wire, UTF-8 in the log and in Order.ErrorText."""
    return sim.ErrorText(error_id).decode("gb18030")


def stop():
    """Ends Run as Ctrl+C does."""
    signal.raise_signal(signal.SIGINT)


def when(strategy, condition, then, timeout=10.0, what="the condition", every_ms=2):
    """Calls then() on the main loop once condition() holds; fails Run after `timeout` s."""
    deadline = time.monotonic() + timeout

    def check():
        if condition():
            then()
        elif time.monotonic() > deadline:
            raise TimeoutError(f"timed out waiting for {what}")
        else:
            strategy.DelayTask(every_ms, check)

    strategy.DelayTask(0, check)


def handled():
    """Waits until every callback the simulated front has queued so far has returned: each
    answer to a request already made has reached the engine."""
    if not sim.WaitCallbacks(10_000):
        raise TimeoutError("the simulated front's callbacks did not return within 10 s")


def watchdog(strategy, seconds=15.0):
    """Fails Run if the scenario has not stopped it within `seconds`."""

    def expired():
        raise TimeoutError(f"the scenario did not finish within {seconds} s")

    strategy.DelayTask(int(seconds * 1000), expired)


def push(code, **fields):
    """Pushes one snapshot of `code`; returns the number of market-data sessions reached."""
    return sim.PushQuote(sim.QuoteUpdate(code, **fields))


def push_until_subscribed(strategy, code, then, **fields):
    """Pushes snapshots of `code` until the market-data session receives them, then then()."""
    when(strategy, lambda: push(code, **fields) > 0, then, what=f"a subscription to {code}")


def market(code):
    """The simulated market of `code`."""
    return sim.GetMarket(code)
