#!/usr/bin/python3
"""Peer timing of the analysis engine's hot paths written with numpy/scipy.

Same trace as engine_bench.cpp (30,000 samples, 40 peaks: a chain of ten overlapping peaks around
20 min and thirty lone ones) and the same steps: conditioning (AsLS baseline with the automatic
threshold, Savitzky-Golay smoothing, peak detection) and one selection (valleys, neighbourhood of
single-Gaussian extents, multi-Gaussian attempts and the single fit, trimmed curve, Simpson area),
every fit by scipy's trust-region-reflective least squares with max_nfev = gi = 4000.

Run with Debian's interpreter: /usr/bin/python3 bench/analysis/peer_engine.py
"""
import math
import statistics
import time

import numpy as np
from scipy import sparse
from scipy.integrate import simpson
from scipy.linalg import solveh_banded
from scipy.optimize import curve_fit
from scipy.signal import find_peaks, savgol_filter

SW, SF, GI, PK_PR, CAP = 9, 3, 4000, 2.0, 10


def bench_trace():
    x = np.arange(30000) * 0.002
    y = 10.0 + 0.1 * x
    shapes = [(80.0 + 5.0 * (k % 4), 19.0 + 0.25 * k, 0.05) for k in range(10)]
    shapes += [(50.0 + 3.0 * (k % 7), 24.0 + 1.2 * k, 0.04 + 0.002 * (k % 5)) for k in range(30)]
    for a, c, w in shapes:
        y = y + gauss(x, a, c, w)
    return x, y + 0.3 * np.random.default_rng(7).standard_normal(x.size)


def gauss(x, a, c, w):
    return a * np.exp(-((x - c) ** 2) / (2 * w * w))


def multigauss(x, *p):
    return sum(gauss(x, *p[i:i + 3]) for i in range(0, len(p), 3))


def smoother(y):
    return savgol_filter(y, SW, SF) if len(y) > SW else np.asarray(y, float)


def asls(y, lam, p, max_iter=50, conv=1e-6):
    """Asymmetric least squares with scipy's banded Cholesky solver on lam * D'D + diag(w)."""
    n = y.size
    d = sparse.diags([1.0, -2.0, 1.0], [0, 1, 2], shape=(n - 2, n), format="csc")
    pen = (lam * (d.T @ d)).todia()
    bands = np.zeros((3, n))  # solveh_banded's upper form: second, first super-diagonal, diagonal
    for offset in (0, 1, 2):
        bands[2 - offset, offset:] = pen.diagonal(offset)
    w = np.ones(n)
    b = y
    for _ in range(max_iter):
        system = bands.copy()
        system[2] += w
        b_new = solveh_banded(system, w * y, overwrite_ab=True, check_finite=False)
        w = np.clip(np.where(y - b_new > 0, p, 1 - p), 1e-6, 1.0)
        delta = np.linalg.norm(b_new - b) / (np.linalg.norm(b) + 1e-12)
        b = b_new
        if delta < conv:
            break
    return np.maximum(b, 0)


def condition(x, y):
    dx = np.median(np.diff(x))
    lam = 1e6 * max(1.0, (x.max() - x.min()) / max(dx, 1e-6) / 200.0)
    b = asls(y, lam, 0.01)
    d = np.diff(np.maximum(y - b, 0))
    mad = 1.4826 * np.median(np.abs(d - np.median(d)))
    sigma = mad / math.sqrt(2) if mad > 0 else 0.0
    dyn = np.nanpercentile(y, 99) - np.nanpercentile(y, 1)
    thr = 3 * max(5 * sigma, 0.005 * dyn, 0.02 * np.nanmedian(b))
    yb = np.maximum(y - b, 0)
    yf = smoother(yb)
    peaks, props = find_peaks(yf, height=(thr, None), prominence=PK_PR)
    return yb, yf, peaks, props


