"""Elutra from Python: read chromatography data into NumPy, convert it, integrate it with a method.

    >>> import elutra
    >>> d = elutra.read("examples/agilent_raw/S01.D")
    >>> ms = d["MSD1.MS"]
    >>> ms.xlabels, ms.ylabels, ms.data          # NumPy views of the file's own memory
    >>> ms.to_pandas()                           # with pandas installed
    >>> elutra.hplc_to_csv("examples/agilent_raw")
    >>> result = elutra.integrate("examples/hplc_csv", "method.json")
    >>> result.results                           # the results table

The reader, the conversions and the integration are Elutra's own native code (the extension
module ``elutra._elutra``); they run without holding the GIL, and Ctrl-C stops a conversion or a
batch integration cleanly (what was written stays, and a later run resumes).

Errors: ``FileNotFoundError`` for a path that does not exist, :class:`ParseError` (a
``ValueError``) for a file Elutra cannot understand, ``ValueError`` for an argument out of its
range, ``KeyError`` for a name that is not there, :class:`Cancelled` for a run that stopped.
"""

from __future__ import annotations

import csv
import math
import os
from dataclasses import dataclass, field
from typing import Any, Optional, Union

from ._elutra import (
    Cancelled,
    DataDirectory,
    DataFile,
    ParseError,
    __version__,
    fid_import,
    hplc_to_csv,
    ic_ms_to_csv,
    read,
    read_metadata,
)
from ._elutra import _integrate

__all__ = [
    "Cancelled",
    "DataDirectory",
    "DataFile",
    "IntegrationResult",
    "ParseError",
    "__version__",
    "fid_import",
    "hplc_to_csv",
    "ic_ms_to_csv",
    "integrate",
    "read",
    "read_metadata",
]

PathLike = Union[str, "os.PathLike[str]"]


def _pandas():
    try:
        import pandas
    except ImportError as missing:
        raise ImportError(
            "to_pandas() and DataFrame results need pandas, which is not installed "
            "(Debian: apt-get install python3-pandas; in a virtual environment: pip install pandas)."
        ) from missing
    return pandas


def _data_file_to_pandas(self: DataFile):
    """The data as a pandas DataFrame: retention times (minutes) as the index named
    "RT (min)", one column per label. The values are copied out of the file."""
    pandas = _pandas()
    return pandas.DataFrame(
        self.data.copy(),
        index=pandas.Index(self.xlabels.copy(), name="RT (min)"),
        columns=list(self.ylabels),
    )


DataFile.to_pandas = _data_file_to_pandas


def _cell(text: str) -> Union[str, float]:
    """A results-table cell: a number, NaN for an empty cell, else the text."""
    if text == "":
        return math.nan
    try:
        return float(text)
    except ValueError:
        return text


def _read_results(path: str) -> list[dict[str, Any]]:
    """Rows of a results CSV as dicts; "Sample Name" stays text ("001" is not 1)."""
    if not os.path.exists(path):
        return []
    with open(path, newline="", encoding="utf-8") as table:
        return [
            {name: (value if name == "Sample Name" else _cell(value)) for name, value in row.items()}
            for row in csv.DictReader(table)
        ]


def _results_table(path: str):
    try:
        pandas = _pandas()
    except ImportError:
        return _read_results(path)
    if not os.path.exists(path):
        return pandas.DataFrame()
    return pandas.read_csv(path, dtype={"Sample Name": str}, keep_default_na=False, na_values=[""])


@dataclass
class IntegrationResult:
    """What :func:`integrate` did.

    results: the results table (areas per sample and compound; for FID the peak areas) as a
    pandas DataFrame when pandas is installed, else a list of dicts, NaN for an empty cell.
    complete: every sample of the folder is integrated and none failed.
    samples: the samples this run integrated (HPLC and General), each a dict with sample_name,
    not_found (compounds without a peak) and failure (None, or why its row is empty).
    """

    mode: str
    complete: bool
    results: Any
    results_file: str
    output_folder: str
    figures_folder: str
    samples: list = field(default_factory=list)
    report: Optional[str] = None
    retention_times_file: Optional[str] = None


def integrate(folder: PathLike, method: PathLike, *, report: bool = False, verbose: bool = True) -> IntegrationResult:
    """Integrates every sample of folder with a method file, with no window (as
    ``elutra-cli integrate --method METHOD FOLDER``).

    HPLC and General methods write Output_Elutra (results_peak_area.csv, the records, the
    figures and the audit) inside folder; FID methods write "Elutra output". Samples already in
    the results table are skipped, so a stopped run resumes. report: also write
    Output_Elutra/batch_report.md (HPLC and General). verbose: print the run's console lines.

    Figures are drawn in hidden Qt windows: a QApplication is made on this thread with the
    offscreen platform when the process has none. Ctrl-C stops an HPLC or General run before
    its next compound group, keeping every sample saved; an FID run stops when it returns.
    """
    outcome = _integrate(folder, method, report=report, verbose=verbose)
    return IntegrationResult(
        mode=outcome["mode"],
        complete=outcome["complete"],
        results=_results_table(outcome["results_file"]),
        results_file=outcome["results_file"],
        output_folder=outcome["output_folder"],
        figures_folder=outcome["figures_folder"],
        samples=outcome["samples"],
        report=outcome["report"],
        retention_times_file=outcome.get("retention_times_file"),
    )
