"""elutra.read from Python: the arrays hold what the C++ reader writes, in the instrument's own
types, as read-only views that keep their file alive; errors arrive as Python exceptions."""

import gc
import io
import os
import shutil
import sys
import tracemalloc

import numpy as np
import pytest

import elutra

DIRECTORIES = ["agilent_raw/S01.D", "waters_raw/W01.raw"]


def cli_csv_files(cli, examples, directory, tmp_path):
    """The CSV text elutra-cli writes for every file of a directory, by file name."""
    out = tmp_path / "cli_csv"
    cli("read", examples / directory, "--csv", out)
    return {name[: -len(".csv")]: (out / name).read_text() for name in os.listdir(out)}


def parse_csv(text, dtype):
    """Times (written as 64-bit floats) and the values, read at their stored type dtype, of the
    reader's CSV text."""
    cells = np.array([line.split(",") for line in text.splitlines()[1:]])
    return cells[:, 0].astype(np.float64), cells[:, 1:].astype(dtype)


@pytest.mark.parametrize("directory", DIRECTORIES)
def test_arrays_hold_what_the_cli_writes_for_every_file(cli, examples, directory, tmp_path):
    written = cli_csv_files(cli, examples, directory, tmp_path)
    d = elutra.read(examples / directory)
    files = d.datafiles + d.analog
    assert sorted(f.name for f in files) == sorted(written)
    for f in files:
        times, values = parse_csv(written[f.name], f.data.dtype)
        # The CSV prints shortest round-trip numbers, so equality is exact (32-bit times widen).
        np.testing.assert_array_equal(f.xlabels.astype(np.float64), times, err_msg=f.name)
        np.testing.assert_array_equal(f.data, values, err_msg=f.name)
        assert f.to_csv() == written[f.name]
        target = tmp_path / (f.name + ".py.csv")
        f.to_csv(target)
        assert target.read_text() == written[f.name]


# directory, file, detector, xlabels, ylabels, data: the element types each format stores.
TYPES = [
    ("agilent_raw/S01.D", "DAD1A.ch", "UV", "float64", "<U3", "float64"),
    ("agilent_raw/S01.D", "MSD1.MS", "MS", "float64", "float64", "uint32"),
    ("waters_raw/W01.raw", "_FUNC001.DAT", "MS", "float32", "float64", "int64"),
    ("waters_raw/W01.raw", "_CHRO001.DAT", "UV", "float32", "<U1", "float32"),
]


@pytest.mark.parametrize("directory, name, detector, xtype, ytype, dtype", TYPES)
def test_dtypes_and_shapes_follow_the_instrument_format(examples, directory, name, detector, xtype, ytype, dtype):
    f = elutra.read(examples / directory)[name]
    assert f.detector == detector
    assert (f.xlabels.dtype, f.ylabels.dtype, f.data.dtype) == (np.dtype(xtype), np.dtype(ytype), np.dtype(dtype))
    assert f.xlabels.ndim == f.ylabels.ndim == 1
    assert f.data.shape == (f.xlabels.size, f.ylabels.size)
    assert f.data.flags.c_contiguous


def test_arrays_are_read_only_views_that_keep_the_file_alive(examples):
    d = elutra.read(examples / "agilent_raw/S01.D")
    data = d["msd1.ms"].data
    # Two requests view the same memory: nothing is copied.
    assert data.__array_interface__["data"][0] == d["MSD1.MS"].data.__array_interface__["data"][0]
    with pytest.raises(ValueError):
        data[0, 0] = 1
    expected = data.copy()
    del d
    gc.collect()
    elutra.read(examples / "waters_raw/W01.raw")  # reuses freed memory, if any was freed
    np.testing.assert_array_equal(data, expected)


def test_the_directory_lists_and_finds_its_files(examples, cli):
    d = elutra.read(examples / "agilent_raw/S01.D")
    assert [f.name for f in d.datafiles] == [f.name for f in d]
    assert len(d) == len(d.datafiles)
    assert d.detectors == sorted({f.detector for f in d.datafiles})
    assert [f.name for f in d.get_detector("ms")] == ["MSD1.MS"]
    assert "msd1.ms" in d and "nothing.ch" not in d
    assert str(d) == "S01.D: " + " - ".join(f.name for f in d.datafiles)
    assert "MSD1.MS" in repr(d) and "uint32[" in repr(d)
    # The same summary the command line prints.
    assert d.get_info() in cli("read", examples / "agilent_raw/S01.D")
    assert d.metadata["vendor"] == "Agilent"


def test_files_and_prec_reach_the_reader(examples):
    only = elutra.read(examples / "agilent_raw/S01.D", files=["msd1.ms"])
    assert [f.name for f in only.datafiles] == ["MSD1.MS"]
    coarse = elutra.read(examples / "waters_raw/W01.raw")["_FUNC001.DAT"]
    fine = elutra.read(examples / "waters_raw/W01.raw", prec=2)["_FUNC001.DAT"]
    assert fine.ylabels.size >= coarse.ylabels.size
    # Rounding only regroups the points: every scan's total stays.
    np.testing.assert_array_equal(fine.data.sum(axis=1, dtype=np.uint64), coarse.data.sum(axis=1, dtype=np.uint64))


