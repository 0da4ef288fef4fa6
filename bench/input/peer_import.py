#!/usr/bin/env python3
"""Peer figures for the sample-import benchmark: pandas.read_csv over the folder written by
input_import_bench (200 files, 6,000 rows, "RT (min)" + 24 traces) and over its one file of
1,000,000 rows, keeping the same 12 requested traces.

    build/bench/input_import_bench --write-reference=/tmp/elutra_import.txt
    /usr/bin/python3 bench/input/peer_import.py --reference /tmp/elutra_import.txt [--only NAME] [--repeat N]

pandas parses only the columns the import keeps (usecols), as Elutra does, and reads the folder on
four threads. Before timing, every variant is checked against what Elutra imported (the reference
lists per file and column the rows, sum, first and last value; equal to 1e-9 of the sum's scale).
Prints per variant: name, median wall time and median process CPU time in seconds, and the peak
resident memory the first import added. Debian's python3-pandas (scripts/install-deps --bench).
"""

import argparse
import os
import resource
import statistics
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pandas as pd

TIME_COLUMN = "RT (min)"
TRACES = [str(1000 + 12 * i) for i in range(0, 24, 2)]
WANTED = {TIME_COLUMN} | set(TRACES) | {t + ".0" for t in TRACES}


def clean(name):
    return name[:-2] if name.endswith(".0") else name


def read_used_columns(folder, name):
    frame = pd.read_csv(os.path.join(folder, name), usecols=lambda c: c in WANTED)
    frame.columns = [clean(c) for c in frame.columns]
    return frame


def four_threads(folder, files):
    with ThreadPoolExecutor(max_workers=4) as pool:
        return list(pool.map(lambda name: read_used_columns(folder, name), files))


def serial(folder, files):
    return [read_used_columns(folder, name) for name in files]


def peak_rss_bytes():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024


def check(label, files, tables, reference):
    for name, table in zip(files, tables):
        for column in table.columns:
            rows, total, first, last = reference.pop((name, column))
            values = table[column].to_numpy(dtype=float)
            scale = np.abs(values).sum() + 1.0
            if (values.size != rows or abs(values.sum() - total) > 1e-9 * scale or values[0] != first
                    or values[-1] != last):
                sys.exit(f"{label}: pandas reads column {column} of {name} differently from Elutra")


def load_reference(path):
    reference = {}
    with open(path) as lines:
        for line in lines:
            name, column, rows, total, first, last = line.rstrip("\n").split("\t")
            reference[(name, column)] = (int(rows), float(total), float(first), float(last))
    return reference


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder", nargs="?", default=os.path.join(tempfile.gettempdir(), "elutra_import_bench"))
    parser.add_argument("--reference", required=True, help="file written by input_import_bench --write-reference")
    parser.add_argument("--only", help="one variant: folder or long")
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    files = sorted((f for f in os.listdir(args.folder) if f.lower().endswith(".csv")),
                   key=lambda f: int("".join(ch for ch in f if ch.isdigit()) or 0))
    reference = load_reference(args.reference)
    variants = [
        ("folder", "pandas read_csv (usecols), 4 threads", four_threads, args.folder, files),
        ("long", "pandas read_csv (usecols), one 1,000,000-row file", serial, os.path.join(args.folder, "long"),
         ["long.csv"]),
    ]
    for key, label, run, folder, names in variants:
        if args.only and args.only != key:
            continue
        rss_before = peak_rss_bytes()
        check(label, names, run(folder, names), reference)
        peak_added = peak_rss_bytes() - rss_before
        wall, cpu = [], []
        for _ in range(args.repeat):
            cpu_start, wall_start = time.process_time(), time.perf_counter()
            run(folder, names)
            wall.append(time.perf_counter() - wall_start)
            cpu.append(time.process_time() - cpu_start)
        print(f"{key} {statistics.median(wall):.6g} {statistics.median(cpu):.6g}  # {label}, "
              f"peak added {peak_added / 1e6:.0f} MB", flush=True)


if __name__ == "__main__":
    main()
