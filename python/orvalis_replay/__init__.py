"""Quote journals after the fact: Parquet files, and the report of a replay.

Works on what the engine recorded (Config.RecordPath) and what the simulated front replayed
(_ctpsim.StartReplay). numpy is required; pyarrow (ToParquet) and matplotlib (PlotReport) are
optional and asked for only by the function that needs them. `python -m orvalis_replay`
gives the same from the command line.
"""
from .journal import ToParquet
from .report import (BuildReport, ContractReport, DescribeFillModel, Fill, FormatReport,
                     PlotReport)

__all__ = ["ToParquet", "BuildReport", "ContractReport", "DescribeFillModel", "Fill",
           "FormatReport", "PlotReport"]
