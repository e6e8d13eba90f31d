"""A strategy the sweep tests run, built with its parameters as keyword arguments."""
import json
import os
import time

import _orvalis as ov


class Breakout(ov.Strategy):
    """Buys `lots` at the ask once the last price is `up` above the first quote's, and sells
    them back at the bid once it falls `down` below its high since.

    For the tests: each construction appends its parameters to `tries` (a file), and the set
    with up == `fail_on` raises, up == `die_on` kills its process, up == `gated` waits for
    the file `gate` to exist."""

    def __init__(self, up=1, down=1, lots=1, code="rb2909", tries=None, fail_on=None,
                 die_on=None, gated=None, gate=None):
        super().__init__()
        if tries:
            with open(tries, "a") as f:
                f.write(json.dumps({"up": up, "down": down, "day": ov.TradingDay()}) + "\n")
        if up == fail_on:
            raise ValueError(f"up={up} is refused by this strategy")
        if up == die_on:
            os.kill(os.getpid(), 9)
        deadline = time.monotonic() + 30
        while up == gated and not os.path.exists(gate):
            if time.monotonic() > deadline:
                raise TimeoutError(f"no {gate} within 30 s")
            time.sleep(0.01)
        self.c = ov.Contract(code)
        self.Subscribe(self.c)
        self.up, self.down, self.lots = up, down, lots
        self.first = self.high = None
        self.held = 0

    def OnQuote(self, q):
        if self.first is None:
            self.first = self.high = q.Price
        self.high = max(self.high, q.Price)
        if self.held == 0 and q.Price >= self.first + self.up:
            if self.Insert(ov.NewOrder(self.c, self.lots, q.AskPrice1)) is not None:
                self.held = self.lots
        elif self.held > 0 and q.Price <= self.high - self.down:
            if self.Insert(ov.NewOrder(self.c, -self.held, q.BidPrice1)) is not None:
                self.held = 0
                self.first = self.high = q.Price
