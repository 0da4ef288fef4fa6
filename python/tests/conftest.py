"""Fixtures of the elutra tests: the example data written by elutra-cli, the C++ program whose
results the module must reproduce."""

import os
import subprocess

import pytest


@pytest.fixture(scope="session")
def cli():
    """Runs elutra-cli (ctest names it in ELUTRA_CLI) and returns its standard output."""
    program = os.environ.get("ELUTRA_CLI")
    if not program or not os.path.exists(program):
        pytest.fail("ELUTRA_CLI must name the elutra-cli program (ctest sets it)")

    def run(*arguments):
        done = subprocess.run(
            [program, *map(str, arguments)], capture_output=True, text=True, timeout=300,
            env={**os.environ, "QT_QPA_PLATFORM": "offscreen"})
        assert done.returncode == 0, done.stderr
        return done.stdout

    return run


@pytest.fixture(scope="session")
def examples(cli, tmp_path_factory):
    """The example folders (agilent_raw, waters_raw, ic_ms, hplc_csv, gc_fid, ...), written once."""
    folder = tmp_path_factory.mktemp("examples")
    cli("make-examples", folder)
    return folder
