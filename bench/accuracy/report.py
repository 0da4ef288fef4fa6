#!/usr/bin/python3
"""The accuracy benchmark's table: Elutra's figures and the simple peer's, side by side,
over the measurement files of every seed of a sweep.

Usage: report.py [--worst N] SEED_DIR...   (each holding elutra.csv from accuracy_run and peer.csv
from peer.py). With --worst N, the N largest area errors of every row follow the table, blanks
first, with the sample, compound, truth, Elutra's area and the model it came from.
"""
import argparse
import csv
import json
import pathlib
import statistics
import sys

MODES = ["HPLC", "General", "FID"]
ROWS = ["isolated S/N >= 20", "isolated S/N 10-20", "pairs", "shoulders >= 5 % height", "shoulders 2-5 % height",
        "tailed"]
TARGETS = {"isolated S/N >= 20": "median <= 1 %, worst <= 3 %", "pairs": "worst <= 5 %",
           "shoulders >= 5 % height": "worst <= 5 %"}
MODE_FOLDERS = {"HPLC": "hplc", "General": "general", "FID": "fid"}
# A shoulder's height relative to its host's, below which it leaves the target row.
SHOULDER_TARGET_HEIGHT = 0.05
TEX86 = ["GDGT-1", "GDGT-2", "GDGT-3", "GDGT-4'"]


def row_of(m):
    if m["kind"] == "shoulder":
        return ROWS[3] if m["relative_height"] >= SHOULDER_TARGET_HEIGHT else ROWS[4]
    if m["kind"] != "isolated":
        return {"pair": "pairs", "tailed": "tailed"}[m["kind"]]
    return ROWS[0] if m["snr"] >= 20 else ROWS[1]


def shoulder_heights(folder):
    """(mode, sample, compound) -> a shoulder's height over its host's, the peak before it on its
    trace (one noise level per trace, so the S/N ratio is the height ratio)."""
    heights = {}
    for mode, name in MODE_FOLDERS.items():
        path = folder / name / "accuracy_truth.json"
        if not path.exists():
            continue
        for sample, truth in json.loads(path.read_text())["samples"].items():
            peaks = sorted(truth["peaks"].items(), key=lambda item: item[1]["center"])
            for k, (compound, peak) in enumerate(peaks):
                if peak["kind"] != "shoulder":
                    continue
                host = next(p for _, p in reversed(peaks[:k]) if p["trace"] == peak["trace"])
                heights[(mode, sample, compound)] = peak["snr"] / host["snr"]
    return heights


def read(path, seed, heights):
    with open(path, newline="") as handle:
        for m in csv.DictReader(handle):
            for key in ("snr", "true_area", "expected_rt"):
                m[key] = float(m[key])
            m["area"] = float(m["area"]) if m["area"] else float("nan")
            m["rt"] = float(m["rt"]) if m["rt"] else float("nan")
            m["found"] = m["area"] == m["area"] and m["area"] > 0
            m["seed"] = seed
            m["relative_height"] = heights.get((m["mode"], m["sample"], m["compound"]), float("nan"))
            m.setdefault("model", "")
            yield m


def summary(errors):
    """median |error| and the worst error with its sign."""
    if not errors:
        return float("nan"), float("nan")
    return statistics.median(abs(e) for e in errors), max(errors, key=abs)


def pct(value, sign=""):
    return "-" if value != value else f"{100 * value:{sign}.2f} %"


def minutes(value, sign=""):
    return "-" if value != value else f"{value:{sign}.4f}"


def area_cells(measurements):
    median, worst = summary([m["area"] / m["true_area"] - 1 for m in measurements if m["found"]])
    return [pct(median), pct(worst, "+")]


def tex86_errors(measurements):
    by_sample = {}
    for m in measurements:
        if m["mode"] == "HPLC" and m["compound"] in TEX86:
            by_sample.setdefault((m["seed"], m["sample"]), {})[m["compound"]] = m
    errors, missing = [], 0
    for peaks in by_sample.values():
        if not all(peaks[c]["found"] for c in TEX86):
            missing += 1
            continue
        def index(key):
            upper = sum(peaks[c][key] for c in TEX86[1:])
            return upper / (peaks["GDGT-1"][key] + upper)
        errors.append(index("area") - index("true_area"))
    return errors, missing


