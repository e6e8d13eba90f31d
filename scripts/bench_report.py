"""The benchmark runner's summary: one table of every figure beside its same-run reference
and goal, written also as JSON and as a picture of the tick-to-trade latency distributions.

Inputs, all from one run of scripts/bench.sh, in one folder:
  <name>_bench.json          Google Benchmark's JSON output of each C++ benchmark binary.
                             Every benchmark becomes a figure (its time per iteration, or its
                             rate when it counts items), and so does every counter measured
                             in nanoseconds or per second; new benchmarks appear by
                             themselves.
  <script>.json              a Python benchmark's {"figures": [...]} (each figure with its
                             name, value, unit and, where it has one, its reference and the
                             reference's value) and optional "distributions".
  tick_to_trade_samples.json quantiles of the C++ tick-to-trade and ping-pong distributions.

A C++ benchmark's reference is named in REFERENCES; otherwise it is the benchmark of the
same binary with "Reference" in its name whose name shares the longest start with its own
(once "Reference_" is taken out), if there is one. Goals are in GOALS, by figure.

    python scripts/bench_report.py FOLDER [--json PATH] [--svg PATH]
"""
import argparse
import json
import math
import pathlib
import re
import sys
from xml.sax.saxutils import escape

# Figure -> reference figure, for what the naming rule does not find. "*" stands for every
# benchmark of that binary but the reference itself; a counter's reference may be another
# counter of the same benchmark ("name:counter").
REFERENCES = {
    "contract_table_bench": {
        "BM_LookupMemoised_SmallMemo": "BM_Reference_UnorderedMapHit",
        "BM_LookupMemoised_FullMemo": "BM_Reference_UnorderedMapHit",
        "BM_LookupUnknown": "BM_Reference_UnorderedMapMiss",
    },
    "log_bench": {"*": "BM_ClockGettimeRealtime"},
    "ctp_market_bench": {"BM_CaptureSnapshot_SessionFilterOn": "BM_CaptureSnapshot"},
    "ctpsim_bench": {"*": "DirectVirtualCall"},
    "risk_bench": {
        "BM_AllowInsert_ChecksOn": "BM_AllowInsert_ChecksOff",
        "BM_AllowInsert_Cold:on_ns": "BM_AllowInsert_Cold:off_ns",
    },
    "replay_bench": {
        "BM_RecordingTickToTrade:t2t_recording_median_ns":
            "BM_RecordingTickToTrade:t2t_not_recording_median_ns",
        "BM_ReplayThroughput:snapshots_per_s": "BM_ReplayThroughput:no_model_snapshots_per_s",
    },
    "tick_to_trade_bench": {
        # The engine beside a plain CTP program on the same front (what no engine can beat),
        # and what it adds to that program counted in ping-pong hand-overs.
        "BM_TickToTrade:t2t_median_ns": "BM_TickToTrade:direct_median_ns",
        "BM_TickToTrade:t2t_p99_ns": "BM_TickToTrade:direct_p99_ns",
        "BM_TickToTrade:t2t_median_above_direct_ns": "BM_TickToTrade:pingpong_median_ns",
        "BM_TickToTrade:t2t_p99_above_direct_ns": "BM_TickToTrade:pingpong_median_ns",
        "BM_TickToTrade:direct_median_ns": "BM_TickToTrade:pingpong_median_ns",
        "BM_TickToTrade:direct_p99_ns": "BM_TickToTrade:pingpong_median_ns",
        "BM_TickToTrade:to_on_quote_median_ns": "BM_TickToTrade:pingpong_median_ns",
        "BM_TickToTrade:on_quote_to_order_median_ns": "BM_TickToTrade:pingpong_median_ns",
        "BM_TickToTrade:pingpong_p99_ns": "BM_TickToTrade:pingpong_median_ns",
        "BM_TickToTrade:t2t_checks_on_median_ns": "BM_TickToTrade:t2t_checks_off_median_ns",
        "BM_PingPongFloor:pingpong_p99_ns": "BM_PingPongFloor:pingpong_median_ns",
    },
}

