#!/usr/bin/python3
"""The accuracy benchmark's table: Elutra's figures and the simple peer's, side by side,
over the measurement files of every seed of a sweep.

Usage: report.py SEED_DIR...   (each holding elutra.csv from accuracy_run and peer.csv from peer.py)
"""
import csv
import pathlib
import statistics
import sys

MODES = ["HPLC", "General", "FID"]
ROWS = ["isolated S/N >= 20", "isolated S/N 10-20", "pairs", "shoulders", "tailed"]
TARGETS = {"isolated S/N >= 20": "median <= 1 %, worst <= 3 %", "pairs": "worst <= 5 %",
           "shoulders": "worst <= 5 % (5 % height)"}
TEX86 = ["GDGT-1", "GDGT-2", "GDGT-3", "GDGT-4'"]


def row_of(m):
    if m["kind"] != "isolated":
        return {"pair": "pairs", "shoulder": "shoulders", "tailed": "tailed"}[m["kind"]]
    return ROWS[0] if m["snr"] >= 20 else ROWS[1]


def read(path, seed):
    with open(path, newline="") as handle:
        for m in csv.DictReader(handle):
            for key in ("snr", "true_area", "expected_rt"):
                m[key] = float(m[key])
            m["area"] = float(m["area"]) if m["area"] else float("nan")
            m["rt"] = float(m["rt"]) if m["rt"] else float("nan")
            m["found"] = m["area"] == m["area"] and m["area"] > 0
            m["seed"] = seed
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


def main():
    elutra, peer = [], []
    for folder in map(pathlib.Path, sys.argv[1:]):
        elutra += read(folder / "elutra.csv", folder.name)
        peer += read(folder / "peer.csv", folder.name)
    print("| mode | row | peaks | Elutra median abs error | Elutra worst | Elutra blank | "
          "peer median abs error | peer worst | target |")
    print("|---|---|---|---|---|---|---|---|---|")
    for mode in MODES:
        for row in ROWS:
            ours = [m for m in elutra if m["mode"] == mode and row_of(m) == row]
            theirs = [m for m in peer if m["mode"] == mode and row_of(m) == row]
            if not ours:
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


if __name__ == "__main__":
    main()
