"""Quote journals after the fact: Parquet files, the report of a replay, and journals made
from the tick files a trader already has (ImportTicks).

Works on what the engine recorded (Config.RecordPath) and what the simulated front replayed
(_ctpsim.StartReplay), and parameter sweeps over many days (Sweep). numpy is required;
pyarrow (ToParquet, Sweep), matplotlib (PlotReport, SweepReport), dask.distributed (Sweep on a
cluster), optuna and tqdm are optional and asked for only by the function that needs them.
`python -m orvalis_replay` gives the same from the command line.
"""
from .importer import ImportTicks
from .journal import ToParquet
from .report import (BuildReport, ContractReport, DescribeFillModel, Fill, FormatReport,
                     PlotReport)
from .sweep import Sweep
from .sweep_report import SweepReport

__all__ = ["ImportTicks", "ToParquet", "BuildReport", "ContractReport", "DescribeFillModel",
           "Fill", "FormatReport", "PlotReport", "Sweep", "SweepReport"]
