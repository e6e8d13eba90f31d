"""Quote journals as tables: what the engine recorded (Config.RecordPath) out to Parquet.

pyarrow is optional and asked for only by the function that needs it.
"""
from __future__ import annotations

import numpy as np

import _ctpsim


def ToParquet(journal: str, parquet: str) -> int:
    """Writes the snapshots of `journal` to the Parquet file `parquet`; returns the row count.

    Needs pyarrow (pip install pyarrow); without it raises ImportError saying so.
    """
    try:
        import pyarrow as pa
        import pyarrow.parquet as pq
    except ImportError as e:
        raise ImportError("ToParquet needs pyarrow: pip install pyarrow") from e
    rows = _ctpsim.ReadJournal(journal)
    columns = {}
    for name in rows.dtype.names:
        column = rows[name]
        if column.dtype.kind == "S":
            column = np.char.decode(column, "ascii")
        columns[name] = pa.array(column)
    pq.write_table(pa.table(columns), parquet)
    return len(rows)
