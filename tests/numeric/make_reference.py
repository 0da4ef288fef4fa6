#!/usr/bin/python3
"""Writes the reference tables in reference/ that the numeric tests compare against.

Run once by hand with Debian's python3-scipy (/usr/bin/python3 make_reference.py); the tests only
read the committed tables and never run Python. Each table line is "name v1 v2 ...", numbers in
round-trip precision. Simpson values for an even number of samples are computed here from the
Cartwright formula, because scipy 1.10 still uses an older rule for that case; the polynomial
baseline and the standard-deviation-distribution mask are computed here with plain numpy from their
published definitions.
"""
import os

import numpy as np
import scipy
from scipy.optimize import curve_fit
from scipy.signal import find_peaks, savgol_filter

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "reference")


class Table:
    def __init__(self, name):
        self.path = os.path.join(HERE, name)
        self.lines = [f"# scipy {scipy.__version__}, numpy {np.__version__}; written by make_reference.py"]

    def add(self, key, values):
        values = np.atleast_1d(np.asarray(values, dtype=float)).ravel()
        self.lines.append(key + " " + " ".join(repr(float(v)) for v in values))

    def write(self):
        with open(self.path, "w") as f:
            f.write("\n".join(self.lines) + "\n")


def noisy_signal(rng, n):
    t = np.arange(n, dtype=float)
    y = 5 * np.exp(-(t - 0.3 * n) ** 2 / (2 * (0.05 * n) ** 2)) + 2 * np.exp(-(t - 0.7 * n) ** 2 / 8.0)
    return y + rng.normal(0, 0.3, n)


def savgol_tables(rng):
    table = Table("savgol.txt")
    y = noisy_signal(rng, 40)
    table.add("input", y)
    for w, p in [(9, 3), (5, 2), (6, 3), (4, 2), (7, 0), (11, 4), (1, 0), (2, 1), (40, 5), (39, 6)]:
        table.add(f"w{w}_p{p}", savgol_filter(y, w, p))
    table.write()


def peak_tables(rng):
    table = Table("peaks.txt")
    y = np.round(noisy_signal(rng, 120), 1)  # rounding makes flat tops of several lengths
    y[50:54] = 7.0  # an even flat top
    y[49] = 6.0
    y[54] = 6.5
    y[80:83] = 4.0  # an odd flat top
    y[79] = 3.0
    y[83] = 3.5
    table.add("input", y)
    cases = {
        "all": {},
        "prominence": {"prominence": 0.5},
        "height_range": {"height": (1.0, 6.0), "prominence": 0.2},
        "min_height": {"height": 2.0},
    }
    for name, kwargs in cases.items():
        kw = dict(kwargs)
        kw.setdefault("prominence", (None, None))  # always ask for prominences and bases
        peaks, props = find_peaks(y, **kw)
        table.add(name + "_positions", peaks)
        table.add(name + "_prominences", props["prominences"])
        table.add(name + "_left_bases", props["left_bases"])
        table.add(name + "_right_bases", props["right_bases"])
    table.write()


def gauss(x, a, c, w):
    return a * np.exp(-((x - c) ** 2) / (2 * w**2))


def multi(x, *p):
    return sum(gauss(x, *p[i : i + 3]) for i in range(0, len(p), 3))


def multi_jac(x, *p):
    cols = []
    for i in range(0, len(p), 3):
        a, c, w = p[i : i + 3]
        g = np.exp(-((x - c) ** 2) / (2 * w**2))
        cols += [g, a * g * (x - c) / w**2, a * g * (x - c) ** 2 / w**3]
    return np.stack(cols, axis=1)


