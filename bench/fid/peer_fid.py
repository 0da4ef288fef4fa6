#!/usr/bin/python3
"""Times in numpy/scipy the FID steps that fid_bench times in C++, on the same synthetic sample.

Run in the same session as the C++ benchmark:  /usr/bin/python3 bench/fid/peer_fid.py
The sample follows tests/fid/synthetic_chromatogram.hpp (same generator and formulas). The steps
follow src/fid: window, smoothing, modified polynomial baseline with the standard-deviation-
distribution threshold, peak detection, label matching, neighbourhood bounds, the multi / single /
skewed fits, 101 integrated curves per peak and the 300-dpi figure. Prints the median wall-clock
and process CPU time of each case (compare with the Time and CPU columns of fid_bench).
"""
import math
import statistics
import sys
import tempfile
import time
import warnings

import numpy as np
from scipy.integrate import simpson
from scipy.optimize import curve_fit
from scipy.signal import find_peaks, savgol_filter
from scipy.special import erf

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

STEP = 0.0001
SP = (35, 3)
PK_SNS = 0.01
GI = 4000


# ---- the synthetic sample ------------------------------------------------------------------

class Noise:
    def __init__(self, seed):
        self.state = seed

    def next(self, sigma):
        total = 0.0
        for _ in range(4):
            self.state = (1103515245 * self.state + 12345) % 2147483648
            total += self.state / 2147483648.0
        return (total - 2.0) * math.sqrt(3.0) * sigma


def skewed_value(t, amp, cen, sigma, alpha):
    z = (t - cen) / (sigma * math.sqrt(2.0))
    return amp * math.exp(-z * z) * (1.0 + math.erf(alpha * z))


def alkane_series(seed, noise_sd=0.2, step=0.001):
    peaks = []
    for n in range(16, 33):
        i = n - 16
        height = 30.0 + 150.0 * math.exp(-(((n - 25) / 4.0) ** 2)) + (20.0 if n % 2 else 0.0)
        peaks.append(("C%d" % n, height, 8.0 + i, 0.014 + 0.0006 * i, 0.8))
    noise = Noise(seed)
    count = int(30.0 / step) + 1
    time_axis, signal = [], []
    for k in range(count):
        t = k * step
        y = 5.0 + 0.25 * t + 0.004 * t * t + noise.next(noise_sd)
        for _, amp, cen, sigma, alpha in peaks:
            if abs(t - cen) < 12 * sigma:
                y += skewed_value(t, amp, cen, sigma, alpha)
        time_axis.append(t)
        signal.append(y)
    return np.array(time_axis), np.array(signal), peaks


# ---- fitting toolkit -----------------------------------------------------------------------

def gaussian(x, amp, cen, wid):
    return amp * np.exp(-((x - cen) ** 2) / (2 * wid**2))


def multigaussian(x, *params):
    y = np.zeros_like(x)
    for i in range(0, len(params), 3):
        y = y + gaussian(x, *params[i:i + 3])
    return y


def skewed_gaussian(x, amp, cen, sigma, alpha):
    z = (x - cen) / (sigma * np.sqrt(2))
    return amp * np.exp(-(z**2)) * (1 + erf(alpha * z))


def smoother(y, w, p):
    length = len(y)
    if length < 3:
        return np.array(y, dtype=float)
    w = min(w, length - 1 if length % 2 == 0 else length)
    if w % 2 == 0:
        w -= 1
    w = max(w, p + 2 + p % 2)
    return savgol_filter(y, w, p)


def calculate_boundaries(x, y, k):
    w, p = SP
    n = len(x)
    v = np.diff(smoother(y, w, p)) / np.diff(x)
    v = v / np.max(np.abs(v))
    vs = smoother(v, n - 2 if w > n - 1 else w, p)
    d = int(np.ceil(0.025 / np.mean(np.diff(x))))
    left, right = 1, n - 1
    limit = k - 3 * d
    if limit > 0:
        hits = np.nonzero(vs[:limit] < PK_SNS)[0]
        if hits.size:
            left = hits[-1] + 1
    start = max(k + 3 * d, 0)
    hits = np.nonzero(vs[start:] > -PK_SNS)[0]
    if hits.size:
        right = start + hits[0] - 1
    return left, right


