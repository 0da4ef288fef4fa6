#!/usr/bin/env python3
"""Elutra from Python, notebook style: read a folder, plot a trace, convert, integrate.

Run it from the repository after building (README, section Python):
    build/bin/elutra-cli make-examples build/examples
    PYTHONPATH=build/python /usr/bin/python3 examples/python_quickstart.py build/examples
Each block below works as a notebook cell.
"""

import json
import sys
import tempfile
from pathlib import Path

import numpy as np

import elutra

examples = Path(sys.argv[1] if len(sys.argv) > 1 else "build/examples")

# %% Read one Agilent .D folder: every data file with NumPy arrays over its own memory.
d = elutra.read(examples / "agilent_raw" / "S01.D")
print(d)
ms = d["MSD1.MS"]
print(ms.detector, ms.data.dtype, ms.data.shape, "m/z:", ms.ylabels)

# %% A whole archive into NumPy: the total ion current of every sample.
tic = {path.name: elutra.read(path, files=["MSD1.MS"])["MSD1.MS"].data.sum(axis=1)
       for path in sorted((examples / "agilent_raw").glob("*.D"))}
print({name: float(trace.max()) for name, trace in tic.items()})

# %% Plot one trace, when matplotlib is there.
try:
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
except ImportError:
    print("matplotlib is not installed: no plot.")
else:
    column = int(np.argmax(ms.data.sum(axis=0)))
    plt.plot(ms.xlabels, ms.data[:, column], linewidth=0.8)
    plt.xlabel("Retention time (min)")
    plt.ylabel(f"m/z {ms.ylabels[column]:g} (counts)")
    plt.title(d.name)
    plt.savefig("quickstart_trace.png", dpi=120)
    print("Plot: quickstart_trace.png")

# %% Convert every .D folder to CSV files, as the desktop's Data Conversion page does.
with tempfile.TemporaryDirectory() as out:
    converted = elutra.hplc_to_csv(examples / "agilent_raw", out, verbose=False)
    print(len(converted["files_exported"]), "CSV files written to", converted["output_path"])

# %% Integrate a folder of sample CSV files with a method: here one made from the first
# sample's known peaks (usually saved from the desktop with "Save as method…").
with tempfile.TemporaryDirectory() as work:
    samples = Path(work) / "hplc_csv"
    samples.mkdir()
    for csv in (examples / "hplc_csv").glob("*.csv"):
        (samples / csv.name).write_bytes(csv.read_bytes())
    truth = json.loads((examples / "hplc_csv" / "truth.json").read_text())
    first = truth["samples"][sorted(truth["samples"])[0]]
    times = [peak["retention_time"] for peak in first.values()]
    method = {
        "schema_version": 1,
        "mode": "HPLC",
        "groups": [{"name": "All", "window": [int(min(times)) - 1, int(max(times)) + 2]}],
        "compounds": [{"name": name, "group": "All", "trace": peak["trace"], "rt": peak["retention_time"],
                       "tolerance": 0.5} for name, peak in first.items()],
    }
    (Path(work) / "method.json").write_text(json.dumps(method))
    result = elutra.integrate(samples, Path(work) / "method.json", verbose=False)
    print("complete:", result.complete)
    print(result.results)  # a DataFrame with pandas, else a list of dicts
