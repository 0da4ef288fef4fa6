"""Conversions, the FID import and batch integration from Python: the same outputs as elutra-cli,
and Ctrl-C stops a run with what was done saved."""

import filecmp
import json
import math
import os
import shutil
import signal

import pytest

import elutra


def same_files(left, right):
    """Relative paths below two folders, and whether every file is byte-equal."""
    names = sorted(os.path.relpath(os.path.join(d, f), left) for d, _, fs in os.walk(left) for f in fs)
    others = sorted(os.path.relpath(os.path.join(d, f), right) for d, _, fs in os.walk(right) for f in fs)
    assert names == others
    assert filecmp.cmpfiles(left, right, names, shallow=False)[0] == names


@pytest.mark.parametrize(
    "convert, command, folder",
    [(elutra.hplc_to_csv, "hplc-to-csv", "agilent_raw"), (elutra.ic_ms_to_csv, "ic-ms-to-csv", "ic_ms")],
)
def test_conversions_write_what_the_cli_writes(cli, examples, tmp_path, convert, command, folder):
    cli(command, examples / folder, "--output", tmp_path / "cli")
    result = convert(examples / folder, tmp_path / "python", verbose=False)
    same_files(tmp_path / "cli", tmp_path / "python")
    assert result["output_path"] == str(tmp_path / "python")
    written = sorted(os.path.join(d, f) for d, _, fs in os.walk(tmp_path / "python") for f in fs)
    assert sorted(result["files_exported"]) == written
    assert result["failures"] == []


class InterruptAfter:
    """sys.stdout for a run: Ctrl-C arrives while the given line is being written."""

    def __init__(self, marker):
        self.marker, self.lines = marker, []

    def write(self, text):
        self.lines.append(text)
        if self.marker in text:
            signal.raise_signal(signal.SIGINT)
        return len(text)

    def flush(self):
        pass


def test_ctrl_c_stops_a_conversion_and_keeps_what_was_written(examples, tmp_path, monkeypatch):
    stdout = InterruptAfter("S02.csv")
    monkeypatch.setattr("sys.stdout", stdout)
    with pytest.raises(KeyboardInterrupt):
        elutra.hplc_to_csv(examples / "agilent_raw", tmp_path / "out")
    assert sorted(os.listdir(tmp_path / "out")) == ["S01.csv", "S02.csv"]
    monkeypatch.undo()
    # The interrupted folder converts again completely.
    assert len(elutra.hplc_to_csv(examples / "agilent_raw", tmp_path / "out", verbose=False)["files_exported"]) == 5


def test_fid_import_reads_every_export(examples):
    folder = examples / "gc_fid"
    imported = elutra.fid_import(folder, verbose=False)
    names = sorted(n[: -len(".txt")] for n in os.listdir(folder) if n.endswith(".txt"))
    assert sorted(imported["samples"]) == names
    for name, sample in imported["samples"].items():
        columns = sample["raw_data"]
        time, signal_ = columns[imported["time_column"]], columns[imported["signal_column"]]
        assert time.dtype == signal_.dtype == "float64" and time.shape == signal_.shape and time.size > 100, name
        assert not sample["processed"]
    assert imported["output_path"] == str(folder / "Elutra output")


def method_from_truth(folder, path):
    """An HPLC method whose compounds sit where the first sample's true peaks are."""
    truth = json.loads((folder / "truth.json").read_text())
    first = truth["samples"][sorted(truth["samples"])[0]]
    times = [peak["retention_time"] for peak in first.values()]
    window = [math.floor(min(times)) - 1, math.ceil(max(times)) + 1]
    method = {
        "schema_version": 1,
        "mode": "HPLC",
        "groups": [{"name": "All", "window": window}],
        "compounds": [{"name": name, "group": "All", "trace": peak["trace"], "rt": peak["retention_time"],
                       "tolerance": 0.5} for name, peak in first.items()],
    }
    path.write_text(json.dumps(method))
    return sorted(first)


def read_table(path):
    with open(path) as table:
        return table.read()


@pytest.fixture
def two_copies(examples, tmp_path):
    for copy in ("cli", "python"):
        shutil.copytree(examples / "hplc_csv", tmp_path / copy)
    return tmp_path / "cli", tmp_path / "python"