def grid(lo, hi):
    return np.arange(lo, hi, STEP)


def estimate(x, y, first, last, k):
    h, c = y[k], x[k]
    above = np.nonzero(y[first:last + 1] >= h / 2)[0]
    if above.size >= 2:
        wid = abs(x[first + above[-1]] - x[first + above[0]]) / (2 * np.sqrt(2 * np.log(2)))
    else:
        wid = (x[last] - x[first]) / 6
    return h, c, wid


def fit(model, x, y, p0, gi, **kw):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        return curve_fit(model, x, y, p0=p0, maxfev=gi, **kw)


def extended_bounds(x, y, peaks, props):
    bounds = []
    for i, p in enumerate(peaks):
        p0 = estimate(x, y, props["left_bases"][i], props["right_bases"][i], p)
        try:
            popt, _ = fit(gaussian, x, y, p0, GI)
        except RuntimeError:
            popt, _ = fit(gaussian, x, y, p0, 100 * GI)
        amp, cen, wid = popt[0], popt[1], abs(popt[2])
        gx = grid(cen - 9 * wid - 2, cen + 9 * wid + 2)
        gy = gaussian(gx, amp, cen, wid)
        a, b = calculate_boundaries(gx, gy, int(np.argmin(np.abs(gx - x[p]))))
        bounds.append((gx[a], gx[b]))
    return bounds


def neighbours_of(peaks, bounds, q):
    own = bounds[list(peaks).index(q)]
    return [p for p, b in zip(peaks, bounds) if (p < q and b[1] > own[0]) or (p > q and b[0] < own[1])]


def rms(model, x, y, popt):
    return float(np.sqrt(np.mean((model(x, *popt) - y) ** 2)))


def fit_multi(x, y, k, neighbours):
    peaks = sorted(set(neighbours) | {k})
    best = None
    while len(peaks) > 1:
        left = calculate_boundaries(x, y, peaks[0])[0]
        right = calculate_boundaries(x, y, peaks[-1])[1]
        rx, ry = x[left:right + 1], y[left:right + 1]
        p0, lo, hi = [], [], []
        for q in peaks:
            h, c, w = estimate(x, y, left, right, q)
            p0 += [h, c, w]
            lo += [0.1 * y[q], x[q] - 0.15, max(w - 0.1, 0)]
            hi += [1 + y[q], x[q] + 0.15, 0.5 + w]
        try:
            popt, pcov = fit(multigaussian, rx, ry, p0, GI, bounds=(lo, hi), method="dogbox")
            err = rms(multigaussian, rx, ry, popt)
            if best is None or err < best[4]:
                best = ("multi", rx, popt, pcov, err, peaks.index(k))
        except RuntimeError:
            pass
        peaks.remove(max(peaks, key=lambda q: abs(x[q] - x[k])))
    return best


def fit_single(x, y, k):
    left, right = calculate_boundaries(x, y, k)
    h, c, w = estimate(x, y, left, right, k)
    rx, ry = x[left:right + 1], y[left:right + 1]
    lo, hi = [0.9 * y[k], x[k] - 0.1, 0.5 * w], [1 + y[k], x[k] + 0.1, 1.5 * w]
    try:
        popt, pcov = fit(gaussian, rx, ry, [h, c, w], GI, bounds=(lo, hi), method="dogbox")
    except RuntimeError:
        popt, pcov = fit(gaussian, rx, ry, [h, c, w], 1000 * GI, bounds=(lo, hi), method="dogbox")
    return ("single", rx, popt, pcov, rms(gaussian, rx, ry, popt), None)


def fit_asymmetric(x, y, k):
    left, right = calculate_boundaries(x, y, k)
    h, c, w = estimate(x, y, left, right, k)
    amp, wid = max(h, 1e-05), max(w, 1e-05)
    rx, ry = x[left:right + 1], y[left:right + 1]
    try:
        popt, pcov = fit(skewed_gaussian, rx, ry, [amp, c, wid, 0.0], GI, method="trf",
                         bounds=([1e-05, c - 0.1, 1e-05, -10], [10 * amp, c + 0.1, 10 * wid, 10]))
    except RuntimeError:
        return None
    return ("asymmetric", rx, popt, pcov, rms(skewed_gaussian, rx, ry, popt), None)


