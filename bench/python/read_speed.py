#!/usr/bin/env python3
"""How fast elutra.read is from Python.

1. elutra.read of the example .D and .raw folders against the C++ read of the same folders
   (build/bench/python_read_bench, Google Benchmark): the binding's cost.
2. elutra.read of one ChemStation signal file (DAD1A.ch, files=[...]) against the fastest
   pure-Python decode a Python user would write for it (struct for the header, NumPy for the
   delta blocks), after checking that both give the same times and values.

Medians of repeated runs on both sides. Usage, from the repository:
    PYTHONPATH=build/python /usr/bin/python3 bench/python/read_speed.py build
"""

import json
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import timeit
from pathlib import Path

import numpy as np

import elutra

REPEATS = 30


def median_ms(call, number=5, timer=time.perf_counter):
    """Median over REPEATS runs of the time of one call, in milliseconds: wall-clock time, or
    with timer=time.process_time the CPU time of every thread of the process."""
    runs = timeit.repeat(call, number=number, repeat=REPEATS, timer=timer)
    return statistics.median(t / number for t in runs) * 1e3


def cpp_medians(build):
    """Median (real, process CPU) times in ms of each C++ read benchmark."""
    done = subprocess.run(
        [str(build / "bench" / "python_read_bench"), "--benchmark_format=json",
         f"--benchmark_repetitions={REPEATS}", "--benchmark_report_aggregates_only=true"],
        capture_output=True, text=True, check=True)
    return {b["run_name"].split("/")[0]: (b["real_time"], b["cpu_time"]) for b in json.loads(done.stdout)["benchmarks"]
            if b.get("aggregate_name") == "median"}


# The ChemStation "130" signal file: big-endian header fields, delta-coded signal from byte 6144.
VERSION, START_MS, END_MS, SCALING, DATA = 0, 282, 286, 4732, 6144


def decode_ch_python(path):
    """Times (min) and values of a version-130 .ch file in plain Python and NumPy."""
    raw = Path(path).read_bytes()
    assert raw[1 : 1 + raw[0]] == b"130", "only the version-130 layout is decoded here"
    start, end = struct.unpack_from(">ii", raw, START_MS)
    (scaling,) = struct.unpack_from(">d", raw, SCALING)
    # Blocks: marker 16, a count, then count big-endian int16 steps; -32768 escapes to an int32.
    steps = []
    at = DATA
    while at < len(raw) and raw[at] == 16:
        count = raw[at + 1]
        block = np.frombuffer(raw, dtype=">i2", count=count, offset=at + 2)
        if (block == -32768).any():  # rare: walk the block entry by entry
            at += 2
            for _ in range(count):
                (step,) = struct.unpack_from(">h", raw, at)
                if step == -32768:
                    (absolute,) = struct.unpack_from(">i", raw, at + 2)
                    steps.append(np.array([absolute - (np.sum(np.concatenate(steps)) if steps else 0)]))
                    at += 6
                else:
                    steps.append(np.array([step]))
                    at += 2
        else:
            steps.append(block.astype(np.int64))
            at += 2 + 2 * count
    values = np.cumsum(np.concatenate(steps)) * scaling
    times = (np.arange(values.size) * ((end - start) / (values.size - 1)) + start) / 60000.0
    times[-1] = end / 60000.0
    return times, values


def main():
    build = Path(sys.argv[1] if len(sys.argv) > 1 else "build").resolve()
    with tempfile.TemporaryDirectory() as folder:
        examples = Path(folder)
        subprocess.run([str(build / "bin" / "elutra-cli"), "make-examples", str(examples)], check=True,
                       capture_output=True)
        cpp = cpp_medians(build)
        # Wall-clock time counts waits for a core on a busy machine; CPU time counts only the work.
        print("| read | clock | elutra.read (ms) | C++ read (ms) | ratio |")
        print("|---|---|---|---|---|")
        for name, folder_name in [("BM_ReadAgilentD", "agilent_raw/S01.D"), ("BM_ReadWatersRaw", "waters_raw/W01.raw")]:
            path = str(examples / folder_name)
            for clock, timer, cpp_ms in [("wall", time.perf_counter, cpp[name][0]),
                                         ("CPU", time.process_time, cpp[name][1])]:
                python = median_ms(lambda: elutra.read(path), timer=timer)
                print(f"| {folder_name} | {clock} | {python:.3f} | {cpp_ms:.3f} | {python / cpp_ms:.2f} |")

        directory = str(examples / "agilent_raw/S01.D")
        ch = examples / "agilent_raw/S01.D/DAD1A.ch"
        times, values = decode_ch_python(ch)
        native = elutra.read(directory, files=["DAD1A.ch"])["DAD1A.ch"]
        np.testing.assert_array_equal(times, native.xlabels)
        np.testing.assert_allclose(values, native.data[:, 0], rtol=0, atol=0)
        python = median_ms(lambda: decode_ch_python(ch))
        elutra_ms = median_ms(lambda: elutra.read(directory, files=["DAD1A.ch"])["DAD1A.ch"].data)
        print()
        print("| DAD1A.ch (6001 points) | median (ms) |")
        print("|---|---|")
        print(f"| elutra.read(files=['DAD1A.ch']) | {elutra_ms:.3f} |")
        print(f"| pure Python (struct + NumPy) | {python:.3f} |")
        print(f"| speed-up | {python / elutra_ms:.1f}x |")


if __name__ == "__main__":
    main()