def fit_tables(rng):
    table = Table("fits.txt")

    def record(name, x, y, p0, bounds, method):
        kwargs = {"method": method, "jac": multi_jac}
        if bounds is not None:
            kwargs["bounds"] = bounds
        popt, pcov = curve_fit(multi, x, y, p0=p0, **kwargs)
        table.add(name + "_x", x)
        table.add(name + "_y", y)
        table.add(name + "_start", p0)
        if bounds is not None:
            table.add(name + "_lower", bounds[0])
            table.add(name + "_upper", bounds[1])
        table.add(name + "_parameters", popt)
        table.add(name + "_covariance", pcov)
        table.add(name + "_cost", np.sum((multi(x, *popt) - y) ** 2))

    x = np.linspace(9.0, 11.0, 200)
    y = gauss(x, 120.0, 10.05, 0.12) + rng.normal(0, 2.0, x.size)
    start = [100.0, 10.0, 0.2]
    bounds = ([0.0, 9.9, 0.01], [500.0, 10.1, 1.0])
    record("single_trf", x, y, start, bounds, "trf")
    record("single_dogbox", x, y, start, bounds, "dogbox")
    record("single_lm", x, y, start, None, "lm")
    # A bound that is active at the optimum: the centre may not reach 10.05.
    record("single_active", x, y, start, ([0.0, 9.9, 0.01], [500.0, 10.0, 1.0]), "trf")

    x = np.linspace(20.0, 23.0, 300)
    truth = [50.0, 21.0, 0.15, 80.0, 21.5, 0.2, 30.0, 22.2, 0.1]
    y = multi(x, *truth) + rng.normal(0, 1.0, x.size)
    start = [40.0, 20.95, 0.2, 70.0, 21.55, 0.15, 25.0, 22.15, 0.15]
    lower = [0.0, 20.8, 0.01, 0.0, 21.35, 0.01, 0.0, 22.0, 0.01]
    upper = [200.0, 21.15, 0.5, 200.0, 21.7, 0.5, 200.0, 22.35, 0.5]
    record("triple_trf", x, y, start, (lower, upper), "trf")
    record("triple_dogbox", x, y, start, (lower, upper), "dogbox")

    # Ill-posed: two components 0.04 min apart under one hump; the optimum is poorly determined.
    x = np.linspace(14.4, 15.6, 150)
    y = multi(x, 60.0, 14.98, 0.1, 45.0, 15.02, 0.12) + rng.normal(0, 1.5, x.size)
    record("ill_posed_trf", x, y, [40.0, 14.9, 0.15, 40.0, 15.1, 0.15],
           ([0.0, 14.8, 0.01, 0.0, 14.9, 0.01], [200.0, 15.1, 0.5, 200.0, 15.2, 0.5]), "trf")

    # Covariance rule on a rank-deficient Jacobian (two equal columns).
    jac = rng.normal(size=(12, 4))
    jac[:, 3] = jac[:, 1]
    _, s, vt = np.linalg.svd(jac, full_matrices=False)
    keep = s > np.finfo(float).eps * max(jac.shape) * s[0]
    pcov = (vt[keep].T / s[keep] ** 2) @ vt[keep] * (3.5 / (12 - 4))
    table.add("rank_deficient_jacobian", jac)
    table.add("rank_deficient_covariance", pcov)
    table.write()


def linear_algebra_tables(rng):
    table = Table("linear_algebra.txt")
    a = rng.normal(size=(7, 5))
    a[:, 4] = a[:, 0] + 2 * a[:, 2]  # rank 4
    table.add("matrix", a)
    table.add("pinv", np.linalg.pinv(a, rcond=1e-15))
    table.write()


def statistics_tables(rng):
    table = Table("statistics.txt")
    v = rng.normal(size=25)
    v[[3, 10, 17]] = np.nan
    table.add("values", v)
    for q in [0, 1, 25, 50, 73.5, 99, 100]:
        table.add(f"percentile_{q}", np.nanpercentile(v, q))
    table.add("median", np.nanmedian(v))
    w = rng.normal(size=10)
    table.add("plain", w)
    table.add("mean", np.mean(w))
    table.add("std0", np.std(w))
    table.add("std1", np.std(w, ddof=1))
    table.write()


