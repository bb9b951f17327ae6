"""velmora.read: the arrays hold what velmora-cli dump prints of the same
file, the headers and problems what verify reports; memory beyond the
arrays stays small however large the file; the GIL is free while it reads."""

import os
import subprocess
import sys
import textwrap
import threading

import numpy as np
import pytest

import velmora
from conftest import cli_json, make_recording, run_cli

SCALARS = [
    "measurement",
    "record_word_41",
    "record_word_43",
    "record_word_45",
    "record_word_47",
    "record_word_58",
    "record_value_49",
]
CUBES = ["velocity", "byte_array_a", "byte_array_b"]
DTYPES = {
    "measurement": np.uint32,
    "record_value_49": np.int32,
    "velocity": np.int16,
    "byte_array_a": np.uint8,
    "byte_array_b": np.uint8,
}


def assert_same_as_dump(profiles, dumped):
    assert profiles.headers == dumped["headers"]
    rows = dumped["profiles"]
    assert len(profiles) == len(rows)
    for name in SCALARS:
        array = getattr(profiles, name)
        assert array.dtype == DTYPES.get(name, np.uint16), name
        assert array.tolist() == [row[name] for row in rows], name
    for name in CUBES:
        array = getattr(profiles, name)
        assert array.dtype == DTYPES[name], name
        assert array.shape == (len(rows), profiles.cells, profiles.beams), name
        assert array.tolist() == [row[name] for row in rows], name
    assert profiles.time.dtype == np.dtype("datetime64[s]")
    for value, row in zip(profiles.time, rows):
        if np.isnat(value):
            with pytest.raises(ValueError):
                np.datetime64(row["time"], "s")
        else:
            assert str(value) == row["time"]


@pytest.fixture(scope="module")
def recordings(tmp_path_factory):
    """Recordings of every shape that matters to the reading: damage, both
    checksum settings, a time that is no calendar time, one beam, no profile."""
    folder = tmp_path_factory.mktemp("recordings")
    make_recording(folder / "damaged.hbx", "--profiles", 40, "--bad-checksum-every", 7,
                   "--garbage-percent", 10, "--record31-every", 5, "--seed", 3)
    make_recording(folder / "one-beam.hby", "--family", 6, "--beams", 1, "--cells", 7, "--profiles", 9)
    make_recording(folder / "bad-time.hbz", "--family", 5, "--profiles", 3, "--start", "2024-02-29T23:59:30")
    make_recording(folder / "cut.hbx", "--profiles", 5, "--cut", 37)
    make_recording(folder / "no-profiles.hbx", "--profiles", 0)
    return folder


@pytest.mark.parametrize("checksum, down", [(True, False), (False, False), (True, True)])
@pytest.mark.parametrize("name", ["damaged.hbx", "one-beam.hby", "bad-time.hbz", "cut.hbx", "no-profiles.hbx"])
def test_a_recording_reads_as_dump_converts_it(recordings, name, checksum, down):
    path = recordings / name
    options = ([] if checksum else ["--no-checksum"]) + (["--down"] if down else [])
    profiles = velmora.read(path, checksum=checksum, down=down)
    assert_same_as_dump(profiles, cli_json("dump", "--json", *options, str(path)))
    assert profiles.problems == []


@pytest.mark.parametrize("name", ["family2_short.hbx", "family4_damaged.hbx", "family5_long.hbz", "family6_arrays.hby"])
def test_a_sample_reads_the_same_from_the_recording_and_its_converted_file(samples, name):
    recording = samples / name
    run_cli("convert", "--overwrite", str(recording))
    converted = recording.with_suffix(".adp")
    from_recording = velmora.read(recording)
    from_file = velmora.read(converted)
    assert_same_as_dump(from_file, cli_json("dump", "--json", str(converted)))
    for name in ["time", *SCALARS, *CUBES]:
        assert np.array_equal(getattr(from_recording, name), getattr(from_file, name)), name
    # What the conversion showed is what convert shows.
    shown = cli_json("convert", "--json", "--overwrite", str(recording))["messages"]
    assert from_recording.messages == shown


def test_problems_of_a_damaged_converted_file_are_those_of_verify(recordings, tmp_path):
    run_cli("convert", "--overwrite", str(recordings / "damaged.hbx"))
    whole = (recordings / "damaged.adp").read_bytes()
    # A broken record in the middle, and a torn last one.
    damaged = bytearray(whole[:-50])
    damaged[384 + 3 * 322 + 100] ^= 0xFF
    path = tmp_path / "damaged.adp"
    path.write_bytes(bytes(damaged))
    profiles = velmora.read(path)
    verified = cli_json("verify", "--json", str(path))["files"][0]
    assert profiles.problems == verified["problems"] and len(profiles.problems) >= 2
    assert profiles.headers == verified["headers"]
    assert_same_as_dump(profiles, cli_json("dump", "--json", str(path)))


def test_files_without_profiles(tmp_path):
    empty = tmp_path / "empty.adp"
    empty.write_bytes(b"")
    profiles = velmora.read(empty)
    assert profiles.headers is None and len(profiles) == 0 and profiles.problems == []
    assert profiles.velocity.shape == (0, 0, 0)


def test_read_errors(tmp_path, samples):
    with pytest.raises(ValueError, match="checksum and down apply to recordings"):
        velmora.read(tmp_path / "x.adp", checksum=False)
    with pytest.raises(TypeError, match="down: expected True or False"):
        velmora.read(samples / "family2_short.hbx", down="yes")
    # A recording that cannot be read is an error, not an empty result.
    with pytest.raises(velmora.Error, match="Unable to open:\n.*missing.hbx: No such file"):
        velmora.read(tmp_path / "missing.hbx")