def test_extract_traces_returns_rows_in_the_requested_order(examples):
    ms = elutra.read(examples / "agilent_raw/S01.D")["MSD1.MS"]
    first, second = ms.ylabels[1], ms.ylabels[0]
    traces = ms.extract_traces([float(first), int(second)])
    np.testing.assert_array_equal(traces, ms.data[:, [1, 0]].T)
    with pytest.raises(KeyError, match="Label 1.5 not in MSD1.MS."):
        ms.extract_traces([1.5])


def damaged_copy(examples, tmp_path):
    copy = tmp_path / "S01.D"
    shutil.copytree(examples / "agilent_raw/S01.D", copy)
    with open(copy / "MSD1.MS", "r+b") as f:
        f.truncate(700)
    return copy


@pytest.mark.parametrize(
    "call, kind, message",
    [
        (lambda e, t: elutra.read(t / "missing.D"), FileNotFoundError, r"missing.D is not a directory\."),
        (lambda e, t: elutra.read_metadata(t / "missing.D"), FileNotFoundError, r"missing.D is not a directory\."),
        (lambda e, t: elutra.read(e / "agilent_raw"), ValueError, r"Corvane cannot read .*agilent_raw\."),
        (lambda e, t: elutra.read(e / "agilent_raw/S01.D", prec=-1), ValueError, r"^Invalid precision: -1\.$"),
        (lambda e, t: elutra.read(e / "agilent_raw/S01.D", prec=1.5), ValueError, r"^Invalid precision: 1\.5\.$"),
        (lambda e, t: elutra.read(e / "agilent_raw/S01.D", hrms=1), TypeError, r"^The hrms flag must be a boolean\.$"),
        (lambda e, t: elutra.read(e / "agilent_raw/S01.D", files="MSD1.MS"), TypeError,
         r"^The requested_files argument must be a list\.$"),
        (lambda e, t: elutra.read(e / "agilent_raw/S01.D")["x.ms"], KeyError, r"Data file x.ms not found in S01.D\."),
        (lambda e, t: elutra.read(damaged_copy(e, t)), elutra.ParseError, r"MSD1.MS"),
        (lambda e, t: elutra.hplc_to_csv(t / "missing"), FileNotFoundError, r"The raw data folder .*missing does not"),
        (lambda e, t: elutra.fid_import(t / "missing"), FileNotFoundError, r"missing"),
    ],
)
def test_errors_arrive_as_python_exceptions_with_elutras_messages(examples, tmp_path, call, kind, message):
    with pytest.raises(kind, match=message):
        call(examples, tmp_path)


def test_a_parse_error_is_a_value_error():
    assert issubclass(elutra.ParseError, ValueError)


def test_to_pandas_needs_pandas(examples, monkeypatch):
    ms = elutra.read(examples / "agilent_raw/S01.D")["MSD1.MS"]
    try:
        import pandas  # noqa: F401
    except ImportError:
        pass
    else:
        frame = ms.to_pandas()
        assert frame.shape == ms.data.shape and frame.index.name == "RT (min)"
    monkeypatch.setitem(sys.modules, "pandas", None)
    with pytest.raises(ImportError, match="need pandas, which is not installed"):
        ms.to_pandas()


def test_read_metadata_names_the_files_and_the_directory_metadata(examples):
    for directory in DIRECTORIES:
        d = elutra.read(examples / directory)
        found = elutra.read_metadata(examples / directory)
        names = [f if isinstance(f, str) else f.name for f in found["datafiles"]]
        assert set(names) <= {f.name for f in d.datafiles + d.analog}, directory
        assert found["metadata"]["vendor"] == d.metadata["vendor"]


def resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def test_a_thousand_reads_leak_nothing(examples):
    path = examples / "agilent_raw/S01.D"

    def read_all():
        d = elutra.read(path)
        return sum(float(f.data[-1].sum()) + f.xlabels.size for f in d.datafiles)

    for _ in range(50):  # the allocator's pools and NumPy's caches settle
        read_all()
    gc.collect()
    rss_before = resident_bytes()
    tracemalloc.start()
    python_before = tracemalloc.take_snapshot()
    for _ in range(1000):
        read_all()
    gc.collect()
    python_growth = sum(s.size_diff for s in tracemalloc.take_snapshot().compare_to(python_before, "filename"))
    tracemalloc.stop()
    rss_growth = resident_bytes() - rss_before
    # One directory is about 0.8 MB, so a leak of anything per read shows far above these bounds.
    assert python_growth < 256 * 1024
    assert rss_growth < 32 * 1024 * 1024