# Figure ("source/name") -> (what is compared: "ratio" to the reference or the "value",
# the comparison, the bound).
GOALS = {
    "tick_to_trade_bench/BM_TickToTrade:t2t_median_above_direct_ns": ("ratio", "<=", 1.5),
    "tick_to_trade_bench/BM_TickToTrade:t2t_p99_above_direct_ns": ("ratio", "<=", 4),
    "python_tick_to_trade/t2t_median_above_cpp_ns": ("ratio", "<=", 8),
    "python_tick_to_trade/python_noop_quotes_per_cpu_s": ("value", ">=", 3e6),
    "python_tick_to_trade/cpp_noop_quotes_per_cpu_s": ("value", ">=", 10e6),
    "contract_table_bench/BM_LookupMemoised_SmallMemo": ("ratio", "<=", 2),
    "contract_table_bench/BM_LookupMemoised_FullMemo": ("ratio", "<=", 2),
    "log_bench/BM_LogInfoIntAndShortString": ("ratio", "<=", 0.75),
    "ctpsim_bench/BurstToNoOpSpi": ("value", ">=", 2e6),
    "soak/growth_once_warm_bytes": ("value", "<", 1 << 20),
    "tick_to_trade_bench/BM_TickToTrade:t2t_checks_on_median_ns": ("ratio", "<=", 1.05),
    "replay_bench/BM_RecordingTickToTrade:t2t_recording_median_ns": ("ratio", "<", 1.05),
    "replay_bench/BM_ReplayThroughput:snapshots_per_s": ("value", ">=", 4e6),
    "python_replay/python_noop_snapshots_per_cpu_s": ("value", ">=", 1.5e6),
    "python_replay/cpp_noop_snapshots_per_cpu_s": ("value", ">=", 4e6),
    "python_replay/python_quoter_snapshots_per_cpu_s": ("value", ">=", 0.5e6),
    "python_sweep/trial_overhead_ns": ("value", "<=", 0.5e9),
    "python_sweep/pool_trials_per_s": ("ratio", ">=", 1.8),
    "python_sweep/dask_trials_per_s": ("ratio", ">=", 0.9),
    "python_import/import_rows_per_s": ("value", ">=", 1e6),
}

UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


# ---- Reading ---------------------------------------------------------------------------------

def common_start(a, b):
    n = 0
    while n < min(len(a), len(b)) and a[n] == b[n]:
        n += 1
    return n


def named_reference(name, names):
    """The "Reference" benchmark whose name starts most like `name`, or None."""
    if "Reference" in name:
        return None
    candidates = [r for r in names if "Reference" in r]
    if not candidates:
        return None
    return max(candidates, key=lambda r: common_start(name, r.replace("Reference_", "")))


def reference_of(source, name, names):
    table = REFERENCES.get(source, {})
    if name in table:
        return table[name]
    base = name.split(":")[0]
    if "*" in table and base != table["*"] and ":" not in name:
        return table["*"]
    if ":" in name:
        # A counter's reference: the same counter of the benchmark's reference.
        counter = name.split(":", 1)[1]
        ref = reference_of(source, base, names)
        return f"{ref}:{counter}" if ref else None
    return named_reference(name, [n for n in names if ":" not in n])


def clean(name):
    """A benchmark's name without the run settings Google Benchmark appends to it."""
    return re.sub(r"/(iterations|min_time|repeats|threads):[^/]*|/(real|manual)_time$", "",
                  name)


