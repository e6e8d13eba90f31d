"""Soak run: ten million quotes and a hundred thousand orders through a Python strategy
against the simulated front, watching the process's memory.

The strategy subscribes fifty contracts. Quotes come in bursts of two snapshots per
contract, the next burst once every quote of the last one has reached OnQuote (a contract
keeps two quote buffers, so none is overwritten unseen). Each burst is delivered whole
before the main loop drains it, and the time spent preparing and delivering bursts is the
simulator's: what remains of the run is the engine's, the binding's and the strategy's
(idle turns of the loop waiting for the simulator are not counted as theirs). Orders go out
from OnQuote, FAK across the book, and the simulated exchange fills them. The simulator
records no requests and forgets its order book every 10,000 orders, and like a front it keeps
only each session's largest order reference, so that what grows is the engine's and the
binding's. The goal figure is the resident growth once warm; beside it, its parts: live heap
memory (the allocator's bytes in use), resident memory outside the allocator's main heap
(the engine's up-front reservations, thread stacks, Python's arenas), and main-heap pages
beyond its live bytes (the allocator's slack).

Phases, with a memory reading at the end of each (freed memory handed back to the system
first, so that the resident figure is live memory): warm-up (quotes with orders, up to the
second simulator reset at 20,000 orders), quotes alone (two fifths of the quotes), quotes
with the rest of the orders. Figures: resident and peak memory growth once warm (goal:
under 1 MiB), and the run's throughput beside a plain Python call of the same OnQuote
measured in the same process.

    python bench/soak.py [--quotes N] [--orders N] [--json PATH]
"""
import argparse
import ctypes
import json
import os
import pathlib
import resource
import signal
import subprocess
import tempfile
import time

import _ctpsim as sim
import _orvalis as ov

CONTRACTS = 50
RESET_EVERY = 10_000  # orders between two simulator resets
ROOT = pathlib.Path(__file__).resolve().parent.parent
LIBC = ctypes.CDLL(None)


def resident():
    """Resident set size now, in bytes."""
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


class MallInfo2(ctypes.Structure):
    _fields_ = [(name, ctypes.c_size_t) for name in
                "arena ordblks smblks hblks hblkhd usmblks fsmblks uordblks fordblks keepcost"
                .split()]


LIBC.mallinfo2.restype = MallInfo2


def live_heap():
    """Bytes the allocator has handed out and not had back: chunks in use and mapped ones."""
    info = LIBC.mallinfo2()
    return info.uordblks + info.hblkhd


def main_heap_resident():
    """Resident bytes of the allocator's main heap (the [heap] mapping)."""
    total = 0
    in_heap = False
    with open("/proc/self/smaps") as f:
        for line in f:
            if line[0] in "0123456789abcdef" and "-" in line.split(" ", 1)[0]:
                in_heap = line.rstrip().endswith("[heap]")
            elif in_heap and line.startswith("Rss:"):
                total += int(line.split()[1]) * 1024
    return total


def peak():
    """Peak resident set size so far, in bytes."""
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024


def quiet_simulator():
    """No quotes but ours, no request record, and lots enough at the best prices that every
    order crossing the book fills (bursts do not renew them)."""
    sim.SetAutoQuotes(False)
    sim.SetRequestCapacity(0)
    sim.SetShownSize(100_000_000)
    sim.SetFunds("", "", 1e15)  # margin for every position the soak builds