def curve_area(cx, cy, peak_time):
    if cx.size < 4:
        return 0.0
    a, b = calculate_boundaries(cx, cy, int(np.argmin(np.abs(cx - peak_time))))
    a, b = max(a - 1, 0), min(b + 1, cx.size - 1)
    return simpson(np.clip(cy[a:b + 1], 0, None), x=cx[a:b + 1])


def positive_draws(mean, cov, n):
    out, attempts = [], 0
    while len(out) < n and attempts < 10000:
        draws = np.random.multivariate_normal(mean, cov, n - len(out))
        out += [d for d in draws if d[0] > 0 and d[2] > 0]
        attempts += 1
    return np.array(out[:n])


def area_distribution(params, pcov, idx, ref_x, peak_time, multi):
    if multi:
        s = 3 * idx
        mean, cov = params[s:s + 3], pcov[s:s + 3, s:s + 3]
        gx = grid(ref_x[0] - 1, ref_x[-1] + 1)
        best = curve_area(gx, gaussian(gx, mean[0], mean[1], max(mean[2], 1e-06)), peak_time)
        draws = positive_draws(mean, cov, 100)
        return best, [curve_area(gx, gaussian(gx, a, c, max(w, 1e-06)), peak_time) for a, c, w in draws]
    alpha = params[3] if len(params) >= 4 else None

    def area(a, c, w):
        w = max(abs(w), 1e-06)
        gx = grid(c - 6 * w, c + 6 * w)
        gy = skewed_gaussian(gx, a, c, w, alpha) if alpha is not None else gaussian(gx, a, c, w)
        return curve_area(gx, gy, peak_time)

    draws = positive_draws(params[:3], pcov[:3, :3], 100)
    return area(*params[:3]), [area(a, c, w) for a, c, w in draws]


def fit_gaussians(x, y, k, neighbours, single=False):
    multi = None if single else fit_multi(x, y, k, neighbours)
    found = [f for f in (multi, fit_single(x, y, k), fit_asymmetric(x, y, k)) if f]
    name, rx, params, pcov, err, idx = min(found, key=lambda f: f[4])
    if name == "multi":
        amp, cen, wid = params[3 * idx:3 * idx + 3]
        gx = grid(rx[0] - 1, rx[-1] + 1)
        gy = gaussian(gx, amp, cen, wid)
        a, b = calculate_boundaries(gx, gy, int(np.argmin(np.abs(gx - x[k]))))
        cx, cy = gx[a - 1:b + 1], gy[a - 1:b + 1]
    else:
        amp, cen, wid = params[:3]
        cx = grid(cen - 4.5 * wid, cen + 4.5 * wid)
        cy = skewed_gaussian(cx, amp, cen, wid, params[3]) if name == "asymmetric" else gaussian(cx, amp, cen, wid)
    best, ensemble = area_distribution(params, pcov, idx, cx, x[k], name == "multi")
    return cx, cy, best, ensemble


# ---- the automatic run -----------------------------------------------------------------------

def std_distribution_mask(y, half_window=45, num_std=1.1, fill_half_window=3):
    padded = np.pad(y, half_window, mode="reflect")
    windows = np.lib.stride_tricks.sliding_window_view(padded, 2 * half_window + 1)
    deviation = windows.std(axis=1, ddof=1)
    noise = np.median(deviation)
    while True:
        new = np.median(deviation[deviation < 2 * noise])
        done = abs(new - noise) <= 1e-3 * abs(noise)
        noise = new
        if done:
            break
    peak = deviation > num_std * noise
    for shift in range(1, fill_half_window + 1):
        peak[shift:] |= peak[:-shift].copy()
        peak[:-shift] |= peak[shift:].copy()
    return ~peak


