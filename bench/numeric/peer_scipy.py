#!/usr/bin/python3
"""Times in scipy the fits that numeric_bench times in C++, on the same inputs (smoothing, peaks and
baselines: peer_signal.py).

Run in the same session as the C++ benchmark:  /usr/bin/python3 bench/numeric/peer_scipy.py [NUMERIC_BENCH]
(default build/bench/numeric_bench, which the fits are first checked against).
The inputs follow bench_data.hpp (same generator and formulas). Prints the median wall-clock and
process CPU time of each operation over several repeats (compare with the Time and CPU columns of
numeric_bench; the CPU times are the fairer figure on a busy machine).
"""
import json
import math
import os
import statistics
import subprocess
import sys
import time

import numpy as np
from scipy.optimize import least_squares


class Noise:
    def __init__(self):
        self.state = 12345

    def next(self, sigma):
        total = 0.0
        for _ in range(4):
            self.state = (1103515245 * self.state + 12345) % 2147483648
            total += self.state / 2147483648.0
        return (total - 2.0) * math.sqrt(3.0) * sigma


def gaussian_problem(components, samples):
    noise = Noise()
    first = 10.0
    span = 0.35 * (components - 1) + 1.2
    x = first - 0.6 + span * np.arange(samples) / (samples - 1)
    y = np.zeros(samples)
    for k in range(components):
        y += (100.0 + 30.0 * k) * np.exp(-((x - (first + 0.35 * k)) ** 2) / (2 * (0.08 + 0.01 * k) ** 2))
    y += np.array([noise.next(2.0) for _ in range(samples)])
    start, lower, upper = [], [], []
    for k in range(components):
        cen = first + 0.35 * k
        start += [0.9 * (100.0 + 30.0 * k), cen + 0.02, 1.1 * (0.08 + 0.01 * k)]
        lower += [0.0, cen - 0.15, 0.01]
        upper += [1000.0, cen + 0.15, 0.5]
    return x, y, np.array(start), (np.array(lower), np.array(upper))


def model(p, x):
    return sum(p[i] * np.exp(-((x - p[i + 1]) ** 2) / (2 * p[i + 2] ** 2)) for i in range(0, p.size, 3))


def jacobian(p, x):
    cols = []
    for i in range(0, p.size, 3):
        a, c, w = p[i : i + 3]
        g = np.exp(-((x - c) ** 2) / (2 * w**2))
        cols += [g, a * g * (x - c) / w**2, a * g * (x - c) ** 2 / w**3]
    return np.stack(cols, axis=1)


def fit(problem):
    x, y, start, bounds = problem
    return least_squares(lambda p: model(p, x) - y, start, jac=lambda p: jacobian(p, x), bounds=bounds,
                         method="trf", max_nfev=4000)


def check_fits_agree(fits, bench):
    """Before timing: scipy's fits end at Elutra's optimum (sum of squares to 1e-9 relative), read
    from the sum_of_squares counters of numeric_bench (skipped when the binary is not built)."""
    if not os.path.exists(bench):
        print(f"(no {bench}: the fits are not checked against Elutra's)")
        return
    report = subprocess.run([bench, "--benchmark_filter=^fit/", "--benchmark_min_time=0.01",
                             "--benchmark_format=json"], check=True, capture_output=True, text=True).stdout
    elutra = {b["name"]: b["sum_of_squares"] for b in json.loads(report)["benchmarks"]}
    for name, result in fits.items():
        ours, theirs = 2.0 * result.cost, elutra[name]
        if result.status <= 0 or abs(ours - theirs) > 1e-9 * theirs:
            sys.exit(f"{name}: scipy ends at sum of squares {ours!r}, Elutra at {theirs!r}")
        print(f"{name}: same optimum as Elutra (sum of squares {ours:.12g})")


def timed(name, function, repeats):
    function()  # warm up
    wall, cpu = [], []
    for _ in range(repeats):
        begin_wall, begin_cpu = time.perf_counter(), time.process_time()
        function()
        wall.append(time.perf_counter() - begin_wall)
        cpu.append(time.process_time() - begin_cpu)
    print(f"{name:<28} wall {statistics.median(wall) * 1e6:10.1f} us   cpu {statistics.median(cpu) * 1e6:10.1f} us"
          f"   (median of {repeats})")


def main():
    single = gaussian_problem(1, 200)
    four = gaussian_problem(4, 600)
    # scipy's best bounded method here: trf (dogbox takes more evaluations and time on this problem).
    check_fits_agree({"fit/single_gaussian_200": fit(single), "fit/four_gaussians_600": fit(four)},
                     sys.argv[1] if len(sys.argv) > 1 else "build/bench/numeric_bench")
    timed("fit/single_gaussian_200", lambda: fit(single), 50)
    timed("fit/four_gaussians_600", lambda: fit(four), 20)
    r1, r4 = fit(single), fit(four)
    print("single cost", 2 * r1.cost, "nfev", r1.nfev, "params", r1.x.tolist())
    print("four cost", 2 * r4.cost, "nfev", r4.nfev)


if __name__ == "__main__":
    main()