def simpson_cartwright(y, x):
    y = np.asarray(y, float)
    x = np.asarray(x, float)
    n = y.size
    if n < 2:
        return 0.0
    if n == 2:
        return 0.5 * (x[1] - x[0]) * (y[0] + y[1])
    total = 0.0
    last = n if n % 2 == 1 else n - 1
    for i in range(0, last - 2, 2):
        h0, h1 = x[i + 1] - x[i], x[i + 2] - x[i + 1]
        total += (h0 + h1) / 6 * (y[i] * (2 - h1 / h0) + y[i + 1] * (h0 + h1) ** 2 / (h0 * h1)
                                  + y[i + 2] * (2 - h0 / h1))
    if n % 2 == 0:
        h0, h1 = x[-2] - x[-3], x[-1] - x[-2]
        alpha = (2 * h1**2 + 3 * h0 * h1) / (6 * (h0 + h1))
        beta = (h1**2 + 3 * h0 * h1) / (6 * h0)
        eta = h1**3 / (6 * h0 * (h0 + h1))
        total += alpha * y[-1] + beta * y[-2] - eta * y[-3]
    return total


def simpson_tables(rng):
    from scipy.integrate import simpson

    table = Table("simpson.txt")
    for n in [2, 3, 4, 5, 8, 11]:
        x = np.cumsum(rng.uniform(0.05, 0.3, n))
        y = np.sin(x) * 3 + rng.normal(size=n)
        table.add(f"n{n}_x", x)
        table.add(f"n{n}_y", y)
        expected = simpson_cartwright(y, x)
        if n % 2 == 1:
            assert abs(expected - simpson(y, x=x)) < 1e-12  # odd counts agree with scipy
        table.add(f"n{n}_area", expected)
    table.write()


def polynomial_baseline(y, deg, max_it, tol):
    order = deg + 1
    coeffs = np.ones(order)
    u = np.linspace(0, np.max(np.abs(y)) ** (1.0 / order), y.size)
    signal = y.copy()
    base = y.copy()
    vander = np.vander(u, order)
    pinv = np.linalg.pinv(vander, rcond=1e-15)
    for _ in range(max_it):
        new = pinv @ signal
        if np.linalg.norm(new - coeffs) / np.linalg.norm(coeffs) < tol:
            break
        coeffs = new
        base = vander @ coeffs
        signal = np.minimum(signal, base)
    return base, signal


def std_distribution(y, h=45, num_std=1.1, fill=3):
    padded = np.pad(y, h, mode="reflect")
    windows = np.lib.stride_tricks.sliding_window_view(padded, 2 * h + 1)
    sd = windows.std(axis=1, ddof=1)
    level = np.median(sd)
    while True:
        new = np.median(sd[sd < 2 * level])
        if abs(new - level) < 0.001 * level or new == 0:
            level = new
            break
        level = new
    peak = sd > num_std * level
    widened = peak.copy()
    for k in range(1, fill + 1):
        widened[k:] |= peak[:-k]
        widened[:-k] |= peak[k:]
    return ~widened


def baseline_tables(rng):
    table = Table("baselines.txt")
    t = np.linspace(0, 10, 400)
    y = 20 + 3 * t + 0.4 * t**2 + 80 * np.exp(-((t - 4) ** 2) / 0.02) + 50 * np.exp(-((t - 7) ** 2) / 0.05)
    y += rng.normal(0, 0.5, t.size)
    table.add("input", y)
    base, clipped = polynomial_baseline(y, 5, 1000, 1e-4)
    table.add("poly5_baseline", base)
    table.add("poly5_clipped", clipped)
    table.add("std_distribution_mask", std_distribution(clipped))
    table.write()


def main():
    os.makedirs(HERE, exist_ok=True)
    rng = np.random.default_rng(20240611)
    savgol_tables(rng)
    peak_tables(rng)
    fit_tables(rng)
    linear_algebra_tables(rng)
    statistics_tables(rng)
    simpson_tables(rng)
    baseline_tables(rng)


if __name__ == "__main__":
    main()