class Soak(ov.Strategy):
    """Feeds the quotes, sends the orders, and takes the memory readings.

    Phases: warm-up (the first tenth of the quotes, with their share of the orders), quotes
    alone (up to half of the quotes), then quotes and the rest of the orders. Resident and
    peak memory are read at the end of each phase."""

    def __init__(self, codes, quotes, orders):
        super().__init__()
        self.codes = codes
        for code in codes:
            self.Subscribe(ov.Contract(code))
        self.total_quotes = quotes
        self.total_orders = orders
        # Warm-up: until the second simulator reset (orders on), then quotes alone for two
        # fifths of the quotes, then quotes and the remaining orders.
        self.warm_orders = min(orders, 2 * RESET_EVERY)
        self.quiet_quotes = 2 * quotes // 5
        self.quiet_from = None  # quotes fed when the warm-up ended
        self.order_every = max(1, (quotes - self.quiet_quotes) // max(1, orders))
        self.fed = 0          # snapshots queued to the engine, all announced
        self.expected = 0     # OnQuote calls once the current burst is through
        self.delivered = 0
        self.sent = 0
        self.fills = 0
        self.turns = 0        # loop turns since the last burst
        self.lost = 0
        self.readings = []    # (label, resident, peak, quotes, orders, live heap, main heap)
        self.start = None
        self.in_simulator = 0.0  # seconds spent preparing and delivering bursts
        self.in_preparation = 0.0  # of which preparing them

    def OnStart(self):
        self.DelayTask(0, self.first_round)

    def first_round(self):
        # Each contract's first snapshot only fills GetQuote: one round of those, repeated
        # until the market-data session has subscribed and takes it.
        if sim.PushQuoteBurst(self.codes, len(self.codes)) == len(self.codes):
            self.DelayTask(0, self.after_first_round)
        else:
            self.DelayTask(1, self.first_round)

    def after_first_round(self):
        if not sim.WaitQuoteBursts(0):
            self.DelayTask(0, self.after_first_round)
            return
        self.start = time.perf_counter()
        self.feed()

    def reading(self, label):
        # Freed blocks back to the system first, so that resident memory is live memory.
        LIBC.malloc_trim(0)
        self.readings.append((label, resident(), peak(), self.fed, self.sent, live_heap(),
                              main_heap_resident()))

    def feed(self):
        self.turns += 1
        through = self.delivered >= self.expected
        if not through and self.turns > 100_000 and sim.WaitQuoteBursts(0):
            self.lost += self.expected - self.delivered  # never seen so far
            self.expected = self.delivered
            through = True
        if through:
            if len(self.readings) == 1 and self.fed >= self.quiet_from + self.quiet_quotes:
                self.reading("quotes alone")
            if self.fed >= self.total_quotes:
                self.elapsed = time.perf_counter() - self.start
                self.reading("end")
                signal.raise_signal(signal.SIGINT)  # ends Run
                return
            # Two snapshots per contract: each lands in a quote buffer of its own, so none
            # is overwritten before the main loop takes it.
            n = min(2 * len(self.codes), self.total_quotes - self.fed)
            began = time.perf_counter()
            queued = sim.PushQuoteBurst(self.codes, n)
            self.in_preparation += time.perf_counter() - began
            # Delivered whole before the loop drains it: the loop never idles waiting for
            # the simulator's thread, and the simulator's share is all timed here. Asked
            # in a spin: a blocking wait would add this thread's wake-up to the figure.
            while not sim.WaitQuoteBursts(0):
                if time.perf_counter() - began > 10:
                    raise RuntimeError("the simulator did not deliver a burst within 10 s")
            self.in_simulator += time.perf_counter() - began
            self.fed += queued
            self.expected += queued
            self.turns = 0
        self.DelayTask(0, self.feed)

    def orders_now(self):
        # Off between the warm reading and the quotes-alone reading.
        return self.start is not None and self.sent < self.total_orders and \
            len(self.readings) != 1

    def OnQuote(self, q):
        self.delivered += 1
        if self.delivered % self.order_every == 0 and self.orders_now():
            buy = self.sent % 2 == 0
            price = q.UpperLimitPrice if buy else q.LowerLimitPrice
            if self.Insert(ov.NewOrder(q.Instrument, 1 if buy else -1, price, ov.OrderType.FAK,
                                       ov.TradeFlag.Open)) is not None:
                self.sent += 1
                if self.sent % RESET_EVERY == 0:
                    sim.Reset()
                    quiet_simulator()
                if self.sent == self.warm_orders:
                    self.quiet_from = self.fed
                    self.reading("warm")

    def OnTrade(self, t, o):
        self.fills += 1


def reference_calls(strategy, quote, calls=1_000_000):
    """Plain Python calls of the same OnQuote per second (no order sent)."""
    saved = strategy.start
    strategy.start = None
    began = time.perf_counter()
    for _ in range(calls):
        strategy.OnQuote(quote)
    rate = calls / (time.perf_counter() - began)
    strategy.start = saved
    return rate


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quotes", type=int, default=10_000_000)
    parser.add_argument("--orders", type=int, default=100_000)
    parser.add_argument("--json", help="write the figures here for the benchmark runner")
    args = parser.parse_args()

    folder = tempfile.mkdtemp(prefix="orvalis-soak-")
    quiet_simulator()
    codes = [r.InstrumentID for r in sim.GetInstruments()][:CONTRACTS]
    ov.InitEngine(ov.Config(UserID=sim.kDefaultUserID, BrokerID=sim.kDefaultBrokerID,
                            Password="soak", TradeFront="tcp://127.0.0.1:41401",
                            MarketFront="tcp://127.0.0.1:41402",
                            LogPath=os.path.join(folder, "engine.log"),
                            MaxOrderCount=args.orders + 10,
                            # Buys at the upper limit and sells at the lower one alternate,
                            # each sent before the last one's fill is known.
                            PreventSelfTrade=False))
    s = Soak(codes, args.quotes, args.orders)
    ov.Run(s)
    delivered = s.delivered
    rate = delivered / s.elapsed
    reference = reference_calls(s, ov.GetQuote(ov.Contract(codes[0])))

    mib = 1 << 20
    engine_s = s.elapsed - s.in_simulator
    print(f"soak: {s.fed:,} quotes fed, {delivered:,} reached OnQuote ({s.lost:,} lost); "
          f"{s.sent:,} orders, {s.fills:,} fills; {s.elapsed:.1f} s, of which the simulator's "
          f"burst preparation {s.in_preparation:.1f} s and delivery "
          f"{s.in_simulator - s.in_preparation:.1f} s")
    print(f"throughput: {rate:,.0f} quotes/s and {s.sent / s.elapsed:,.0f} orders/s through "
          f"the strategy = {rate / reference:.3f} x a plain Python call of the same OnQuote "
          f"({reference:,.0f} calls/s)")
    outside = engine_s / delivered
    print(f"per quote outside the simulator: {outside * 1e6:.2f} us (engine, binding, strategy "
          f"and its orders) = {outside * reference:.1f} x a plain Python call of OnQuote")
    for (label, rss, top, quotes, orders, *_), (_, rss0, top0, quotes0, orders0, *_) in zip(
            s.readings[1:], s.readings):
        print(f"{label}: {quotes - quotes0:,} quotes and {orders - orders0:,} orders after the "
              f"previous reading: resident {rss0 / mib:.2f} -> {rss / mib:.2f} MiB "
              f"({(rss - rss0) / mib:+.2f}), peak {top0 / mib:.2f} -> {top / mib:.2f} MiB "
              f"({(top - top0) / mib:+.2f})")
    label, rss0, top0, quotes0, orders0, live0, heap0 = s.readings[0]
    _, rss, top, quotes, orders, live, heap = s.readings[-1]
    growth = rss - rss0
    live_growth = live - live0
    outside_heap = (rss - heap) - (rss0 - heap0)
    slack = (heap - heap0) - live_growth
    print(f"growth once warm ({quotes0:,} quotes, {orders0:,} orders) to the end: resident "
          f"{growth / mib:+.2f} MiB, peak {(top - top0) / mib:+.2f} MiB; live heap "
          f"{live_growth / mib:+.2f} MiB, resident outside the main heap "
          f"{outside_heap / mib:+.2f} MiB, main heap pages beyond its live bytes "
          f"{slack / mib:+.2f} MiB (goal: resident growth under 1 MiB)")
    if args.json:
        figures = [
            {"name": "quotes_per_s", "value": rate, "unit": "/s",
             "reference": "python_calls_per_s", "reference_value": reference},
            {"name": "per_quote_ns", "value": outside * 1e9, "unit": "ns",
             "reference": "python_call_ns", "reference_value": 1e9 / reference},
            {"name": "growth_once_warm_bytes", "value": growth, "unit": "B"},
        ]
        for f in figures:
            f["source"] = "soak"
        pathlib.Path(args.json).write_text(json.dumps({"figures": figures}))

if __name__ == "__main__":
    main()