def test_integrate_gives_the_results_of_the_cli(cli, examples, tmp_path, two_copies):
    cli_folder, python_folder = two_copies
    compounds = method_from_truth(examples / "hplc_csv", tmp_path / "method.json")
    cli("integrate", "--method", tmp_path / "method.json", cli_folder)
    result = elutra.integrate(python_folder, tmp_path / "method.json", verbose=False)
    assert result.mode == "HPLC" and result.complete
    assert read_table(result.results_file) == read_table(cli_folder / "Output_Elutra" / "results_peak_area.csv")
    rows = result.results if isinstance(result.results, list) else result.results.to_dict("records")
    assert [row["Sample Name"] for row in rows] == [s["sample_name"] for s in result.samples]
    assert all(isinstance(row[c], float) and row[c] > 0 for row in rows for c in compounds)
    assert os.path.isdir(result.figures_folder) and os.listdir(result.figures_folder)


def test_ctrl_c_stops_a_batch_between_samples_and_a_rerun_resumes(examples, tmp_path, two_copies, monkeypatch):
    _, folder = two_copies
    method_from_truth(examples / "hplc_csv", tmp_path / "method.json")
    stdout = InterruptAfter("Sample 2 of")
    monkeypatch.setattr("sys.stdout", stdout)
    with pytest.raises(KeyboardInterrupt):
        elutra.integrate(folder, tmp_path / "method.json")
    monkeypatch.undo()
    saved = read_table(folder / "Output_Elutra" / "results_peak_area.csv").splitlines()
    assert len(saved) == 2  # the header and the first sample
    resumed = elutra.integrate(folder, tmp_path / "method.json", verbose=False)
    assert resumed.complete and len(resumed.samples) == 4
    assert read_table(resumed.results_file).splitlines()[:2] == saved


def test_ctrl_c_stops_an_fid_run_between_samples_and_a_rerun_resumes(cli, examples, tmp_path, monkeypatch):
    folder = tmp_path / "fid"
    shutil.copytree(examples / "gc_fid", folder, ignore=shutil.ignore_patterns("Elutra output"))
    truth = json.loads((examples / "gc_fid" / "truth.json").read_text())
    first = truth["samples"][sorted(truth["samples"])[0]]
    labels = [{"name": name, "rt": peak["retention_time"]} for name, peak in list(first.items())[:3]]
    (tmp_path / "fid.json").write_text(json.dumps({"schema_version": 1, "mode": "FID", "labels": labels}))
    monkeypatch.setattr("sys.stdout", InterruptAfter("| 1/"))  # while the bar shows the first sample done
    with pytest.raises(KeyboardInterrupt):
        elutra.integrate(folder, tmp_path / "fid.json")
    monkeypatch.undo()
    processed = cli("fid-results", folder / "Elutra output" / "FID_output.json", "--list-processed")
    assert 1 <= len([line for line in processed.splitlines() if line.strip()]) < len(truth["samples"])
    resumed = elutra.integrate(folder, tmp_path / "fid.json", verbose=False)
    assert resumed.complete


def test_integrate_runs_an_fid_method_as_the_cli_does(cli, examples, tmp_path):
    for copy in ("cli", "python"):
        shutil.copytree(examples / "gc_fid", tmp_path / copy, ignore=shutil.ignore_patterns("Elutra output"))
    truth = json.loads((examples / "gc_fid" / "truth.json").read_text())
    first = truth["samples"][sorted(truth["samples"])[0]]
    labels = [{"name": name, "rt": peak["retention_time"]} for name, peak in list(first.items())[:3]]
    (tmp_path / "fid.json").write_text(json.dumps({"schema_version": 1, "mode": "FID", "labels": labels}))
    cli("integrate", "--method", tmp_path / "fid.json", tmp_path / "cli")
    result = elutra.integrate(tmp_path / "python", tmp_path / "fid.json", verbose=False)
    assert result.mode == "FID" and result.complete
    for table in (result.results_file, result.retention_times_file):
        assert read_table(table) == read_table(tmp_path / "cli" / "Elutra output" / os.path.basename(table))
    rows = result.results if isinstance(result.results, list) else result.results.to_dict("records")
    assert len(rows) == len(truth["samples"])