def calculate_boundaries(x, y, p, tol=0.02, w_factor=3.0):
    ys = smoother(y)
    vel = np.diff(ys) / np.diff(x)
    vel = np.append(vel, vel[-1])
    vel[~np.isfinite(vel)] = 0
    a = np.abs(smoother(vel))
    n = len(y)
    half = 0.5 * ys[p]
    left = p
    while left > 0 and ys[left] > half:
        left -= 1
    right = p
    while right < n - 1 and ys[right] > half:
        right += 1
    w = max(5, int((right - left) * w_factor / 2))
    l0, r0 = max(0, p - w), min(n - 1, p + w)
    ls = l0 + int(np.argmax(a[l0:p])) if p > l0 else p
    rs = p + 1 + int(np.argmax(a[p + 1:r0 + 1])) if r0 > p + 1 else p
    ta, tb = max(tol * a[ls], 1e-12), max(tol * a[rs], 1e-12)
    lo, hi = ls, rs
    while lo > l0 and a[lo] > ta:
        lo -= 1
    while hi < r0 and a[hi] > tb:
        hi += 1
    return (max(l0, p - 3), min(r0, p + 3)) if lo >= hi else (lo, hi)


def estimate(x, y, i):
    h = y[i]
    above = np.where(y >= h / 2)[0]
    sd = abs(x[above[-1]] - x[above[0]]) / 2.3548200450309493 if above.size >= 2 else (x.max() - x.min()) / 6
    return h, x[i], sd


def extent(x, y, peaks, props, valleys, p, dx):
    k = int(np.where(peaks == p)[0][0])
    left, right = int(props["left_bases"][k]), int(props["right_bases"][k])
    below, above = valleys[valleys < p], valleys[valleys > p]
    left = max(left, int(below.max())) if below.size else left
    right = min(right, int(above.min())) if above.size else right
    sig = max((x[right] - x[left]) / 20, 3 * dx)
    span = math.ceil(6 * sig / dx)
    left, right = max(p - span, left, 0), min(p + span, right, len(x) - 1)
    xw, yw = x[left:right + 1], y[left:right + 1]
    h, m, sd = estimate(xw, yw, int(np.argmin(np.abs(xw - x[p]))))
    popt, _ = curve_fit(gauss, xw, yw, p0=[h, m, max(sd, 1e-6)], method="trf", max_nfev=GI,
                        bounds=([0, xw.min(), dx], [np.inf, xw.max(), (xw.max() - xw.min()) / 2]))
    amp, cen, wid = popt[0], popt[1], max(popt[2], 1e-6)
    grid = np.arange(cen - 4 * wid, cen + 4 * wid, 0.01)
    lo, hi = calculate_boundaries(grid, gauss(grid, amp, cen, wid), int(np.argmin(np.abs(grid - cen))))
    return grid[lo], grid[hi]


def neighbourhood(x, y, peaks, props, valleys, poi):
    dx = np.median(np.diff(x))
    cache = {}

    def ext(p):
        if p not in cache:
            cache[p] = extent(x, y, peaks, props, valleys, p, dx)
        return cache[p]

    at = int(np.where(peaks == poi)[0][0])
    inc = [poi]
    i = at
    while i > 0 and len(inc) < CAP:
        a, b = ext(peaks[i]), ext(peaks[i - 1])
        if not (a[0] <= b[1] and b[0] <= a[1]):
            break
        inc.append(peaks[i - 1])
        i -= 1
    i = at
    while i + 1 < len(peaks) and len(inc) < CAP:
        a, b = ext(peaks[i]), ext(peaks[i + 1])
        if not (a[0] <= b[1] and b[0] <= a[1]):
            break
        inc.append(peaks[i + 1])
        i += 1
    return sorted(int(p) for p in inc if p != poi)


def width_seed(xs, ys, c0, gap, wmin, wmax):
    i = int(np.argmin(np.abs(xs - c0)))
    s = None
    if 0 < i < len(xs) - 1:
        sm = smoother(ys)
        d1, d2 = xs[i] - xs[i - 1], xs[i + 1] - xs[i]
        ypp = 2 * ((sm[i + 1] - sm[i]) / d2 - (sm[i] - sm[i - 1]) / d1) / (d1 + d2)
        s = math.sqrt(max(sm[i], 1e-12) / -ypp) if np.isfinite(ypp) and ypp < 0 else None
    hi = min(0.6 * gap, wmax)
    w0 = hi if s is None else min(s, hi)
    return (hi if hi < wmin else min(max(w0, wmin), hi)), wmin, hi


