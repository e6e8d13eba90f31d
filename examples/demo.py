"""A small Orvalis strategy: a momentum rule on a few futures.

It subscribes the nearest delivery month of rebar, gold and the CSI 300 index future, buys one
lot when a contract's last price has risen on two quotes in a row and sells it back as soon as
the price falls. At start it also rests a buy order well below the market and
cancels it after a second and a half. Every two seconds it logs its positions; after
RUN_SECONDS it stops by itself (as Ctrl+C does, which also works at any time).

Out of the box it runs against the simulated front that the build ships with: any front
address reaches it. For a real broker, fill in CONFIG with your account and the broker's
fronts, name the contracts in CODES, and build against the vendor's SDK (see the README).
"""
import signal

import _orvalis as ov

CONFIG = ov.Config(
    BrokerID="9999",
    UserID="simuser",
    Password="not-needed-by-the-simulator",
    AppID="orvalis_demo",
    AuthCode="0000000000000000",  # the broker's 16 characters; the simulator takes any
    TradeFront="tcp://127.0.0.1:41205",
    MarketFront="tcp://127.0.0.1:41213",
    LogPath="",  # the engine log on standard output
)
CODES = []  # e.g. ["rb2601", "au2602", "IF2512"]; empty: the nearest months the front lists
PRODUCTS = ["rb", "au", "IF"]
RUN_SECONDS = 8


def nearest_months(products):
    """The first listed code of each product, from the simulated front's instrument list."""
    import _ctpsim

    codes = [i.InstrumentID for i in _ctpsim.GetInstruments()]
    return [next(c for c in codes if c.rstrip("0123456789") == p) for p in products]


class Momentum(ov.Strategy):
    def __init__(self, codes):
        super().__init__()
        self.contracts = [ov.Contract(code) for code in codes]
        for c in self.contracts:
            self.Subscribe(c)
        # Contracts compare equal by index but hash by identity: key the state by index.
        self.last_price = {}
        self.rises = {}
        self.open_order = {}  # index -> the Order record the engine keeps up to date
        self.quotes = 0
        self.resting = None

    def OnStart(self):
        ov.logi(f"demo: trading {', '.join(c.Code() for c in self.contracts)} "
                f"for {RUN_SECONDS} s")
        self.DelayTask(RUN_SECONDS * 1000, lambda: signal.raise_signal(signal.SIGINT))
        self.DelayTask(2000, self.log_positions_every_2s)

    def OnQuote(self, q):
        self.quotes += 1
        c, key = q.Instrument, int(q.Instrument)
        if self.quotes % 5 == 1:
            ov.logi(f"demo: quote {c.Code()} last {q.Price:.10g} bid {q.BidPrice1:.10g} x "
                    f"{q.BidSize1} ask {q.AskPrice1:.10g} x {q.AskSize1} "
                    f"at {q.MarketTime:%H:%M:%S.%f}")
        if self.resting is None:
            self.rest_below(q)

        previous = self.last_price.get(key)
        self.last_price[key] = q.Price
        if previous is None or q.Price == previous:
            return
        # Count consecutive rises (positive) or falls (negative).
        step = 1 if q.Price > previous else -1
        run = self.rises.get(key, 0)
        self.rises[key] = run + step if run * step > 0 else step

        pending = self.open_order.get(key)
        if pending is not None and not pending.Terminated():
            return  # one order per contract at a time
        holding = ov.GetPosition(c).Long
        if self.rises[key] >= 2 and holding == 0:
            self.send(ov.NewOrder(c, 1, q.AskPrice1), "buy")
        elif self.rises[key] < 0 and holding > 0:
            self.send(ov.NewOrder(c, -holding, q.BidPrice1), "sell")

    def send(self, order, why):
        sent = self.Insert(order)
        if sent is None:
            ov.logw(f"demo: {why} {order.Instrument.Code()} refused, see the log above")
            return
        self.open_order[int(order.Instrument)] = sent
        ov.logi(f"demo: {why} {order.Instrument.Code()} {order.Size:+} at {order.Price:.10g} "
                f"(Ref {sent.Ref}, {sent.Flag.name})")

    def rest_below(self, q):
        """A buy five ticks under the bid: it rests until we cancel it."""
        c = q.Instrument
        self.resting = self.Insert(ov.NewOrder(c, 1, q.BidPrice1 - 5 * c.PriceTick()))
        if self.resting is not None:
            ov.logi(f"demo: resting buy {c.Code()} Ref {self.resting.Ref}, cancel in 1.5 s")
            self.DelayTask(1500, self.cancel_resting)

    def cancel_resting(self):
        o = self.resting
        if o.Terminated():
            ov.logi(f"demo: Ref {o.Ref} already {o.Status.name}")
        elif self.Cancel(o):
            ov.logi(f"demo: cancel sent for Ref {o.Ref}")

    def OnOrder(self, o):
        if o.Terminated():
            ov.logi(f"demo: Ref {o.Ref} {o.Instrument.Code()} {o.Status.name}")

    def OnTrade(self, t, o):
        ov.logi(f"demo: fill {t.Instrument.Code()} {t.Size:+} at {t.Price:.10g} "
                f"({t.Flag.name}), Ref {o.Ref} traded {o.TradedSize:+} "
                f"at {o.AveragePrice():.10g} on average")

    def log_positions(self):
        positions = ov.GetPositions()
        if not positions:
            ov.logi("demo: no open position")
        for p in positions:
            ov.logi(f"demo: position {p.Code} long {p.Long} ({p.LongToday} today), "
                    f"short {p.Short} ({p.ShortToday} today)")

    def log_positions_every_2s(self):
        self.log_positions()
        self.DelayTask(2000, self.log_positions_every_2s)


def main():
    print(f"Orvalis demo, Beijing time {ov.Now():%Y-%m-%d %H:%M:%S}, "
          f"trading day {ov.TradingDay()}", flush=True)
    ov.InitEngine(CONFIG)  # login, contracts and positions; the strategy comes after
    strategy = Momentum(CODES or nearest_months(PRODUCTS))
    ov.Run(strategy)  # returns on Ctrl+C or after RUN_SECONDS
    strategy.log_positions()
    ov.logi(f"demo: done after {strategy.quotes} quotes")


if __name__ == "__main__":
    main()
