#!/usr/bin/env python3
"""Peer figures for the sample-import benchmark: pandas.read_csv over the folder
written by input_import_bench (200 files, 6,000 rows, "RT (min)" + 24 traces),
keeping the same 12 requested traces.

    /usr/bin/python3 bench/input/peer_import.py [FOLDER] [--repeat N]   (Debian python3-pandas)

Prints, per variant, the best wall time of N imports, the process CPU time per
import, and the peak resident memory the first import added.
"""

import argparse
import os
import resource
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

import pandas as pd

TIME_COLUMN = "RT (min)"
TRACES = [str(1000 + 12 * i) for i in range(0, 24, 2)]


def clean(name):
    return name[:-2] if name.endswith(".0") else name


def select(frame, file_name):
    """The import's column choice: sample name, time column, requested traces."""
    frame["Sample Name"] = file_name[:-4]
    frame.columns = [clean(c) for c in frame.columns]
    keep = [c for c in frame.columns if c in ("Sample Name", TIME_COLUMN) or c in TRACES]
    return frame[keep]


def read_all_columns(folder, name):
    return select(pd.read_csv(os.path.join(folder, name)), name)


def read_used_columns(folder, name):
    wanted = {TIME_COLUMN} | set(TRACES) | {t + ".0" for t in TRACES}
    return select(pd.read_csv(os.path.join(folder, name), usecols=lambda c: c in wanted), name)


def serial(reader, folder, files):
    return [reader(folder, name) for name in files]


def four_threads(reader, folder, files):
    with ThreadPoolExecutor(max_workers=4) as pool:
        return list(pool.map(lambda name: reader(folder, name), files))


def peak_rss_bytes():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder", nargs="?", default=os.path.join(tempfile.gettempdir(), "elutra_import_bench"))
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    files = sorted((f for f in os.listdir(args.folder) if f.lower().endswith(".csv")),
                   key=lambda f: int("".join(ch for ch in f if ch.isdigit()) or 0))
    variants = [
        ("pandas read_csv, 4 threads (all columns)", four_threads, read_all_columns),
        ("pandas read_csv, serial (all columns)", serial, read_all_columns),
        ("pandas read_csv, 4 threads (usecols)", four_threads, read_used_columns),
    ]
    print(f"{len(files)} files in {args.folder}")
    for label, run, reader in variants:
        best = float("inf")
        cpu = []
        peak_added = None
        for _ in range(args.repeat):
            rss_before = peak_rss_bytes()
            cpu_start = time.process_time()
            wall_start = time.perf_counter()
            tables = run(reader, args.folder, files)
            best = min(best, time.perf_counter() - wall_start)
            cpu.append(time.process_time() - cpu_start)
            if peak_added is None:
                # ru_maxrss only grows: the first variant's figure is the meaningful one.
                peak_added = peak_rss_bytes() - rss_before
            numeric = sum(t.drop(columns="Sample Name").to_numpy().nbytes for t in tables)
            del tables
        print(f"{label}: best {best * 1e3:.0f} ms, CPU {min(cpu) * 1e3:.0f} ms per import, "
              f"peak added {peak_added / 1e6:.0f} MB, numeric {numeric / 1e6:.1f} MB")


if __name__ == "__main__":
    main()
