"""Soak run: ten million quotes and a hundred thousand orders through a Python strategy
against the simulated front, watching the process's memory.

The strategy subscribes fifty contracts. Quotes come in bursts of two snapshots per
contract, the next burst only once the main loop has taken the last one, so every quote
can reach OnQuote (a contract keeps two quote buffers). Every hundredth quote sends a FAK
order across the book, which the simulated exchange fills. The simulator forgets its own
order book every 10,000 orders and records no requests, so that what grows is the engine's
and the binding's, not the simulator's.

Figures: resident and peak memory once warm (after a tenth of the run) and at the end (the
goal is growth under 1 MiB), and the run's throughput beside a plain Python call of the
same OnQuote measured in the same process.

    python bench/soak.py [--quotes N] [--orders N]
"""
import argparse
import os
import resource
import signal
import tempfile
import time

import _ctpsim as sim
import _orvalis as ov

CONTRACTS = 50
RESET_EVERY = 10_000  # orders between two simulator resets


def resident():
    """Resident set size now, in bytes."""
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def peak():
    """Peak resident set size so far, in bytes."""
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024


def quiet_simulator():
    """No quotes but ours, no request record, and lots enough at the best prices that every
    order crossing the book fills (bursts do not renew them)."""
    sim.SetAutoQuotes(False)
    sim.SetRequestCapacity(0)
    sim.SetShownSize(100_000_000)


class Soak(ov.Strategy):
    def __init__(self, codes, quotes, orders):
        super().__init__()
        self.codes = codes
        for code in codes:
            self.Subscribe(ov.Contract(code))
        self.total_quotes = quotes
        self.total_orders = orders
        self.order_every = max(1, quotes // max(1, orders))
        self.fed = 0
        self.delivered = 0
        self.sent = 0
        self.fills = 0
        self.armed = False
        self.warm = None
        self.start = None

    def OnStart(self):
        # Each contract's first snapshot only fills GetQuote: one round of those first.
        sim.PushQuoteBurst(self.codes, len(self.codes))
        self.DelayTask(0, self.feed)

    def feed(self):
        if sim.WaitQuoteBursts(0):
            # Delivered to the engine; one more loop turn and the main loop has taken it.
            if self.armed:
                self.armed = False
                if self.start is None:
                    self.start = time.perf_counter()
                if self.warm is None and self.fed >= self.total_quotes // 10:
                    self.warm = (resident(), peak(), self.fed, self.sent)
                if self.fed >= self.total_quotes:
                    self.elapsed = time.perf_counter() - self.start
                    self.DelayTask(200, lambda: signal.raise_signal(signal.SIGINT))  # ends Run
                    return
                n = min(2 * len(self.codes), self.total_quotes - self.fed)
                sim.PushQuoteBurst(self.codes, n)
                self.fed += n
            else:
                self.armed = True
        self.DelayTask(0, self.feed)

    def OnQuote(self, q):
        self.delivered += 1
        if self.start is not None and self.delivered % self.order_every == 0 and \
                self.sent < self.total_orders:
            buy = self.sent % 2 == 0
            price = q.UpperLimitPrice if buy else q.LowerLimitPrice
            if self.Insert(ov.NewOrder(q.Instrument, 1 if buy else -1, price, ov.OrderType.FAK,
                                       ov.TradeFlag.Open)) is not None:
                self.sent += 1
                if self.sent % RESET_EVERY == 0:
                    sim.Reset()
                    quiet_simulator()

    def OnTrade(self, t, o):
        self.fills += 1


def reference_calls(strategy, quote, calls=1_000_000):
    """Plain Python calls of the same OnQuote per second (the order branch not taken)."""
    start_marker = strategy.start
    strategy.start = None
    began = time.perf_counter()
    for _ in range(calls):
        strategy.OnQuote(quote)
    rate = calls / (time.perf_counter() - began)
    strategy.start = start_marker
    return rate


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quotes", type=int, default=10_000_000)
    parser.add_argument("--orders", type=int, default=100_000)
    args = parser.parse_args()

    folder = tempfile.mkdtemp(prefix="orvalis-soak-")
    quiet_simulator()
    codes = [r.InstrumentID for r in sim.GetInstruments()][:CONTRACTS]
    ov.InitEngine(ov.Config(UserID=sim.kDefaultUserID, BrokerID=sim.kDefaultBrokerID,
                            Password="soak", TradeFront="tcp://127.0.0.1:41401",
                            MarketFront="tcp://127.0.0.1:41402",
                            LogPath=os.path.join(folder, "engine.log"),
                            MaxOrderCount=args.orders + 10))
    s = Soak(codes, args.quotes, args.orders)
    ov.Run(s)
    end = (resident(), peak())
    delivered = s.delivered
    rate = delivered / s.elapsed
    reference = reference_calls(s, ov.GetQuote(ov.Contract(codes[0])))

    mib = 1 << 20
    warm_rss, warm_peak, warm_quotes, warm_orders = s.warm
    print(f"soak: {s.fed:,} quotes fed, {delivered:,} reached OnQuote; {s.sent:,} orders, "
          f"{s.fills:,} fills; {s.elapsed:.1f} s")
    print(f"throughput: {rate:,.0f} quotes/s through OnQuote (orders included) = "
          f"{rate / reference:.3f} x a plain Python call of the same OnQuote "
          f"({reference:,.0f} calls/s)")
    print(f"resident once warm ({warm_quotes:,} quotes, {warm_orders:,} orders): "
          f"{warm_rss / mib:.2f} MiB; at the end: {end[0] / mib:.2f} MiB; "
          f"growth {(end[0] - warm_rss) / mib:+.2f} MiB (goal under 1 MiB)")
    print(f"peak resident once warm: {warm_peak / mib:.2f} MiB; at the end: "
          f"{end[1] / mib:.2f} MiB; growth {(end[1] - warm_peak) / mib:+.2f} MiB")


if __name__ == "__main__":
    main()
