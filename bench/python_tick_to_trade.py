"""Tick-to-trade and quote throughput of a Python strategy, against the simulated front.

Figures, each from its own process (the engine starts once per process), each beside a
reference measured in the same run:

  tick-to-trade   a Python OnQuote that builds a NewOrder and calls Insert. Measured with the
                  simulator's stamps: from the snapshot being handed to the engine's
                  OnRtnDepthMarketData to the order request entering ReqOrderInsert.
                  One snapshot at a time, each pushed by the main loop itself (a delay task
                  on its next pass after the previous order), so a sample never waits behind
                  another and order i answers snapshot i. The snapshot is stamped on the
                  market-data thread while the main thread is still returning from that
                  push, so the figure errs on the slow side. As in the C++ benchmark,
                  the main loop's thread gets the first processor to itself and every
                  other thread shares the rest. Reference: the C++ strategy of the C++
                  benchmark (BM_TickToTrade, run between the two Python runs); goal: the
                  median at most 8 bare Python calls (below) above the C++ median. The
                  ping-pong floor between two processors (BM_PingPongFloor before and
                  after, BM_TickToTrade's own between) is shown beside it.
  breakdown       the same path with three more clock reads in Python (time.monotonic_ns is
                  the same CLOCK_MONOTONIC as the stamps): stamp -> OnQuote entered ->
                  NewOrder built -> ReqOrderInsert entered. The clock reads add ~0.1 us.
  quotes/s        the main loop's own cost per quote, apart from the simulator's feed: a
                  delay task fills the ring with a burst of snapshots and waits until the
                  simulator has delivered all of it (the loop is not draining meanwhile), and
                  the next loop turn drains the whole burst before a second delay task ends
                  the round. Rounds without a burst measure the fixed cost of a round, which
                  is taken off. Quotes handed to OnQuote per second of the main loop's CPU
                  time, for a Python OnQuote that only counts (goal: at least 3 M/s) and for
                  a plain Strategy whose OnQuote is the engine's own C++ no-op (the
                  reference; goal: at least 10 M/s).
  own costs       single-thread timings of the Python pieces of the path, no engine running,
                  and the bare call: a Python no-op method called from C (CPython's map
                  over a repeated argument), what any callback into Python pays at least.

Usage: python bench/python_tick_to_trade.py [--samples N] [--rounds N] [--codes N]
                                            [--floor-bench PATH] [--json PATH]
--json writes the figures (and the latency quantiles) for the benchmark runner's table.
"""
import argparse
import collections
import itertools
import json
import os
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


def pin_threads():
    """The main loop's thread alone on the first processor, every other thread of the
    process (the vendor callback threads, the log poller) on the others, as the C++
    benchmark and a deployment do: otherwise the market-data thread may wait for the
    busy-polling main thread's processor. False when it cannot be done."""
    import threading

    others = set(range(1, os.cpu_count() or 1))
    if not others:
        return False
    main = threading.get_native_id()
    try:
        for tid in map(int, os.listdir("/proc/self/task")):
            os.sched_setaffinity(tid, {0} if tid == main else others)
    except OSError:
        return False
    return True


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
            self.pinned = False

        def OnStart(self):
            sim.EnableStamps(total + 10)
            self.DelayTask(0, self.first)

        def first(self):
            # The first snapshot that reaches the session only fills GetQuote.
            if sim.PushQuote(sim.QuoteUpdate(code, Step=True)) == 0:
                self.DelayTask(1, self.first)
            else:
                self.pinned = pin_threads()  # every thread exists by now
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
                      "marks": s.marks, "warmup": warmup, "pinned": s.pinned}))