def baseline(y, deg=5, max_it=1000, tol=1e-4):
    order = deg + 1
    coeffs = np.ones(order)
    u = np.linspace(0, np.max(np.abs(y)) ** (1 / order), y.size)
    signal, base = y.copy(), y.copy()
    vander = np.vander(u, order)
    pinv = np.linalg.pinv(vander, rcond=1e-15)
    for _ in range(max_it):
        new = pinv @ signal
        if np.linalg.norm(new - coeffs) / np.linalg.norm(coeffs) < tol:
            break
        coeffs = new
        base = vander @ coeffs
        signal = np.minimum(signal, base)
    mask = std_distribution_mask(signal)
    return base, 6 * np.std(signal[mask])


def run_peak_integrator(t, s, labels, folder):
    times = np.array([time for _, time in labels])
    keep = (t >= times.min() - 0.5) & (t <= times.max() + 0.5)
    x = t[keep]
    smoothed = np.clip(smoother(s[keep], *SP), 0, None)
    base, threshold = baseline(smoothed)
    y = np.clip(smoothed - base, 0, None)
    peaks, props = find_peaks(y, height=threshold, prominence=0.001)
    taken, results = set(), {}
    fig, ax = plt.subplots()
    ax.plot(x, y, color="black", linewidth=1, zorder=2)
    bounds = None
    for label, time in labels:
        near = sorted((abs(x[p] - time), i) for i, p in enumerate(peaks) if abs(x[p] - time) <= 0.08333333333333333)
        free = [i for _, i in near if i not in taken]
        if not free:
            results[label] = [np.nan]
            continue
        taken.add(free[0])
        k = peaks[free[0]]
        if bounds is None:
            bounds = extended_bounds(x, y, peaks, props)
        cx, cy, best, ensemble = fit_gaussians(x, y, k, neighbours_of(peaks, bounds, k))
        ax.fill_between(cx, cy, color="red", alpha=0.5, zorder=1)
        top = int(np.argmax(cy))
        ax.text(cx[top], 1.05 * cy[top], label, ha="center", va="bottom", fontsize=8,
                bbox=dict(alpha=0))
        results[label] = (best, np.median(ensemble), np.mean(ensemble), np.std(ensemble, ddof=1), cx[top])
    m = times.mean()
    ax.set_xlim(times.min() - 0.1 * m, times.max() + 0.1 * m)
    ax.set_ylim(0, 1.1 * smoothed.max())
    fig.savefig(folder + "/S1.png", dpi=300)
    plt.close(fig)
    return results


def timed(function, repeats):
    wall, cpu = [], []
    for _ in range(repeats):
        w0, c0 = time.perf_counter(), time.process_time()
        function()
        wall.append(time.perf_counter() - w0)
        cpu.append(time.process_time() - c0)
    return statistics.median(wall) * 1000, statistics.median(cpu) * 1000


def main():
    np.random.seed(1)
    t, s, peaks = alkane_series(1)
    labels = [(name, cen + 0.01) for name, _, cen, _, _ in peaks] + [("C33", 25.0)]

    # One labelled peak: C25 in the corrected window, its neighbours found once.
    keep = (t >= 7.5) & (t <= 24.5)
    x = t[keep]
    smoothed = np.clip(smoother(s[keep], *SP), 0, None)
    base, threshold = baseline(smoothed)
    y = np.clip(smoothed - base, 0, None)
    detected, props = find_peaks(y, height=threshold, prominence=0.001)
    k = detected[np.argmin(np.abs(x[detected] - 17.0))]
    bounds = extended_bounds(x, y, detected, props)
    neighbours = neighbours_of(detected, bounds, k)

    repeats = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    results = [
        ("one labelled peak (fit + ensemble), %d neighbours" % len(neighbours),
         timed(lambda: fit_gaussians(x, y, k, neighbours), repeats)),
        ("one labelled peak in mode single",
         timed(lambda: fit_gaussians(x, y, k, [k], single=True), repeats)),
        ("neighbourhood bounds of a window (%d peaks)" % len(detected),
         timed(lambda: extended_bounds(x, y, detected, props), repeats)),
    ]
    with tempfile.TemporaryDirectory() as folder:
        results.append(("whole sample of 18 labels with the 300-dpi figure",
                        timed(lambda: run_peak_integrator(t, s, labels, folder), repeats)))
    for name, (wall, cpu) in results:
        print("%-60s %10.1f ms wall %10.1f ms CPU" % (name, wall, cpu))


if __name__ == "__main__":
    main()