def worst_tex86(elutra, count):
    by_sample = {}
    for m in elutra:
        if m["mode"] == "HPLC" and m["compound"] in TEX86:
            by_sample.setdefault((m["seed"], m["sample"]), {})[m["compound"]] = m
    rows = []
    for (seed, sample), peaks in by_sample.items():
        if all(peaks[c]["found"] for c in TEX86):
            upper = {key: sum(peaks[c][key] for c in TEX86[1:]) for key in ("area", "true_area")}
            error = (upper["area"] / (peaks["GDGT-1"]["area"] + upper["area"]) -
                     upper["true_area"] / (peaks["GDGT-1"]["true_area"] + upper["true_area"]))
        else:
            error = float("inf")
        cells = [pct(peaks[c]["area"] / peaks[c]["true_area"] - 1, "+") if peaks[c]["found"] else "blank"
                 for c in TEX86]
        rows.append((abs(error), seed, sample, error, cells))
    print(f"\nThe {count} worst TEX86 samples:\n")
    print("| seed | sample | TEX86 error | " + " | ".join(TEX86) + " |")
    print("|---|---|---|" + "---|" * len(TEX86))
    for _, seed, sample, error, cells in sorted(rows, reverse=True)[:count]:
        print(f"| {seed} | {sample} | {minutes(error, '+')} | " + " | ".join(cells) + " |")


def worst_rows(elutra, count):
    print(f"\nThe {count} worst area errors of every row (blank first):\n")
    print("| mode | row | seed | sample | compound | S/N | true area | Elutra area | error | RT error (min) | model |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    for mode in MODES:
        for row in ROWS:
            ours = [m for m in elutra if m["mode"] == mode and row_of(m) == row]
            ours.sort(key=lambda m: -abs(m["area"] / m["true_area"] - 1) if m["found"] else -float("inf"))
            for m in ours[:count]:
                error = pct(m["area"] / m["true_area"] - 1, "+") if m["found"] else "blank"
                print(f"| {mode} | {row} | {m['seed']} | {m['sample']} | {m['compound']} | {m['snr']:.1f} | "
                      f"{m['true_area']:.5g} | {m['area']:.5g} | {error} | "
                      f"{minutes(m['rt'] - m['expected_rt'], '+')} | {m['model']} |")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--worst", type=int, default=0)
    parser.add_argument("folders", nargs="+", type=pathlib.Path)
    arguments = parser.parse_args()
    elutra, peer = [], []
    for folder in arguments.folders:
        heights = shoulder_heights(folder)
        elutra += read(folder / "elutra.csv", folder.name, heights)
        peer += read(folder / "peer.csv", folder.name, heights)
    print("| mode | row | peaks | Elutra median abs error | Elutra worst | Elutra blank | "
          "peer median abs error | peer worst | target |")
    print("|---|---|---|---|---|---|---|---|---|")
    for mode in MODES:
        ran = any(m["mode"] == mode for m in elutra)
        for row in ROWS:
            ours = [m for m in elutra if m["mode"] == mode and row_of(m) == row]
            theirs = [m for m in peer if m["mode"] == mode and row_of(m) == row]
            # A target row stays in the table when the mode ran, even with no peak of its kind.
            if not ours and not (ran and row in TARGETS):
                continue
            blank = sum(not m["found"] for m in ours)
            print(f"| {mode} | {row} | {len(ours)} | " + " | ".join(area_cells(ours)) + f" | {blank} | " +
                  " | ".join(area_cells(theirs)) + f" | {TARGETS.get(row, '')} |")
        rt = {name: [m["rt"] - m["expected_rt"] for m in ms if m["mode"] == mode and m["rt"] == m["rt"]]
              for name, ms in (("ours", elutra), ("theirs", peer))}
        ours_rt, theirs_rt = summary(rt["ours"]), summary(rt["theirs"])
        print(f"| {mode} | RT error (min) | {len(rt['ours'])} | {minutes(ours_rt[0])} | {minutes(ours_rt[1], '+')} | | "
              f"{minutes(theirs_rt[0])} | {minutes(theirs_rt[1], '+')} | |")
    (ours, blank), (theirs, _) = tex86_errors(elutra), tex86_errors(peer)
    o, t = summary(ours), summary(theirs)
    print(f"| HPLC | TEX86 error | {len(ours) + blank} | {minutes(o[0])} | {minutes(o[1], '+')} | {blank} | "
          f"{minutes(t[0])} | {minutes(t[1], '+')} | every sample within 0.005 |")
    if arguments.worst > 0:
        worst_rows(elutra, arguments.worst)
        worst_tex86(elutra, arguments.worst)


if __name__ == "__main__":
    main()