def phase_throughput(rounds, burst, python, codes_count, log_path):
    import _ctpsim as sim
    import _orvalis as ov

    # Every snapshot of a burst reaches OnQuote: a burst stays below the ring's 1,024
    # entries. Few contracts keep their slots in cache; many show the cost of cache misses.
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
    wall, cpu = time.monotonic_ns, time.thread_time_ns
    warmup = max(1, rounds // 10)
    totals = {True: [0, 0, 0], False: [0, 0, 0]}  # burst or not: rounds, wall ns, CPU ns
    state = {"round": 0, "quotes": 0}

    def start():
        if sim.PushQuote(sim.QuoteUpdate(codes[-1], Step=True)) == 0:
            s.DelayTask(5, start)
            return
        # Every contract's first snapshot only fills GetQuote: send those first.
        sim.PushQuoteBurst(codes, len(codes))
        sim.WaitQuoteBursts(10_000)
        s.DelayTask(0, fill)

    def fill():
        n = state["round"]
        if n == warmup:
            state["counted_from"] = s.n if python else 0
        if n >= warmup + 2 * rounds:
            stop()
            return
        with_burst = n % 2 == 0  # bursts and empty rounds alternate
        if with_burst:
            queued = sim.PushQuoteBurst(codes, burst)
            if not sim.WaitQuoteBursts(10_000):
                raise RuntimeError("the simulator did not deliver a burst within 10 s")
            if n >= warmup:
                state["quotes"] += queued
        s.DelayTask(0, drained)  # runs in the loop's next turn, after its quote drain
        state["with_burst"] = with_burst
        state["t0"] = wall()
        state["c0"] = cpu()

    def drained():
        c1, t1 = cpu(), wall()
        if state["round"] >= warmup:
            total = totals[state["with_burst"]]
            total[0] += 1
            total[1] += t1 - state["t0"]
            total[2] += c1 - state["c0"]
        state["round"] += 1
        fill()

    s.DelayTask(0, start)
    ov.Run(s)
    handled = (s.n - state["counted_from"]) if python else None
    print(json.dumps({"quotes": state["quotes"], "handled": handled,
                      "burst": totals[True], "empty": totals[False]}))


def dispatch_costs(rounds=200_000):
    """Per-call costs on one thread, no engine running: what Python adds to each quote."""
    import timeit

    import _orvalis as ov

    q, c = ov.Quote(), ov.Contract()
    env = {"ov": ov, "q": q, "c": c, "plain": ov.Strategy()}

    def cost(stmt):
        return min(timeit.repeat(stmt, globals=env, number=rounds, repeat=7)) / rounds * 1e9

    base = cost("ov.Strategy.OnQuote(plain, q)")  # Python -> C++ no-op: the calling frame

    class NoOp:
        def OnQuote(self, q):
            pass

    # C calling a bound Python method with one argument, as the trampoline does: map's loop
    # is C, and the deque of length 0 drops each result without keeping it.
    env.update(deque=collections.deque, repeat=itertools.repeat, noop=NoOp().OnQuote,
               rounds=rounds)
    bare = min(timeit.repeat("deque(map(noop, repeat(q, rounds)), maxlen=0)", globals=env,
                             number=1, repeat=7)) / rounds * 1e9
    return {
        "call": base,
        "bare_call": bare,
        "new_order": cost("ov.NewOrder(c, 1, 3100.0)"),
        "instrument": cost("q.Instrument"),
        "price": cost("q.BidPrice1"),
    }


# ---- Driver -----------------------------------------------------------------------------------

ROOT = pathlib.Path(__file__).resolve().parent.parent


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
    result = {"ns": [o - q for q, o in pairs][warmup:], "conflated": conflated,
              "pinned": raw["pinned"]}
    if breakdown:
        marks = raw["marks"]
        result["delivery_ns"] = [e - q for (q, _), (e, _) in zip(pairs, marks)][warmup:]
        result["build_ns"] = [b - e for e, b in marks][warmup:]
        result["insert_ns"] = [o - b for (_, o), (_, b) in zip(pairs, marks)][warmup:]
    return result


def cpp_tick_to_trade(binary):
    """The C++ strategy's median tick-to-trade and the ping-pong floor of the same run, from
    the C++ benchmark's BM_TickToTrade (its distributions are not written: the runner keeps
    those of its own run)."""
    env = {k: v for k, v in os.environ.items() if k != "ORVALIS_BENCH_OUT"}
    with tempfile.TemporaryDirectory() as tmp:
        out = pathlib.Path(tmp) / "t2t.json"  # its stdout carries its own summary lines too
        subprocess.run([str(binary), "--benchmark_filter=^BM_TickToTrade/",
                        f"--benchmark_out={out}", "--benchmark_out_format=json"],
                       capture_output=True, text=True, timeout=600, check=True, env=env)
        runs = [b for b in json.loads(out.read_text())["benchmarks"] if "t2t_median_ns" in b]
    return runs[0]["t2t_median_ns"], runs[0]["pingpong_median_ns"]


def floor_ns(binary):
    """The median one-way ping-pong hand-over, from the C++ benchmark's BM_PingPongFloor."""
    done = subprocess.run([str(binary), "--benchmark_filter=BM_PingPongFloor",
                           "--benchmark_format=json"], capture_output=True, text=True,
                          timeout=600, check=True)
    runs = [b for b in json.loads(done.stdout)["benchmarks"] if "pingpong_median_ns" in b]
    return runs[0]["pingpong_median_ns"]


def per_quote(result, handled):
    """Main-loop CPU and wall nanoseconds per quote, the fixed cost of a round taken off."""
    rounds, wall, cpu = result["burst"]
    empty_rounds, empty_wall, empty_cpu = result["empty"]
    fixed_wall = empty_wall / max(1, empty_rounds)
    fixed_cpu = empty_cpu / max(1, empty_rounds)
    return ((cpu - rounds * fixed_cpu) / handled, (wall - rounds * fixed_wall) / handled)


def quantiles(values, steps=1000):
    ordered = sorted(values)
    return [ordered[k * (len(ordered) - 1) // steps] for k in range(steps + 1)] if ordered else []


def verdict(ratio, goal):
    return "PASS" if ratio <= goal else "FAIL"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--samples", type=int, default=5000)
    parser.add_argument("--rounds", type=int, default=2000, help="bursts in the throughput run")
    parser.add_argument("--burst", type=int, default=1000, help="snapshots per burst (< 1024)")
    parser.add_argument("--codes", type=int, default=CODES)
    parser.add_argument("--floor-bench", default=str(ROOT / "build/bench/bench/tick_to_trade_bench"),
                        help="the C++ tick-to-trade benchmark binary (BM_PingPongFloor, and "
                        "BM_TickToTrade for the C++ strategy)")
    parser.add_argument("--json", help="write the figures here for the benchmark runner")
    parser.add_argument("--phase", nargs="+", help=argparse.SUPPRESS)
    args = parser.parse_args()

    if args.phase:
        name, *rest = args.phase
        if name == "latency":
            phase_latency(int(rest[0]), rest[1] == "1", rest[2])
        else:
            phase_throughput(int(rest[0]), int(rest[1]), rest[2] == "1", int(rest[3]), rest[4])
        return

    figures = []

    def figure(name, value, unit, reference=None, reference_value=None):
        figures.append({"source": "python_tick_to_trade", "name": name, "value": value,
                        "unit": unit, "reference": reference, "reference_value": reference_value})

    # The floor before, between and after the two latency runs; their median is shown
    # beside them (a shared machine moves threads between processors of unequal distance).
    # Between them runs the C++ strategy, the reference.
    have_cpp = pathlib.Path(args.floor_bench).exists()
    floors = []
    runs = []
    cpp_median = None
    for step in range(3):
        if have_cpp and step == 1:
            cpp_median, floor = cpp_tick_to_trade(args.floor_bench)
            floors.append(floor)
        elif have_cpp:
            floors.append(floor_ns(args.floor_bench))
        if step < 2:
            runs.append(latency(args.samples, breakdown=step == 1))
    t2t, detail = runs
    floor = statistics.median(floors) if floors else None
    ns = t2t["ns"]
    median, p99 = statistics.median(ns), percentile(ns, 99)
    costs = dispatch_costs()
    bare = costs["bare_call"]
    print(f"tick-to-trade, Python OnQuote -> NewOrder -> Insert ({len(ns)} samples)")
    print(f"  median {us(median):7.2f} us   p99 {us(p99):7.2f} us")
    if cpp_median is not None:
        above = (median - cpp_median) / bare
        print(f"  C++ strategy (BM_TickToTrade, between the Python runs): median "
              f"{us(cpp_median):7.2f} us; Python above it: {above:5.1f} bare Python calls of "
              f"{bare:.0f} ns (goal <= 8: {verdict(above, 8)})")
        print(f"  floor: ping-pong hand-over median {', '.join(f'{f:.0f}' for f in floors)} ns "
              f"(before, between and after the runs); their median {floor:.0f} ns")
    else:
        print(f"  (no C++ reference: {args.floor_bench} missing, so no goal compared)")
    figure("t2t_median_ns", median, "ns", "cpp_t2t_median_ns", cpp_median)
    figure("t2t_p99_ns", p99, "ns", "pingpong_median_ns", floor)
    figure("cpp_t2t_median_ns", cpp_median, "ns", "pingpong_median_ns", floor)
    figure("t2t_median_above_cpp_ns", median - cpp_median if cpp_median is not None else None,
           "ns", "bare_python_call_ns", bare)
    figure("bare_python_call_ns", bare, "ns")
    for run in (t2t, detail):
        if not run["pinned"]:
            print("  note: the threads could not be pinned to processors of their own")
        if run["conflated"]:
            print(f"  note: the engine skipped {run['conflated']} snapshots; that run is paired "
                  f"by time")
    print("  breakdown (median), with three Python clock reads added:")
    for key, what in [("delivery_ns", "snapshot handed to the engine -> Python OnQuote runs"),
                      ("build_ns", "NewOrder built in Python"),
                      ("insert_ns", "Insert called -> ReqOrderInsert entered"),
                      ("ns", "total")]:
        value = statistics.median(detail[key])
        print(f"    {us(value):7.2f} us  {what}")
        if key != "ns":
            figure(f"t2t_{key}_median", value, "ns", "pingpong_median_ns", floor)

    rates = {}
    print(f"main-loop cost per quote, {args.rounds} bursts of {args.burst} snapshots over "
          f"{args.codes} contracts, the simulator's feed excluded")
    for label, python in [("Python OnQuote (counting)", True),
                          ("plain Strategy, C++ no-op (reference)", False)]:
        r, dropped = run_phase("throughput", args.rounds, args.burst, int(python), args.codes)
        handled = r["handled"] if python else r["quotes"] - dropped
        cpu_ns, wall_ns = per_quote(r, handled)
        fixed_us = r["empty"][2] / max(1, r["empty"][0]) / 1e3
        rates[python] = 1e9 / cpu_ns
        goal = 3e6 if python else 10e6
        print(f"  {label:40s} {rates[python] / 1e6:6.2f} M per main-loop CPU second "
              f"({1e9 / wall_ns / 1e6:.2f} M per wall second); {handled} of {r['quotes']} "
              f"handled, {dropped} dropped; {fixed_us:.1f} us CPU per round taken off (goal >= "
              f"{goal / 1e6:.0f} M: {'PASS' if rates[python] >= goal else 'FAIL'})")
    figure("python_noop_quotes_per_cpu_s", rates[True], "/s", "cpp_noop_quotes_per_cpu_s",
           rates[False])
    figure("cpp_noop_quotes_per_cpu_s", rates[False], "/s")
    print(f"  Python / C++ reference: {rates[True] / rates[False]:.2f}")
    # What Python adds to each quote: the trampoline, the Quote object (refilled or new) and
    # the call of the override, measured in the engine (a static call would never reach the
    # trampoline).
    trampoline = 1e9 / rates[True] - 1e9 / rates[False]

    print("Python's own costs per call, one thread, no engine running:")
    print(f"  {trampoline:6.0f} ns  engine -> Python OnQuote (trampoline, Quote "
          f"object, method call; from the per-quote costs above)")
    print(f"  {costs['instrument']:6.0f} ns  q.Instrument (the contract's shared object)")
    print(f"  {costs['price']:6.0f} ns  q.BidPrice1")
    print(f"  {costs['new_order']:6.0f} ns  ov.NewOrder(c, 1, 3100.0)")
    print(f"  {costs['call']:6.0f} ns  reference: a Python call of a C++ no-op "
          f"(Strategy.OnQuote(plain, q))")
    print(f"  {bare:6.0f} ns  a bare call of a Python no-op method from C")
    figure("trampoline_ns", trampoline, "ns", "python_call_ns", costs["call"])
    for key in ("instrument", "price", "new_order"):
        figure(f"{key}_ns", costs[key], "ns", "python_call_ns", costs["call"])

    if args.json:
        pathlib.Path(args.json).write_text(json.dumps({
            "figures": figures,
            "distributions": {"python_t2t_quantiles_ns": quantiles(ns)},
        }))


if __name__ == "__main__":
    main()
