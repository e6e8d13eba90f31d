"""The report of a sweep, as a trader reads it: the best parameter sets, a heat map of the
objective over two parameters, the equity curves of the best few and their profit per day.

One PNG (matplotlib) and one self-contained HTML page that shows it, with the table of the
best sets as text. Reads the sweep's Parquet table and its side file (the equity curves).
"""
from __future__ import annotations

import base64
import html
import io
import json
import os

import numpy as np

from .sweep import FIGURES

BEST = 20  # sets in the HTML table
CURVES = 3  # sets whose equity and days are drawn


def _sets(rows: list, names: list, objective: str) -> list:
    """Per parameter set its figures over its days, best first; sets with a failed trial
    come last, unranked."""
    by_set: dict = {}
    for r in rows:
        by_set.setdefault(tuple(r[n] for n in names), []).append(r)
    out = []
    for values, trials in by_set.items():
        ok = [t for t in trials if t["error"] is None]
        ratios = [t["fill_ratio"] for t in ok if t["fill_ratio"] is not None]
        out.append({
            "params": dict(zip(names, values)),
            "days": len(trials),
            "failed": len(trials) - len(ok),
            "profit": sum(t["profit"] for t in ok),
            "fills": sum(t["fills"] for t in ok),
            "fill_ratio": sum(ratios) / len(ratios) if ratios else None,
            "max_drawdown": max((t["max_drawdown"] for t in ok), default=0.0),
            "by_day": {t["day"]: t for t in trials},
        })
    sign = 1 if objective == "max_drawdown" else -1

    def rank(s):
        value = s[objective]
        return (s["failed"] > 0, value is None, sign * (value if value is not None else 0))

    return sorted(out, key=rank)


def _curves(side_file: str) -> dict:
    """Equity curve of each finished trial, by (parameter set JSON, day)."""
    curves = {}
    if os.path.exists(side_file):
        with open(side_file, encoding="utf-8") as f:
            for line in f:
                try:
                    entry = json.loads(line)
                except ValueError:
                    continue
                if entry.get("equity"):
                    curves[entry["key"]] = entry["equity"]
    return curves


def _figures(s: dict, ratio_digits: int) -> list:
    """A set's profit, fills, fill ratio and drawdown as shown; none for a set with a failed
    day (its sums would leave that day out)."""
    if s["failed"]:
        return ["-"] * 4
    return [f"{s['profit']:.2f}", str(s["fills"]),
            "" if s["fill_ratio"] is None else f"{s['fill_ratio']:.{ratio_digits}f}",
            f"{s['max_drawdown']:.2f}"]


def _label(params: dict) -> str:
    return ", ".join(f"{k}={v}" for k, v in params.items())


def _heat(ax, sets, names, objective, heat):
    ok = [s for s in sets if s["failed"] == 0]
    if len(names) < 2:
        name = names[0]
        xs = [s["params"][name] for s in ok]
        order = np.argsort([str(x) for x in xs], kind="stable")
        ax.bar([str(xs[i]) for i in order], [ok[i][objective] for i in order])
        ax.set_xlabel(name)
        ax.set_ylabel(objective)
        ax.set_title(f"{objective} by {name}")
        return
    x, y = heat or names[:2]
    xs = sorted({s["params"][x] for s in sets}, key=_sortable)
    ys = sorted({s["params"][y] for s in sets}, key=_sortable)
    grid = np.full((len(ys), len(xs)), np.nan)
    better = np.fmin if objective == "max_drawdown" else np.fmax
    for s in ok:  # over the other parameters: the best set at each point
        i, j = ys.index(s["params"][y]), xs.index(s["params"][x])
        grid[i, j] = better(grid[i, j], s[objective])
    image = ax.imshow(grid, origin="lower", aspect="auto", cmap="RdYlGn_r"
                      if objective == "max_drawdown" else "RdYlGn")
    ax.set_xticks(range(len(xs)), [str(v) for v in xs])
    ax.set_yticks(range(len(ys)), [str(v) for v in ys])
    ax.set_xlabel(x)
    ax.set_ylabel(y)
    for i in range(len(ys)):
        for j in range(len(xs)):
            text = "failed" if np.isnan(grid[i, j]) else f"{grid[i, j]:.6g}"
            ax.text(j, i, text, ha="center", va="center", fontsize=8)
    ax.figure.colorbar(image, ax=ax, label=objective)
    ax.set_title(f"{objective} over {x} and {y}" + (" (best of the other parameters)"
                                                   if len(names) > 2 else ""))


def _sortable(v):
    return (0, v, "") if isinstance(v, (int, float)) else (1, 0, str(v))


