"""examples/convert_archive.py on dask: every output byte for byte what
velmora-cli convert makes of the same recording, and a row per recording."""

import logging
import os
import shutil
import subprocess
import sys

import pytest

from conftest import SAMPLES, make_recording, run_cli

EXAMPLE = os.path.join(os.environ.get("VELMORA_EXAMPLES", os.path.join(os.path.dirname(__file__), "..", "..", "examples")), "convert_archive.py")


def make_tree(root):
    """Recordings in nested folders: samples, a damaged one, one beam, a
    name in upper case, and a file that is no recording."""
    (root / "2024" / "mooring-a").mkdir(parents=True)
    (root / "2024" / "mooring-b").mkdir(parents=True)
    (root / "2025").mkdir()
    for name in sorted(os.listdir(SAMPLES)):
        shutil.copy(os.path.join(SAMPLES, name), root / "2024" / "mooring-a" / name)
    make_recording(root / "2024" / "mooring-b" / "damaged.hbx", "--profiles", 30, "--bad-checksum-every", 4, "--garbage-percent", 5)
    make_recording(root / "2024" / "mooring-b" / "one-beam.hby", "--family", 6, "--beams", 1, "--cells", 5, "--profiles", 8)
    make_recording(root / "2025" / "RUN7.HBZ", "--family", 5, "--profiles", 12)
    (root / "2025" / "notes.txt").write_text("not a recording")
    return sorted(str(p.relative_to(root)) for p in root.rglob("*") if p.suffix.lower() in (".hbx", ".hby", ".hbz"))


def converted_files(root):
    return {str(p.relative_to(root)): p.read_bytes() for p in root.rglob("*.adp")}


def expected_outputs(tree, tmp_path):
    """Each recording converted on its own by velmora-cli, in a copy of the tree."""
    copy = tmp_path / "by-cli"
    shutil.copytree(tree, copy)
    for recording in sorted(copy.rglob("*")):
        if recording.suffix.lower() in (".hbx", ".hby", ".hbz"):
            run_cli("convert", str(recording))
    return converted_files(copy)


def check_run(done, recordings, tree, expected):
    assert done.returncode == 0, done.stderr
    outputs = converted_files(tree)
    assert set(outputs) == set(expected) and len(outputs) == len(recordings)
    for name, data in expected.items():
        assert outputs[name] == data, name
    lines = done.stdout.splitlines()
    assert lines[0].split()[:2] == ["recording", "output"]
    for recording in recordings:
        assert any(line.startswith(recording + " ") for line in lines), recording


def test_a_tree_converted_on_a_local_cluster_of_two_workers(tmp_path):
    tree = tmp_path / "archive"
    recordings = make_tree(tree)
    expected = expected_outputs(tree, tmp_path)
    done = subprocess.run([sys.executable, EXAMPLE, "--workers", "2", str(tree)], capture_output=True, text=True, timeout=600)
    check_run(done, recordings, tree, expected)
    damaged = next(line for line in done.stdout.splitlines() if line.startswith("2024/mooring-b/damaged.hbx"))
    assert damaged.split()[2:4] == ["30", "7"]

    # A second run keeps what exists, says so, and fails.
    again = subprocess.run([sys.executable, EXAMPLE, "--workers", "2", str(tree)], capture_output=True, text=True, timeout=600)
    assert again.returncode == 1 and again.stdout.count("(exists)") == len(recordings)
    assert converted_files(tree) == expected


def test_a_tree_converted_on_an_existing_cluster(tmp_path):
    distributed = pytest.importorskip("distributed")
    tree = tmp_path / "archive"
    recordings = make_tree(tree)
    expected = expected_outputs(tree, tmp_path)
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                                  silence_logs=logging.ERROR) as cluster:
        done = subprocess.run([sys.executable, EXAMPLE, "--scheduler", cluster.scheduler_address, str(tree)],
                              capture_output=True, text=True, timeout=600)
        assert len(cluster.workers) == 2
    check_run(done, recordings, tree, expected)