def fit_gaussians(x, y, sel, overlaps, peaks):
    cands = sorted(set(overlaps) | {sel})
    best, best_p, best_k, multi = np.inf, None, 0, True
    while len(cands) > 1:
        left = calculate_boundaries(x, y, cands[0])[0]
        right = calculate_boundaries(x, y, cands[-1])[1]
        xs, ys = x[left:right + 1], y[left:right + 1]
        wmin = max(1.5 * np.median(np.diff(xs)), 0.001)
        wmax = max((xs.max() - xs.min()) / 3, 2 * wmin)
        p0, lo, hi = [], [], []
        for j, c in enumerate(cands):
            gaps = [abs(x[c] - x[o]) for o in (cands[j - 1:j] + cands[j + 1:j + 2])]
            w0, wl, wh = width_seed(xs, ys, x[c], min(gaps), wmin, wmax)
            p0 += [y[c], x[c], w0]
            lo += [0, x[c] - 0.15, wl]
            hi += [max(1 + y[c], 3 * y[c]), x[c] + 0.15, wh]
        popt, _ = curve_fit(multigauss, xs, ys, p0=p0, bounds=(lo, hi), method="trf", max_nfev=GI)
        err = math.sqrt(np.mean((multigauss(xs, *popt) - ys) ** 2))
        if err < best:
            best, best_p = err, popt
            best_k = int(np.argmin(np.abs(popt[1::3] - x[sel])))
        cands.remove(max((c for c in cands if c != sel), key=lambda c: abs(x[c] - x[sel])))
    left, right = calculate_boundaries(x, y, sel)
    xs, ys = x[left:right + 1], y[left:right + 1]
    h, _, sd = estimate(xs, ys, int(np.argmin(np.abs(xs - x[sel]))))
    wmin = max(1.5 * np.median(np.diff(xs)), 0.001)
    wmax = max((xs.max() - xs.min()) / 3, 2 * wmin)
    popt, _ = curve_fit(gauss, xs, ys, p0=[h, x[sel], min(max(sd, wmin), wmax)], method="trf",
                        max_nfev=GI, bounds=([0, x[sel] - 0.01, wmin],
                                             [max(1 + y[sel], 3 * h), x[sel] + 0.01, wmax]))
    if math.sqrt(np.mean((gauss(xs, *popt) - ys) ** 2)) < best / 1.02:
        best_p, best_k = popt, 0
    amp, cen, wid = best_p[3 * best_k:3 * best_k + 3]
    grid = np.arange(cen - 8 * wid, cen + 8 * wid, 0.001)
    curve = gauss(grid, amp, cen, wid)
    lo, hi = calculate_boundaries(grid, curve, int(np.argmin(np.abs(grid - x[sel]))))
    return simpson(curve[max(lo - 1, 0):hi + 1], x=grid[max(lo - 1, 0):hi + 1])


def median_ms(fn, repeats):
    times = []
    for _ in range(repeats):
        t0 = time.perf_counter()
        fn()
        times.append(1000 * (time.perf_counter() - t0))
    return statistics.median(times)


def main():
    x, y = bench_trace()
    yb, _, peaks, props = condition(x, y)
    sel = int(peaks[np.argmin(np.abs(x[peaks] - 20.0))])
    valleys = np.array([p0 + int(np.argmin(yb[p0:p1])) for p0, p1 in zip(peaks[:-1], peaks[1:])])

    def select():
        return fit_gaussians(x, yb, sel, neighbourhood(x, yb, peaks, props, valleys, sel), peaks)

    print(f"peaks detected: {len(peaks)}, neighbourhood: {len(neighbourhood(x, yb, peaks, props, valleys, sel))}"
          f", area: {select():.4f}")
    print(f"conditioning: {median_ms(lambda: condition(x, y), 5):.2f} ms (median of 5)")
    print(f"selection:    {median_ms(select, 5):.2f} ms (median of 5)")


if __name__ == "__main__":
    main()
