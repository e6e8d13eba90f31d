"""python -m orvalis_replay: the journal tools from the command line.

    python -m orvalis_replay parquet JOURNAL OUT.parquet
"""
from __future__ import annotations

import argparse
import sys

from .journal import ToParquet


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(prog="python -m orvalis_replay",
                                     description="Quote journals after the fact.")
    commands = parser.add_subparsers(dest="command", required=True)
    parquet = commands.add_parser("parquet", help="write a journal's snapshots to a Parquet file")
    parquet.add_argument("journal")
    parquet.add_argument("out")
    args = parser.parse_args(argv)
    if args.command == "parquet":
        rows = ToParquet(args.journal, args.out)
        print(f"{rows} snapshots written to {args.out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