def SweepReport(out: str, objective: str = "profit", heat: tuple | None = None,
                png: str | None = None, page: str | None = None) -> str:
    """Draws the report of the sweep whose table is the Parquet file `out` into `png` and the
    self-contained HTML page `page` (default: beside `out`, same name, .png and .html);
    returns the page's path. `heat` names the heat map's two parameters (default the first
    two). Needs pyarrow and matplotlib; without them raises ImportError saying so.
    """
    try:
        import pyarrow.parquet as pq
        import matplotlib

        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError as e:
        raise ImportError("SweepReport needs pyarrow and matplotlib: "
                          "pip install 'orvalis[research]'") from e
    if objective not in FIGURES:
        raise ValueError(f"objective {objective!r}: expected one of {', '.join(FIGURES)}")
    stem = os.path.splitext(out)[0]
    png = png or stem + ".png"
    page = page or stem + ".html"
    table = pq.read_table(out)
    names = [c for c in table.column_names if c not in ("day", "error", "attempts") + FIGURES]
    if heat is not None and not set(heat) <= set(names):
        raise ValueError(f"heat {heat!r}: parameters of this sweep are {', '.join(names)}")
    rows = table.to_pylist()
    sets = _sets(rows, names, objective)
    days = sorted({r["day"] for r in rows})
    curves = _curves(out + ".trials.jsonl")
    best = [s for s in sets if s["failed"] == 0][:CURVES]

    fig, axes = plt.subplots(2, 2, figsize=(15, 10))
    table_ax, heat_ax, equity_ax, days_ax = axes.flat
    table_ax.axis("off")
    shown = sets[:10]
    cells = [[_label(s["params"]), *_figures(s, 2), str(s["failed"])] for s in shown]
    if cells:
        t = table_ax.table(cellText=cells, colLabels=["parameters", "profit", "fills",
                                                      "fill ratio", "max drawdown", "failed"],
                           loc="upper center", cellLoc="right", colLoc="right")
        t.auto_set_font_size(False)
        t.set_fontsize(8)
        t.auto_set_column_width(range(6))
    table_ax.set_title(f"best parameter sets by {objective} over {len(days)} "
                       f"day{'s' if len(days) != 1 else ''}")
    _heat(heat_ax, sets, names, objective, heat)

    # Days side by side, each one unit wide whatever its hours: nights and weekends take no
    # room.
    for s in best:
        xs, equity, carried = [], [], 0.0
        for k, day in enumerate(days):
            curve = curves.get(json.dumps([s["params"], day], sort_keys=True))
            if not curve:
                continue
            t = np.asarray(curve[0], dtype=np.float64)
            span = max(t[-1] - t[0], 1.0)
            xs += list(k + 0.95 * (t - t[0]) / span)
            equity += [carried + e for e in curve[1]]
            carried += s["by_day"][day]["profit"]
        if xs:
            equity_ax.plot(xs, equity, lw=1, label=_label(s["params"]))
    equity_ax.set_xticks(np.arange(len(days)) + 0.475, days, rotation=45)
    for k in range(1, len(days)):
        equity_ax.axvline(k, color="grey", lw=0.5)
    equity_ax.axhline(0, color="grey", lw=0.5)
    equity_ax.set_title(f"equity of the best {len(best)} (before fees, days in turn)")
    equity_ax.set_ylabel("profit")
    if best:
        equity_ax.legend(fontsize=8)

    width = 0.8 / max(len(best), 1)
    for k, s in enumerate(best):
        profits = [s["by_day"][d]["profit"] if d in s["by_day"] else 0.0 for d in days]
        days_ax.bar(np.arange(len(days)) + k * width, profits, width, label=_label(s["params"]))
    days_ax.set_xticks(np.arange(len(days)) + width * (len(best) - 1) / 2, days, rotation=45)
    days_ax.axhline(0, color="grey", lw=0.5)
    days_ax.set_title("profit per day")
    days_ax.set_ylabel("profit")
    if best:
        days_ax.legend(fontsize=8)
    fig.tight_layout()
    fig.savefig(png, dpi=100)
    plt.close(fig)

    with open(png, "rb") as f:
        image = base64.b64encode(f.read()).decode("ascii")
    head = ["parameters", "days", "failed", "profit", "fills", "fill ratio", "max drawdown"]
    body = "".join(
        "<tr>" + "".join(f"<td>{html.escape(str(v))}</td>" for v in (
            _label(s["params"]), s["days"], s["failed"], *_figures(s, 3))) + "</tr>"
        for s in sets[:BEST])
    failures = "".join(f"<li>{html.escape(_label({n: r[n] for n in names}))}, day {r['day']}"
                       f" ({r['attempts']} attempts): {html.escape(r['error'])}</li>"
                       for r in rows if r["error"] is not None)
    with open(page, "w", encoding="utf-8") as f:
        f.write(f"""<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Sweep {html.escape(os.path.basename(out))}</title>
<style>body{{font-family:sans-serif;margin:2em}} table{{border-collapse:collapse}}
td,th{{border:1px solid #ccc;padding:2px 8px;text-align:right}} td:first-child{{text-align:left}}
</style></head><body>
<h1>Sweep {html.escape(os.path.basename(out))}</h1>
<p>{len(rows)} trials: {len(sets)} parameter sets over {len(days)} days ({", ".join(days)});
ranked by {objective}{" (lowest first)" if objective == "max_drawdown" else ""}.</p>
<h2>Best parameter sets</h2>
<table><tr>{"".join(f"<th>{h}</th>" for h in head)}</tr>{body}</table>
<h2>Pictures</h2><img alt="sweep report" src="data:image/png;base64,{image}">
{f"<h2>Failed trials</h2><ul>{failures}</ul>" if failures else ""}
</body></html>
""")
    return page
