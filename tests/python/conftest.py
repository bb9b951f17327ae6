"""Shared fixtures: the built tools, the bundled samples, generated recordings.

CTest sets VELMORA_CLI, VELMORA_MKREC, VELMORA_SAMPLES and PYTHONPATH (the
build tree's package); see tests/python/CMakeLists.txt.
"""

import json
import os
import shutil
import subprocess

import pytest

CLI = os.environ.get("VELMORA_CLI", "velmora-cli")
MKREC = os.environ.get("VELMORA_MKREC", "velmora-mkrec")
SAMPLES = os.environ.get("VELMORA_SAMPLES", os.path.join(os.path.dirname(__file__), "..", "..", "samples"))


def run_cli(*args, cwd=None, check_status=None):
    """velmora-cli with the arguments; the completed process."""
    done = subprocess.run([CLI, *args], cwd=cwd, capture_output=True, stdin=subprocess.DEVNULL)
    if check_status is not None:
        assert done.returncode == check_status, done.stderr.decode(errors="replace")
    return done


def cli_json(*args, cwd=None):
    """The JSON that velmora-cli prints, whatever its exit status."""
    done = run_cli(*args, cwd=cwd)
    assert done.stdout, done.stderr.decode(errors="replace")
    return json.loads(done.stdout)


def make_recording(path, *args):
    """A recording written by velmora-mkrec with the options."""
    subprocess.run([MKREC, "-o", str(path), *map(str, args)], check=True, capture_output=True)
    return path


@pytest.fixture
def samples(tmp_path):
    """A copy of the bundled samples in a fresh folder, which is also the
    working folder: paths in the results are the same on both sides."""
    folder = tmp_path / "samples"
    folder.mkdir()
    for name in sorted(os.listdir(SAMPLES)):
        if name.endswith((".hbx", ".hby", ".hbz")):
            shutil.copy(os.path.join(SAMPLES, name), folder / name)
    return folder
