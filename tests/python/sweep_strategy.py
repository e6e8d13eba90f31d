"""Strategies the sweep tests run: built with their parameters as keyword arguments."""
import _orvalis as ov


class Breakout(ov.Strategy):
    """Buys `lots` at the ask when the last price rises `up` ticks above the first quote's, and
    sells them back at the bid once it falls `down` ticks below its high."""

    def __init__(self, up=1, down=1, lots=1, code="rb2909", fail_on=None):
        super().__init__()
        if fail_on is not None and up == fail_on:
            raise ValueError(f"up={up} is refused by this strategy")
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
