"""export_netcdf writes the file of velmora-cli export --netcdf, and
to_xarray gives the Dataset that xarray reads from it."""

import json
import struct
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import velmora
from conftest import make_recording, run_cli

xarray = pytest.importorskip("xarray")
pytestmark = pytest.mark.skipif(not velmora._engine.has_netcdf, reason="built without the NetCDF export")


def without_history(dataset):
    """The dataset without what tells when it was made."""
    dataset = dataset.copy()
    dataset.attrs.pop("history")
    dataset.attrs.pop("date_created")
    return dataset


@pytest.fixture(scope="module")
def inputs(tmp_path_factory):
    folder = tmp_path_factory.mktemp("inputs")
    make_recording(folder / "damaged.hbx", "--profiles", 30, "--bad-checksum-every", 6, "--garbage-percent", 10)
    make_recording(folder / "bad-time.hbz", "--family", 5, "--profiles", 3, "--start", "2024-02-29T23:59:30")
    make_recording(folder / "one-beam.hby", "--family", 6, "--beams", 1, "--cells", 7, "--profiles", 9)
    run_cli("convert", str(folder / "one-beam.hby"), check_status=0)
    run_cli("convert", str(folder / "bad-time.hbz"), check_status=0)
    torn = (folder / "one-beam.adp").read_bytes()[:-20]
    (folder / "torn.adp").write_bytes(torn)
    (folder / "empty.adp").write_bytes(b"")
    # Month 13 in the third profile (record offset 21), its checksum set again.
    data = bytearray((folder / "one-beam.adp").read_bytes())
    start, length = 384 + 2 * 110, 110
    data[start + 21] = 13
    struct.pack_into("<H", data, start + length - 2, (0xA596 + sum(data[start : start + length - 2])) & 0xFFFF)
    (folder / "bad-clock.adp").write_bytes(bytes(data))
    # A cell size of 1 m and a blanking of 0.5 m in the header.
    data = bytearray((folder / "one-beam.adp").read_bytes())
    struct.pack_into("<HH", data, 128 + 20, 100, 50)
    (folder / "sized.adp").write_bytes(bytes(data))
    return folder


METADATA = {
    "global": {"title": "K1", "summary": "Currents.", "project_year": 2026, "bounds": [1, 2.5]},
    "position": {"latitude": -33.5, "longitude": 151.25, "instrument_depth": 12.0},
    "variables": {
        "velocity": {"units": "m s-1", "scale_factor": 0.001},
        "byte_array_b": {"valid_range": [0, 200]},
        "distance": {"comment": "from the header"},
    },
}


@pytest.mark.parametrize(
    "name, options",
    [
        ("damaged.hbx", {}),
        ("damaged.hbx", {"checksum": False, "down": True}),
        ("bad-time.hbz", {}),
        ("one-beam.adp", {}),
        ("torn.adp", {}),
        ("empty.adp", {}),
        ("bad-clock.adp", {}),
    ],
)
def test_to_xarray_is_the_exported_dataset(inputs, tmp_path, name, options):
    path = str(inputs / name)
    out = tmp_path / "out.nc"
    written = velmora.export_netcdf(out, [path], **options)
    profiles = velmora.read(path, **options)
    assert written["profiles"] == len(profiles) and written["order"] == [path]
    with xarray.open_dataset(out) as exported:
        xarray.testing.assert_identical(without_history(profiles.to_xarray()), without_history(exported.load()))
        assert exported.attrs["history"].endswith(" velmora.export_netcdf")


def test_the_profile_layout_is_the_exported_one(inputs, tmp_path):
    # Asked for, and chosen by a time that is no calendar time.
    out = tmp_path / "out.nc"
    written = velmora.export_netcdf(out, [inputs / "one-beam.adp"], profile_dimension=True)
    assert written["layout_reason"] is None
    dataset = velmora.read(inputs / "one-beam.adp").to_xarray(profile_dimension=True)
    with xarray.open_dataset(out) as exported:
        xarray.testing.assert_identical(without_history(dataset), without_history(exported.load()))
        assert exported["time"].dims == ("profile",)
    written = velmora.export_netcdf(out, [inputs / "bad-clock.adp"])
    assert written["layout_reason"] == "no calendar time at profile 2"
    with xarray.open_dataset(out) as exported:
        assert list(np.isnat(exported["time"].values)) == [False, False, True] + [False] * 6


@pytest.mark.parametrize("name", ["sized.adp", "one-beam.adp", "bad-clock.adp"])
def test_to_xarray_with_metadata_is_the_exported_dataset(inputs, tmp_path, name):
    out = tmp_path / "out.nc"
    velmora.export_netcdf(out, [inputs / name], metadata=METADATA)
    dataset = velmora.read(inputs / name).to_xarray(metadata=METADATA)
    with xarray.open_dataset(out) as exported:
        xarray.testing.assert_identical(without_history(dataset), without_history(exported.load()))
        assert exported.attrs["title"] == "K1" and exported["velocity"].dtype.kind == "f"
        assert ("depth" in exported.coords) == (name == "sized.adp")