def gbench_figures(source, data):
    """Figures of one Google Benchmark JSON output: a time (or rate) per benchmark, and its
    counters measured in ns or per second."""
    figures = {}
    for b in data.get("benchmarks", []):
        if b.get("run_type", "iteration") != "iteration" or b.get("error_occurred"):
            continue
        name = clean(b["name"])
        if "items_per_second" in b:
            figures[name] = (b["items_per_second"], "/s")
        else:
            # Real time where the benchmark asked for it (its name says so), else CPU time.
            wall = b["name"].endswith("/real_time") or b["name"].endswith("/manual_time")
            time = b["real_time"] if wall else b["cpu_time"]
            figures[name] = (time * UNIT_NS[b.get("time_unit", "ns")], "ns")
        for counter, value in b.items():
            if not isinstance(value, (int, float)) or isinstance(value, bool):
                continue
            if counter.endswith("_ns"):
                figures[f"{name}:{counter}"] = (value, "ns")
            elif counter.endswith("_per_s") or counter.endswith("_per_order"):
                figures[f"{name}:{counter}"] = (value, "/s" if counter.endswith("_per_s") else "B")
    rows = []
    for name, (value, unit) in figures.items():
        ref = reference_of(source, name, list(figures))
        ref_value = figures[ref][0] if ref in figures else None
        rows.append({"source": source, "name": name, "value": value, "unit": unit,
                     "reference": ref if ref_value is not None else None,
                     "reference_value": ref_value})
    return rows


def judge(row):
    """Adds the ratio to the reference, the goal and its verdict (None without a goal, or
    when what it compares is missing)."""
    value, ref = row["value"], row.get("reference_value")
    row["ratio"] = value / ref if ref not in (None, 0) and value is not None else None
    goal = GOALS.get(f"{row['source']}/{row['name']}")
    row["goal"] = None
    row["passed"] = None
    if goal:
        what, op, bound = goal
        row["goal"] = f"{'x ref' if what == 'ratio' else 'value'} {op} {bound:g}"
        measured = row["ratio"] if what == "ratio" else value
        if measured is not None:
            row["passed"] = {"<=": measured <= bound, "<": measured < bound,
                             ">=": measured >= bound, ">": measured > bound}[op]
    return row


def collect(folder):
    """Every figure of the run, judged, and the latency distributions."""
    folder = pathlib.Path(folder)
    rows, distributions = [], {}
    for path in sorted(folder.glob("*.json")):
        data = json.loads(path.read_text())
        if path.name == "tick_to_trade_samples.json":
            distributions.update(data)
        elif "benchmarks" in data:
            rows += gbench_figures(path.stem, data)
        else:
            rows += [{"reference": None, "reference_value": None, **f}
                     for f in data.get("figures", [])]
            distributions.update(data.get("distributions", {}))
    return [judge(r) for r in rows], distributions


# ---- Writing ---------------------------------------------------------------------------------

def shown(value, unit):
    if value is None:
        return "-"
    if unit == "/s":
        return f"{value / 1e6:.3g} M/s"
    if unit == "B":
        return f"{value / 1024:.4g} KiB"
    if unit == "ns" and abs(value) >= 1e6:
        return f"{value / 1e6:.4g} ms"
    return f"{value:.4g} {unit}"


def table(rows):
    lines = [f"{'figure':<66} {'value':>12}  {'reference':<44} {'ref value':>12} "
             f"{'ratio':>7}  {'goal':<18} result"]
    for r in rows:
        verdict = {True: "PASS", False: "FAIL", None: ""}[r["passed"]]
        ratio = f"{r['ratio']:.3f}" if r["ratio"] is not None else "-"
        lines.append(f"{r['source'] + '/' + r['name']:<66} {shown(r['value'], r['unit']):>12}  "
                     f"{(r['reference'] or '-'):<44} "
                     f"{shown(r['reference_value'], r['unit']):>12} {ratio:>7}  "
                     f"{(r['goal'] or ''):<18} {verdict}")
    return "\n".join(lines)


