"""python -m orvalis_replay: the journal tools from the command line.

    python -m orvalis_replay parquet JOURNAL OUT.parquet
    python -m orvalis_replay sweep package.module:Class --param up=1,2,3 --param down=1,2 \
        --journals FOLDER [--days 20260303,20260304] [--out sweep.parquet] \
        [--cluster tcp://host:8786] [--search grid|random|optuna] [--trials N]
    python -m orvalis_replay import SOURCE... OUT_FOLDER [--format auto|ctp|vnpy]
                                   [--holiday yyyyMMdd]...
"""
from __future__ import annotations

import argparse
import sys

from .importer import ImportTicks
from .journal import ToParquet
from .sweep import FIGURES, Sweep


def _value(text: str):
    """A parameter value as written: an int, a float, true/false, else the text."""
    for kind in (int, float):
        try:
            return kind(text)
        except ValueError:
            pass
    return {"true": True, "false": False}.get(text.lower(), text)


def _param(text: str):
    name, sep, values = text.partition("=")
    if not sep or not name or not values:
        raise argparse.ArgumentTypeError(f"{text!r}: expected name=value,value,...")
    return name, [_value(v) for v in values.split(",")]


def _sweep(args) -> int:
    import logging

    _log_beside_the_bar(logging.getLogger("orvalis_replay.sweep"))
    try:
        table = Sweep(args.strategy, dict(args.param), args.journals,
                      days=args.days.split(",") if args.days else None, out=args.out,
                      cluster=args.cluster, search=args.search, trials=args.trials,
                      objective=args.objective, seed=args.seed, workers=args.workers)
    except KeyboardInterrupt:
        print(f"stopped; finished trials kept in {args.out}: run the same command to resume",
              file=sys.stderr)
        return 130
    ok = table.column("error").null_count
    print(f"{table.num_rows} trials ({table.num_rows - ok} failed) written to {args.out}; "
          f"report {args.out.rsplit('.', 1)[0]}.html")
    return 0


def _log_beside_the_bar(logger) -> None:
    """One line per finished trial on standard error, above the progress bar."""
    import logging

    class Beside(logging.Handler):
        def emit(self, record):
            try:
                from tqdm import tqdm

                tqdm.write(self.format(record), file=sys.stderr)
            except ImportError:
                print(self.format(record), file=sys.stderr)

    handler = Beside()
    handler.setFormatter(logging.Formatter("%(asctime)s %(levelname)s %(message)s"))
    logger.addHandler(handler)
    logger.setLevel(logging.INFO)


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(prog="python -m orvalis_replay",
                                     description="Quote journals after the fact.")
    commands = parser.add_subparsers(dest="command", required=True)
    parquet = commands.add_parser("parquet", help="write a journal's snapshots to a Parquet file")
    parquet.add_argument("journal")
    parquet.add_argument("out")
    sweep = commands.add_parser("sweep", help="run a strategy over days and parameter sets")
    sweep.add_argument("strategy", help="package.module:Class")
    sweep.add_argument("--param", type=_param, action="append", default=[], required=True,
                       help="name=value,value,... (repeat for each parameter)")
    sweep.add_argument("--journals", required=True, help="folder of quote journals")
    sweep.add_argument("--days", help="yyyyMMdd,... (default: every day found)")
    sweep.add_argument("--out", default="sweep.parquet")
    sweep.add_argument("--cluster", help="a Dask scheduler's address, tcp://host:8786")
    sweep.add_argument("--search", choices=("grid", "random", "optuna"), default="grid")
    sweep.add_argument("--trials", type=int, help="parameter sets to draw (random, optuna)")
    sweep.add_argument("--objective", choices=FIGURES, default="profit")
    sweep.add_argument("--seed", type=int, default=0)
    sweep.add_argument("--workers", type=int, help="local processes (default: every core)")
    ticks = commands.add_parser("import", help="turn tick files (CSV, Parquet) into journals, "
                                "one per trading day")
    ticks.add_argument("source", nargs="+", help="tick files, or folders of them")
    ticks.add_argument("out", help="folder of the journals")
    ticks.add_argument("--format", choices=("auto", "ctp", "vnpy"), default="auto")
    ticks.add_argument("--holiday", action="append", default=[], metavar="yyyyMMdd",
                       help="a day off besides weekends (repeat for more)")
    args = parser.parse_args(argv)
    if args.command == "sweep":
        return _sweep(args)
    if args.command == "import":
        try:
            journals = ImportTicks(args.source, args.out, args.format, args.holiday)
        except (ValueError, OSError) as e:
            print(e, file=sys.stderr)
            return 1
        for path in journals:
            print(path)
        c = journals.counts
        print(f"{c['written']} of {c['rows']} rows written to {len(journals)} journals; dropped "
              f"{c['off_session']} off-session, {c['auction']} auction, {c['stale']} stale; "
              f"{c['action_day_fixed']} exchange dates fixed")
    if args.command == "parquet":
        rows = ToParquet(args.journal, args.out)
        print(f"{rows} snapshots written to {args.out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