def test_bad_metadata_raises_and_writes_nothing(inputs, tmp_path):
    out = tmp_path / "out.nc"
    for metadata, message in [
        ({"variables": {"speed": {}}}, "metadata: variables.speed: the file has no such variable"),
        ({"position": {"latitude": 100, "longitude": 0}}, "position.latitude: expected a number from -90 to 90"),
        ({"global": {"x": float("nan")}}, "metadata: Out of range float values"),
        ({"global": {"x": object()}}, "metadata: Object of type object is not JSON serializable"),
    ]:
        with pytest.raises(ValueError, match=message):
            velmora.export_netcdf(out, [inputs / "one-beam.adp"], metadata=metadata)
        with pytest.raises(ValueError, match=message):
            velmora.read(inputs / "one-beam.adp").to_xarray(metadata=metadata)
    with pytest.raises(TypeError, match="metadata: expected a dict"):
        velmora.export_netcdf(out, [inputs / "one-beam.adp"], metadata="{}")
    assert list(tmp_path.iterdir()) == []


def test_the_export_is_the_cli_export(inputs, tmp_path):
    paths = [str(inputs / "damaged.hbx"), str(inputs / "bad-time.hbz")]
    velmora.export_netcdf(tmp_path / "python.nc", paths)
    run_cli("export", "--netcdf", str(tmp_path / "cli.nc"), *paths)
    with xarray.open_dataset(tmp_path / "python.nc") as ours, xarray.open_dataset(tmp_path / "cli.nc") as theirs:
        xarray.testing.assert_identical(without_history(ours.load()), without_history(theirs.load()))


def test_export_failures_raise_and_write_nothing(inputs, tmp_path):
    out = tmp_path / "out.nc"
    with pytest.raises(velmora.Error, match="Unable to append file.\nNumber of cells or beams differ."):
        velmora.export_netcdf(out, [inputs / "damaged.hbx", inputs / "one-beam.adp"])
    with pytest.raises(velmora.Error, match="Unable to open:\n.*missing.adp: No such file"):
        velmora.export_netcdf(out, [inputs / "missing.adp"])
    assert not out.exists() and list(tmp_path.iterdir()) == []
    with pytest.raises(ValueError, match="paths: no file given"):
        velmora.export_netcdf(out, [])
    with pytest.raises(TypeError, match="out: expected a path"):
        velmora.export_netcdf(None, [inputs / "damaged.hbx"])


def test_more_recordings_than_a_batch_converts_are_refused(inputs, tmp_path):
    one = (inputs / "bad-time.hbz").read_bytes()
    recordings = []
    for i in range(65):
        recordings.append(tmp_path / f"r{i:02}.hbz")
        recordings[-1].write_bytes(one)
    out = tmp_path / "out.nc"
    with pytest.raises(ValueError, match="paths: at most 64 recordings are converted in one batch, got 65"):
        velmora.export_netcdf(out, recordings)
    assert not out.exists()
    # Converted files are no part of the batch.
    written = velmora.export_netcdf(out, recordings[:64] + [inputs / "bad-time.adp"])
    assert len(written["order"]) == 65 and written["profiles"] == 65 * 3


THREADS_SCRIPT = textwrap.dedent(
    """
    import json, sys, threading, velmora
    folder, inputs = sys.argv[1], json.loads(sys.argv[2])
    results = {}

    def export(thread):
        for i in range(50):
            name, k = f"{folder}/{thread}-{i}.nc", (thread + i) % len(inputs)
            results[name] = k, velmora.export_netcdf(name, inputs[k])

    threads = [threading.Thread(target=export, args=(t,)) for t in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    print(json.dumps(results))
    """
)


def test_exports_on_threads_write_what_one_thread_writes(inputs, tmp_path):
    # The netCDF and HDF5 libraries are shared by every export of the
    # process; unguarded, exports side by side crash or tear each other's
    # files. In a subprocess, so that a crash fails this test only.
    batches = [[str(inputs / "damaged.hbx")], [str(inputs / "one-beam.adp")], [str(inputs / "torn.adp")]]
    folder = tmp_path / "threads"
    folder.mkdir()
    done = subprocess.run([sys.executable, "-c", THREADS_SCRIPT, str(folder), json.dumps(batches)],
                          capture_output=True, text=True, timeout=600)
    assert done.returncode == 0, done.stderr
    results = json.loads(done.stdout)
    assert len(results) == 200
    expected = []
    for k, batch in enumerate(batches):
        written = velmora.export_netcdf(tmp_path / f"alone-{k}.nc", batch)
        with xarray.open_dataset(tmp_path / f"alone-{k}.nc") as alone:
            expected.append((written, without_history(alone.load())))
    for name, (k, written) in results.items():
        alone_written, alone = expected[k]
        assert written == alone_written, name
        with xarray.open_dataset(name) as exported:
            xarray.testing.assert_identical(without_history(exported.load()), alone)
