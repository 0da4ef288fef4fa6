#!/usr/bin/python3
"""The simple peer of the accuracy benchmark: for every true peak of an accuracy set,
Simpson's rule over the TRUE integration window of the truth file, above a straight
baseline drawn between the window ends (each end the mean of the 5 samples around it).
Close neighbours' windows meet where the two peaks cross; there the baseline runs
between the outer ends of the neighbours' joint window (a perpendicular drop), since a
line through the crossing would cut the peaks in half. It is told the windows, so it
never misses a peak; its error shows what the data allow without fitting.

Usage: peer.py SETS_DIR OUT_CSV   (the same columns as accuracy_run writes)
"""
import csv
import json
import pathlib
import sys

import numpy as np
from scipy.integrate import simpson

END_SAMPLES = 5


def read_csv_columns(path):
    with open(path, newline="") as handle:
        rows = list(csv.reader(handle))
    header, body = rows[0], np.array(rows[1:], dtype=float)
    return {name: body[:, k] for k, name in enumerate(header)}


def read_fid_export(path):
    lines = pathlib.Path(path).read_text().splitlines()
    start = lines.index("Chromatogram Data:") + 2
    table = np.array([line.split("\t") for line in lines[start:] if line.strip()], dtype=float)
    return {"Time (min)": table[:, 0], "Value (pA)": table[:, 1]}


# mode folder -> (file suffix, reader, time column, column of a trace)
LAYOUTS = {
    "hplc": (".csv", read_csv_columns, "RT (min)", lambda trace: trace + ".0"),
    "general": (".csv", read_csv_columns, "Time (min)", lambda trace: trace),
    "fid": (".txt", read_fid_export, "Time (min)", lambda trace: trace),
}


def end_level(values, index):
    low = max(0, index - END_SAMPLES // 2)
    return float(np.mean(values[low:low + END_SAMPLES]))


def integrate(times, values, window, span):
    """Simpson over window above the straight line between the ends of span."""
    index = lambda t, side="left": int(np.searchsorted(times, t, side=side)) - (side == "right")
    first, last = index(window[0]), index(window[1], "right")
    left_end, right_end = index(span[0]), index(span[1], "right")
    left, right = end_level(values, left_end), end_level(values, right_end)
    t, y = times[first:last + 1], values[first:last + 1]
    baseline = left + (right - left) * (t - times[left_end]) / (times[right_end] - times[left_end])
    corrected = y - baseline
    return float(simpson(corrected, x=t)), float(t[int(np.argmax(corrected))])


def joint_spans(peaks):
    """compound -> the window of the run of touching windows it belongs to on its trace."""
    spans = {}
    for trace in {peak["trace"] for peak in peaks.values()}:
        ordered = sorted((p["window"], name) for name, p in peaks.items() if p["trace"] == trace)
        group = []
        for window, name in ordered + [((float("inf"), float("inf")), None)]:
            if group and window[0] != group[-1][0][1]:
                for _, member in group:
                    spans[member] = (group[0][0][0], group[-1][0][1])
                group = []
            group.append((window, name))
    return spans


def measure(folder, layout):
    suffix, reader, time_column, column_of = layout
    truth = json.loads((folder / "accuracy_truth.json").read_text())
    for sample, entry in truth["samples"].items():
        columns = reader(folder / (sample + suffix))
        times = columns[time_column]
        spans = joint_spans(entry["peaks"])
        for compound, peak in entry["peaks"].items():
            area, apex = integrate(times, columns[column_of(peak["trace"])], peak["window"], spans[compound])
            yield [truth["mode"], sample, compound, peak["kind"], peak["snr"], peak["area"], area,
                   peak["retention_time"], apex]


def main():
    sets, output = pathlib.Path(sys.argv[1]), sys.argv[2]
    with open(output, "w", newline="") as handle:
        writer = csv.writer(handle, lineterminator="\n")
        writer.writerow(["mode", "sample", "compound", "kind", "snr", "true_area", "area", "expected_rt", "rt"])
        for name, layout in LAYOUTS.items():
            writer.writerows(measure(sets / name, layout))


if __name__ == "__main__":
    main()
