#!/usr/bin/python3
"""scipy peers of signal_bench: Savitzky-Golay smoothing (9/3 and the FID setting 35/3), peak finding
with a minimum prominence and 50 asymmetric least-squares baseline solves with scipy's banded
Cholesky solver (scipy.linalg.solveh_banded), from 10^4 to 10^6 samples.

    build/bench/signal_bench --write-reference /tmp/elutra_signal
    /usr/bin/python3 bench/numeric/peer_signal.py /tmp/elutra_signal [--only PATTERN] [--repeats N]

The inputs are the very traces signal_bench times, read from the folder it wrote, together with
Elutra's results: every operation is first checked to give the same result (same peaks and bases,
values within 1e-9 of the signal's scale; the baseline, whose system has a condition number near
1e9, with the same final weights and within 1e-7) and only then timed. Prints one line per operation:
name, median wall time and median process CPU time in seconds.

numpy and scipy run on Debian's BLAS and LAPACK (ATLAS or the reference build, both serial), so
the peers use one thread as Elutra does; the OPENBLAS_* variables set on some machines have no
effect on them.
"""
import argparse
import os
import re
import statistics
import sys
import time

import numpy as np
from scipy.linalg import solveh_banded
from scipy.signal import find_peaks, savgol_filter

SIZES = (10_000, 30_000, 100_000, 1_000_000)
LAM = 1e6
SOLVES = 50
PROMINENCE = 2.0


def penalty_bands(n):
    """lam * D'D of the second-difference matrix in solveh_banded's upper form (rows: 2nd, 1st, diagonal)."""
    d = np.zeros((n - 2, 3)) + [1.0, -2.0, 1.0]
    bands = np.zeros((3, n))
    for a in range(3):
        for b in range(a, 3):
            np.add.at(bands[2 - (b - a)], np.arange(n - 2) + b, LAM * d[:, a] * d[:, b])
    return bands


def baseline_50_solves(y, bands):
    w = np.ones(y.size)
    for _ in range(SOLVES):
        system = bands.copy()
        system[2] += w
        b = solveh_banded(system, w * y, overwrite_ab=True, overwrite_b=True, check_finite=False)
        w = np.where(y > b, 0.001, 0.999)
    return b


def operations(y):
    bands = penalty_bands(y.size)
    return {
        "savgol_9_3": lambda: savgol_filter(y, 9, 3),
        "savgol_35_3": lambda: savgol_filter(y, 35, 3),
        "find_peaks_prominence": lambda: find_peaks(y, prominence=PROMINENCE),
        "baseline_50_solves": lambda: baseline_50_solves(y, bands),
    }


def check(name, result, folder, size, scale):
    def elutra(stem):
        return np.fromfile(os.path.join(folder, f"{stem}_{size}.f64"))

    if name.startswith("savgol"):
        expected, got = elutra(name[:-2]), result  # savgol_35_3 -> savgol_35
    if name == "find_peaks_prominence":
        positions, props = result
        table = elutra("peaks").reshape(-1, 4)
        if not (np.array_equal(table[:, 0], positions) and np.array_equal(table[:, 2], props["left_bases"])
                and np.array_equal(table[:, 3], props["right_bases"])):
            sys.exit(f"{name}/{size}: scipy finds other peaks or bases than Elutra")
        expected, got = table[:, 1], props["prominences"]
    tolerance = 1e-9
    if name == "baseline_50_solves":
        expected, got = elutra("baseline"), result
        y = elutra("trace")
        if not np.array_equal(y > expected, y > got):
            sys.exit(f"{name}/{size}: scipy ends with other baseline weights than Elutra")
        # lam / smallest weight = 1e9: any two exact solvers agree to about 1e-8 of the signal.
        tolerance = 1e-7
    error = np.max(np.abs(expected - got)) if expected.size else 0.0
    if not error <= tolerance * scale:
        sys.exit(f"{name}/{size}: scipy differs from Elutra by {error:g}")


def one_run(function):
    """Wall and process CPU time of one call."""
    begin_wall, begin_cpu = time.perf_counter(), time.process_time()
    function()
    return time.perf_counter() - begin_wall, time.process_time() - begin_cpu


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder", help="folder written by signal_bench --write-reference")
    parser.add_argument("--only", help="a pattern of the operations to run as NAME/SIZE, e.g. savgol_35_3/30000")
    parser.add_argument("--repeats", type=int, default=5)
    args = parser.parse_args()
    for size in SIZES:
        y = np.fromfile(os.path.join(args.folder, f"trace_{size}.f64"))
        for name, function in operations(y).items():
            if args.only and not re.search(args.only, f"{name}/{size}"):
                continue
            check(name, function(), args.folder, size, np.max(np.abs(y)))  # also the warm-up
            runs = [one_run(function) for _ in range(args.repeats)]
            wall, cpu = (statistics.median(times) for times in zip(*runs))
            print(f"{name}/{size} {wall:.6g} {cpu:.6g}", flush=True)


if __name__ == "__main__":
    main()