def svg(distributions, floor_ns, width=720, height=400):
    """Cumulative distributions of the tick-to-trade latencies (log time axis), with the
    ping-pong floor marked, as an SVG text; our own few lines, no plotting library."""
    curves = [(label, distributions.get(key), colour) for label, key, colour in [
        ("C++ tick-to-trade", "t2t_quantiles_ns", "#1f77b4"),
        ("Python tick-to-trade", "python_t2t_quantiles_ns", "#d62728"),
        ("ping-pong hand-over", "pingpong_quantiles_ns", "#7f7f7f")] if distributions.get(key)]
    left, right, top, bottom = 60, 20, 30, 50
    values = [v for _, q, _ in curves for v in q if v > 0] + ([floor_ns] if floor_ns else [])
    lo = 10 ** math.floor(math.log10(min(values))) if values else 10
    hi = 10 ** math.ceil(math.log10(max(values))) if values else 1e5
    if hi <= lo:
        hi = lo * 10

    def x(ns):
        ns = min(max(ns, lo), hi)
        return left + (math.log10(ns) - math.log10(lo)) / (math.log10(hi) - math.log10(lo)) * (
            width - left - right)

    def y(fraction):
        return top + (1 - fraction) * (height - top - bottom)

    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
           f'font-family="sans-serif" font-size="12">',
           f'<rect width="{width}" height="{height}" fill="white"/>',
           f'<text x="{left}" y="18">Tick-to-trade latency, cumulative share of quotes</text>']
    decade = lo
    while decade <= hi:
        out.append(f'<line x1="{x(decade):.1f}" y1="{y(0):.1f}" x2="{x(decade):.1f}" '
                   f'y2="{y(1):.1f}" stroke="#ddd"/>')
        out.append(f'<text x="{x(decade):.1f}" y="{y(0) + 16:.1f}" text-anchor="middle">'
                   f'{escape(shown(decade, "ns"))}</text>')
        decade *= 10
    for share in (0, 0.5, 0.99, 1):
        out.append(f'<line x1="{left}" y1="{y(share):.1f}" x2="{width - right}" '
                   f'y2="{y(share):.1f}" stroke="#eee"/>')
        out.append(f'<text x="{left - 6}" y="{y(share) + 4:.1f}" text-anchor="end">'
                   f'{share:g}</text>')
    for i, (label, q, colour) in enumerate(curves):
        points = " ".join(f"{x(v):.1f},{y(k / (len(q) - 1)):.1f}" for k, v in enumerate(q))
        out.append(f'<polyline fill="none" stroke="{colour}" stroke-width="2" '
                   f'points="{points}"/>')
        out.append(f'<text x="{width - right - 180}" y="{y(0.35) + 16 * i:.1f}" '
                   f'fill="{colour}">{escape(label)}</text>')
    if floor_ns:
        out.append(f'<line x1="{x(floor_ns):.1f}" y1="{y(0):.1f}" x2="{x(floor_ns):.1f}" '
                   f'y2="{y(1):.1f}" stroke="black" stroke-dasharray="4 3"/>')
        out.append(f'<text x="{x(floor_ns) + 4:.1f}" y="{y(1) + 12:.1f}">floor '
                   f'{escape(shown(floor_ns, "ns"))}</text>')
    out.append(f'<text x="{(left + width - right) / 2:.0f}" y="{height - 10}" '
               f'text-anchor="middle">latency (log scale)</text>')
    out.append("</svg>")
    return "\n".join(out) + "\n"


def floor_of(rows):
    """The ping-pong floor of the run: the C++ tick-to-trade benchmark's, else the
    standalone one's."""
    for name in ("BM_TickToTrade:pingpong_median_ns", "BM_PingPongFloor:pingpong_median_ns"):
        for r in rows:
            if r["source"] == "tick_to_trade_bench" and r["name"] == name:
                return r["value"]
    return None


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("folder")
    parser.add_argument("--json")
    parser.add_argument("--svg")
    args = parser.parse_args(argv)
    rows, distributions = collect(args.folder)
    print(table(rows))
    failed = sum(r["passed"] is False for r in rows)
    print(f"{sum(r['passed'] is True for r in rows)} goals met, {failed} not met")
    if args.json:
        pathlib.Path(args.json).write_text(json.dumps({"figures": rows}, indent=1))
    if args.svg:
        pathlib.Path(args.svg).write_text(svg(distributions, floor_of(rows)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