def test_the_arrays_own_their_memory(samples):
    profiles = velmora.read(samples / "family2_short.hbx")
    for name in CUBES + SCALARS:
        array = getattr(profiles, name)
        # The block the engine filled, owned through its base: no copy was made.
        assert not array.flags.owndata and array.base is not None and array.flags.c_contiguous
    velocity = profiles.velocity
    del profiles
    assert velocity.sum() == velocity.copy().sum()  # still alive after its Profiles


def test_the_gil_is_released_while_a_file_is_read(tmp_path):
    # The read waits on a FIFO that only this thread fills: with the GIL held
    # it could never be filled. In a subprocess, so that a fault shows as a
    # timeout instead of a hung test run. A FIFO has no size to estimate the
    # profiles from: the columns grow several times on the way.
    recording = make_recording(tmp_path / "run.hbx", "--profiles", 6000, "--cells", 4)
    run_cli("convert", str(recording), check_status=0)
    script = textwrap.dedent(
        """
        import os, sys, threading, numpy, velmora
        fifo, source = sys.argv[1], sys.argv[2]
        os.mkfifo(fifo)
        result = {}
        reader = threading.Thread(target=lambda: result.setdefault("p", velmora.read(fifo)))
        reader.start()
        with open(fifo, "wb") as pipe:
            pipe.write(open(source, "rb").read())
        reader.join()
        piped, whole = result["p"], velmora.read(source)
        for name in ("time", "measurement", "velocity", "byte_array_a", "byte_array_b", "record_value_49"):
            assert numpy.array_equal(getattr(piped, name), getattr(whole, name)), name
        print(len(piped))
        """
    )
    done = subprocess.run(
        [sys.executable, "-c", script, str(tmp_path / "pipe.adp"), str(recording.with_suffix(".adp"))],
        capture_output=True, timeout=120, text=True,
    )
    assert done.returncode == 0, done.stderr
    assert int(done.stdout) == 6000


MEMORY_SCRIPT = textwrap.dedent(
    """
    import sys, velmora

    def peak():
        with open("/proc/self/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) * 1024

    with open("/proc/self/clear_refs", "w") as refs:
        refs.write("5")  # the peak starts again from here
    before = peak()
    profiles = velmora.read(sys.argv[1])
    arrays = sum(a.nbytes for a in vars(profiles).values() if hasattr(a, "nbytes"))
    print(len(profiles), arrays, peak() - before)
    """
)


@pytest.mark.parametrize("suffix", [".hbx", ".adp"])
def test_memory_beyond_the_arrays_is_bounded(tmp_path, suffix):
    recording = make_recording(tmp_path / "large.hbx", "--size", 160 << 20, "--beams", 3, "--cells", 20)
    if suffix == ".adp":
        run_cli("convert", str(recording), check_status=0)
        os.remove(recording)
    path = recording.with_suffix(suffix)
    done = subprocess.run([sys.executable, "-c", MEMORY_SCRIPT, str(path)], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    count, arrays, growth = map(int, done.stdout.split())
    assert count > 500_000 and arrays > 150 << 20
    # Buffers of the reader and the conversion, not a second copy of the data.
    assert growth - arrays < 48 << 20, (growth, arrays)


LIMITED_SCRIPT = textwrap.dedent(
    """
    import resource, sys, velmora

    def size():
        with open("/proc/self/status") as status:
            for line in status:
                if line.startswith("VmSize:"):
                    return int(line.split()[1]) * 1024

    # Address space for the read's buffers and threads, and its headroom.
    limit = size() + int(sys.argv[2])
    resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    try:
        profiles = velmora.read(sys.argv[1])
    except velmora.Error as error:
        print("Error:", error)
    else:
        print(len(profiles), [p["offset"] for p in profiles.problems])
    """
)


def read_in_limited_memory(path, headroom):
    done = subprocess.run([sys.executable, "-c", LIMITED_SCRIPT, str(path), str(headroom)],
                          capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    return done.stdout.strip()


@pytest.fixture(scope="module")
def converted(tmp_path_factory):
    """A converted file of three beams and 20 cells: its header blocks and
    records, and the length of each record."""
    folder = tmp_path_factory.mktemp("converted")
    recording = make_recording(folder / "run.hbx", "--beams", 3, "--cells", 20, "--profiles", 4)
    run_cli("convert", str(recording), check_status=0)
    data = recording.with_suffix(".adp").read_bytes()
    return data[:384], data[384:], (len(data) - 384) // 4


def test_a_file_much_larger_than_its_profiles_reserves_what_they_need(tmp_path, converted):
    # A sparse file of 1 GiB, four profiles and then nothing: its size
    # would have the columns take more than the system gives, which is no
    # reason to fail a read of four profiles.
    headers, records, length = converted
    path = tmp_path / "sparse.adp"
    with open(path, "wb") as out:
        out.write(headers + records)
        out.truncate(1 << 30)
    assert read_in_limited_memory(path, 256 << 20) == f"4 [{384 + 4 * length}]"


def test_profiles_beyond_the_memory_are_an_error_naming_the_size(tmp_path, converted):
    headers, records, length = converted
    path = tmp_path / "large.adp"
    count = (384 << 20) // length
    with open(path, "wb") as out:
        out.write(headers + records[:length] * count)
    text = read_in_limited_memory(path, 256 << 20)
    assert text.startswith(f"Error: Unable to read:\n{path}: Cannot allocate memory (arrays of "), text
    assert text.endswith(" profiles)") and "bytes, for" in text
    # Given the memory, the same file reads whole.
    assert read_in_limited_memory(path, 1 << 30) == f"{count} []"
