"""Tick-to-trade and quote throughput of a Python strategy, against the simulated front.

Figures, each from its own process (the engine starts once per process):

  tick-to-trade   a Python OnQuote that builds a NewOrder and calls Insert. Measured with the
                  simulator's stamps: from the snapshot being handed to the engine's
                  OnRtnDepthMarketData to the order request entering ReqOrderInsert.
                  One snapshot at a time, each pushed by the main loop itself (a delay task
                  on its next pass after the previous order), so a sample never waits behind
                  another and order i answers snapshot i. The snapshot is stamped on the
                  market-data thread while the main thread is still returning from that
                  push, so the figure errs on the slow side.
  breakdown       the same path with three more clock reads in Python (time.monotonic_ns is
                  the same CLOCK_MONOTONIC as the stamps): stamp -> OnQuote entered ->
                  NewOrder built -> ReqOrderInsert entered. The clock reads add ~0.1 us.
  quotes/s        a burst of snapshots at full speed (PushQuoteBurst, from a helper thread)
                  through a Python OnQuote that only counts, beside the same burst through a
                  plain Strategy whose OnQuote is the engine's own C++ no-op (no Python at all)
                  as the reference. The feed outruns the loop, which then takes each
                  contract's latest snapshot and skips older ones. Handled quotes (OnQuote
                  calls) per wall-clock second, and per second of the main loop's CPU time,
                  which a busy machine's scheduling does not dilute.
  own costs       single-thread timings of the Python pieces of the path, no engine running.

Usage: python bench/python_tick_to_trade.py [--samples N] [--burst N] [--codes N]
                                            [--cpp-bench PATH]
--cpp-bench runs a C++ tick-to-trade benchmark binary afterwards and prints its output
beside these figures.
"""
import argparse
import json
import pathlib
import re
import signal
import statistics
import subprocess
import sys
import tempfile
import time

CODES = 8  # contracts in the throughput burst (--codes)


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def config(ov, sim, log_path, max_orders=1000):
    return ov.Config(UserID=sim.kDefaultUserID, Password="bench", BrokerID=sim.kDefaultBrokerID,
                     AppID="orvalis_bench", AuthCode="bench", TradeFront="tcp://127.0.0.1:41205",
                     MarketFront="tcp://127.0.0.1:41213", LogPath=log_path,
                     MaxOrderCount=max_orders)


def stop():
    signal.raise_signal(signal.SIGINT)


# ---- Phases, each run in a fresh interpreter -------------------------------------------------

def pair(quote_stamps, order_stamps, conflated):
    """(quote stamp, order stamp) of each order.

    Every OnQuote sends one order, and a contract's first snapshot reaches no OnQuote, so
    order i answers snapshot i + 1 unless the engine skipped a snapshot (logged as dropped
    quotes; with one snapshot in flight it should not happen). Only then the pairing falls
    back to the latest snapshot stamped before the order.
    """
    if not conflated:
        return list(zip(quote_stamps[1:], order_stamps))
    pairs, i = [], 0
    for o in order_stamps:
        while i + 1 < len(quote_stamps) and quote_stamps[i + 1] <= o:
            i += 1
        if quote_stamps and quote_stamps[i] <= o:
            pairs.append((quote_stamps[i], o))
    return pairs


def phase_latency(samples, breakdown, log_path):
    import _ctpsim as sim
    import _orvalis as ov

    sim.SetAutoQuotes(False)
    sim.SetAutoMatching(False)  # orders rest: one acceptance report each, no fills
    sim.SetRequestCapacity(0)
    sim.SetFunds("", "", 1e15)  # every resting order's margin stays frozen
    code = next(i.InstrumentID for i in sim.GetInstruments() if i.InstrumentID.startswith("rb"))
    warmup = 500
    total = samples + warmup
    ov.InitEngine(config(ov, sim, log_path, max_orders=total + 10))
    clock = time.monotonic_ns

    class TickToTrade(ov.Strategy):
        def __init__(self):
            super().__init__()
            self.Subscribe(ov.Contract(code))
            self.left = total
            self.marks = []

        def OnStart(self):
            sim.EnableStamps(total + 10)
            self.DelayTask(0, self.first)

        def first(self):
            # The first snapshot that reaches the session only fills GetQuote.
            if sim.PushQuote(sim.QuoteUpdate(code, Step=True)) == 0:
                self.DelayTask(1, self.first)
            else:
                self.DelayTask(1, self.push)

        def push(self):
            sim.PushQuote(sim.QuoteUpdate(code, Step=True))

        if breakdown:
            def OnQuote(self, q):
                entered = clock()
                order = ov.NewOrder(q.Instrument, 1, q.BidPrice1)
                built = clock()
                self.Insert(order)
                self.marks.append((entered, built))
                self.next()
        else:
            def OnQuote(self, q):
                self.Insert(ov.NewOrder(q.Instrument, 1, q.BidPrice1))
                self.next()

        def next(self):
            self.left -= 1
            if self.left > 0:
                self.DelayTask(0, self.push)  # on the loop's next pass, after this order
            else:
                stop()

    s = TickToTrade()
    ov.Run(s)
    print(json.dumps({"quotes": sim.QuoteStamps(), "orders": sim.OrderStamps(),
                      "marks": s.marks, "warmup": warmup}))


