"""python -m orvalis_replay: the journal tools from the command line.

    python -m orvalis_replay parquet JOURNAL OUT.parquet
    python -m orvalis_replay import SOURCE... OUT_FOLDER [--format auto|ctp|vnpy]
                                   [--holiday yyyyMMdd]...
"""
from __future__ import annotations

import argparse
import sys

from .importer import ImportTicks
from .journal import ToParquet


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(prog="python -m orvalis_replay",
                                     description="Quote journals after the fact.")
    commands = parser.add_subparsers(dest="command", required=True)
    parquet = commands.add_parser("parquet", help="write a journal's snapshots to a Parquet file")
    parquet.add_argument("journal")
    parquet.add_argument("out")
    ticks = commands.add_parser("import", help="turn tick files (CSV, Parquet) into journals, "
                                "one per trading day")
    ticks.add_argument("source", nargs="+", help="tick files, or folders of them")
    ticks.add_argument("out", help="folder of the journals")
    ticks.add_argument("--format", choices=("auto", "ctp", "vnpy"), default="auto")
    ticks.add_argument("--holiday", action="append", default=[], metavar="yyyyMMdd",
                       help="a day off besides weekends (repeat for more)")
    args = parser.parse_args(argv)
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