def phase_throughput(count, python, codes_count, log_path):
    import threading

    import _ctpsim as sim
    import _orvalis as ov

    # The feed outruns the loop: the engine then hands each contract's latest snapshot to
    # OnQuote and skips the ones overwritten meanwhile (logged as dropped), so the count of
    # OnQuote calls per second is what the loop manages. Few contracts keep their slots in
    # cache; many show the cost of cache misses on the way.
    codes = [f"zz{i:04d}" for i in range(codes_count)]
    sim.SetInstruments([sim.MakeInstrument(sim.InstrumentSpec(c, "SHFE", 1.0, 10))
                        for c in codes])
    sim.SetAutoQuotes(False)
    ov.InitEngine(config(ov, sim, log_path))

    class Counting(ov.Strategy):
        n = 0

        def OnQuote(self, q):
            self.n += 1

    s = Counting() if python else ov.Strategy()
    for code in codes:
        s.Subscribe(ov.Contract(code))
    marks = {}
    go = threading.Event()

    def feed():
        # Off the main thread: the burst runs while the main loop is free to drain it.
        go.wait()
        marks["start"] = time.monotonic_ns()
        sim.PushQuoteBurst(codes, count)

    feeder = threading.Thread(target=feed, daemon=True)
    feeder.start()
    sys.setswitchinterval(0.0005)  # the feeder gets the lock back soon after its burst

    def start():
        if sim.PushQuote(sim.QuoteUpdate(codes[-1], Step=True)) == 0:
            s.DelayTask(5, start)
            return
        # Every contract's first snapshot only fills GetQuote: send those first.
        sim.PushQuoteBurst(codes, len(codes))
        s.DelayTask(1, settle)

    def settle():
        if not sim.WaitQuoteBursts(0):
            s.DelayTask(1, settle)
            return
        sim.EnableStamps(count)
        if python:
            s.n = 0  # the quotes before the burst do not count
        marks["cpu_start"] = time.thread_time_ns()
        go.set()
        time.sleep(0.002)  # hands the interpreter lock to the feeder
        s.DelayTask(1, check)

    def check():
        # The feeder ends once its burst is queued; WaitQuoteBursts(0) then tells whether it
        # was delivered (it only asks: the main loop must keep turning to drain the ring).
        if not feeder.is_alive() and sim.WaitQuoteBursts(0):
            marks["end"] = time.monotonic_ns()
            marks["cpu_end"] = time.thread_time_ns()
            # Dropped quotes are logged at most once a second: stay long enough to see it.
            s.DelayTask(1100, stop)
        else:
            s.DelayTask(1, check)

    s.DelayTask(0, start)
    ov.Run(s)
    feeder.join()
    stamps = sim.QuoteStamps()
    print(json.dumps({"delivered": len(stamps), "handled": s.n if python else None,
                      "delivery_ns": stamps[-1] - stamps[0] if stamps else 0,
                      "elapsed_ns": marks["end"] - stamps[0],
                      "cpu_ns": marks["cpu_end"] - marks["cpu_start"]}))


def dispatch_costs(rounds=200_000):
    """Per-call costs on one thread, no engine running: what Python adds to each quote."""
    import timeit

    import _orvalis as ov

    class Empty(ov.Strategy):
        def OnQuote(self, q):
            pass

    q, c = ov.Quote(), ov.Contract()
    env = {"ov": ov, "q": q, "c": c, "plain": ov.Strategy(), "py": Empty()}

    def cost(stmt):
        return min(timeit.repeat(stmt, globals=env, number=rounds, repeat=7)) / rounds * 1e9

    base = cost("ov.Strategy.OnQuote(plain, q)")  # Python -> C++ no-op: the calling frame
    return {
        "trampoline": cost("ov.Strategy.OnQuote(py, q)") - base,
        "new_order": cost("ov.NewOrder(c, 1, 3100.0)"),
        "instrument": cost("q.Instrument"),
        "price": cost("q.BidPrice1"),
    }


# ---- Driver -----------------------------------------------------------------------------------

def run_phase(*args):
    with tempfile.TemporaryDirectory() as tmp:
        log = pathlib.Path(tmp) / "engine.log"
        done = subprocess.run([sys.executable, __file__, "--phase", *map(str, args), str(log)],
                              capture_output=True, text=True, timeout=600)
        if done.returncode != 0:
            sys.exit(f"phase {args} failed:\n{done.stdout}\n{done.stderr}")
        result = json.loads(done.stdout.strip().splitlines()[-1])
        text = log.read_text() if log.exists() else ""
    dropped = sum(int(n) for n in re.findall(r"QuoteRing overrun, (\d+) quotes dropped", text))
    return result, dropped


def us(ns):
    return ns / 1000.0


def latency(samples, breakdown):
    """The tick-to-trade samples of one run (and its breakdown), after the warm-up."""
    raw, conflated = run_phase("latency", samples, int(breakdown))
    warmup = raw["warmup"]
    pairs = pair(raw["quotes"], raw["orders"], conflated)
    result = {"ns": [o - q for q, o in pairs][warmup:], "conflated": conflated}
    if breakdown:
        marks = raw["marks"]
        result["delivery_ns"] = [e - q for (q, _), (e, _) in zip(pairs, marks)][warmup:]
        result["build_ns"] = [b - e for e, b in marks][warmup:]
        result["insert_ns"] = [o - b for (_, o), (_, b) in zip(pairs, marks)][warmup:]
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--samples", type=int, default=5000)
    parser.add_argument("--burst", type=int, default=2_000_000)
    parser.add_argument("--codes", type=int, default=CODES)
    parser.add_argument("--cpp-bench", help="a C++ tick-to-trade benchmark binary to run too")
    parser.add_argument("--phase", nargs="+", help=argparse.SUPPRESS)
    args = parser.parse_args()

    if args.phase:
        name, *rest = args.phase
        if name == "latency":
            phase_latency(int(rest[0]), rest[1] == "1", rest[2])
        else:
            phase_throughput(int(rest[0]), rest[1] == "1", int(rest[2]), rest[3])
        return

    t2t = latency(args.samples, False)
    detail = latency(args.samples, True)
    ns = t2t["ns"]
    print(f"tick-to-trade, Python OnQuote -> NewOrder -> Insert ({len(ns)} samples)")
    print(f"  median {us(statistics.median(ns)):7.2f} us   p99 {us(percentile(ns, 99)):7.2f} us"
          f"   (goals: median < 2 us, p99 < 10 us)")
    for run in (t2t, detail):
        if run["conflated"]:
            print(f"  note: the engine skipped {run['conflated']} snapshots; that run is paired "
                  f"by time")
    print("  breakdown (median), with three Python clock reads added:")
    for key, what in [("delivery_ns", "snapshot handed to the engine -> Python OnQuote runs"),
                      ("build_ns", "NewOrder built in Python"),
                      ("insert_ns", "Insert called -> ReqOrderInsert entered"),
                      ("ns", "total")]:
        print(f"    {us(statistics.median(detail[key])):7.2f} us  {what}")

    rates = {}
    print(f"quotes per second, burst of {args.burst} snapshots over {args.codes} contracts")
    for label, python in [("Python OnQuote (counting)", True),
                          ("plain Strategy, C++ no-op (reference)", False)]:
        r, dropped = run_phase("throughput", args.burst, int(python), args.codes)
        handled = r["handled"] if python else r["delivered"] - dropped
        rates[python] = handled / (r["elapsed_ns"] / 1e9)
        per_cpu = handled / (r["cpu_ns"] / 1e9)
        fed = r["delivered"] / (r["delivery_ns"] / 1e9) if r["delivery_ns"] else 0
        print(f"  {label:40s} {rates[python] / 1e6:6.2f} M/s handled "
              f"({per_cpu / 1e6:.2f} M per main-loop CPU second); {handled} of "
              f"{r['delivered']} delivered, {dropped} dropped; simulator fed {fed / 1e6:.2f} M/s")
    print(f"  Python / reference: {rates[True] / rates[False]:.2f}   "
          f"(goal: at least 2 M/s in Python)")

    costs = dispatch_costs()
    print("Python's own costs per call, one thread, no engine running:")
    print(f"  {costs['trampoline']:6.0f} ns  engine -> Python OnQuote (trampoline, Quote copy "
          f"object, method call)")
    print(f"  {costs['instrument']:6.0f} ns  q.Instrument (a Contract referring into the quote)")
    print(f"  {costs['price']:6.0f} ns  q.BidPrice1")
    print(f"  {costs['new_order']:6.0f} ns  ov.NewOrder(c, 1, 3100.0)")

    if args.cpp_bench:
        print("C++ tick-to-trade benchmark:")
        sys.stdout.flush()
        subprocess.run([args.cpp_bench], check=False)


if __name__ == "__main__":
    main()
