"""The xarray backend: converted files opened lazily, recordings converted
in memory or through a cache folder, many files as one Dataset."""

import os
import random
import warnings

import numpy as np
import pytest
import xarray

import velmora

from conftest import make_recording, run_cli

HEADERS = 384


def without_history(dataset):
    dataset.attrs.pop("history")
    dataset.attrs.pop("date_created")
    return dataset


def converted_run(path, profiles):
    """A recording of `profiles` profiles of 3 beams and 6 cells a minute
    apart, its converted file, and the length of a record."""
    recording = make_recording(path, "--beams", 3, "--cells", 6, "--profiles", profiles,
                               "--start", "2025-03-01T00:00:00", "--interval", 60)
    run_cli("convert", str(recording), check_status=0)
    converted = recording.with_suffix(".adp")
    return recording, converted, (converted.stat().st_size - HEADERS) // profiles


@pytest.fixture(scope="module")
def season(tmp_path_factory):
    """A recording of 40 profiles, its converted file, and the length of a
    record."""
    return converted_run(tmp_path_factory.mktemp("season") / "run.hbx", 40)


def test_the_backend_is_registered_and_knows_the_files(season, tmp_path):
    recording, converted, _ = season
    assert "velmora" in xarray.backends.list_engines()
    backend = xarray.backends.list_engines()["velmora"]
    # By the name, and by the first bytes whatever the name.
    assert backend.guess_can_open(str(recording)) and backend.guess_can_open(converted)
    for source, name in ((converted, "converted.bin"), (recording, "recording.bin"), (converted, "x.nc")):
        copy = tmp_path / name
        copy.write_bytes(source.read_bytes()[:512])
        assert backend.guess_can_open(copy), name
    (tmp_path / "notes.txt").write_bytes(b"\x10\x01\x40\x00 and then text")
    assert not backend.guess_can_open(tmp_path / "notes.txt")
    assert not backend.guess_can_open(tmp_path / "missing.nc")


def test_a_converted_file_opens_as_read_and_the_export_give_it(season, tmp_path):
    _, converted, _ = season
    opened = xarray.open_dataset(converted, engine="velmora")
    assert not opened.velocity.variable._in_memory
    expected = without_history(velmora.read(converted).to_xarray())
    xarray.testing.assert_identical(without_history(opened.load()), expected)
    out = tmp_path / "out.nc"
    velmora.export_netcdf(out, converted)
    with xarray.open_dataset(out) as exported:
        xarray.testing.assert_identical(without_history(exported.load()), expected)
    metadata = {"global": {"title": "Run"}, "position": {"latitude": 54.2, "longitude": 7.9, "instrument_depth": 25.0},
                "variables": {"velocity": {"units": "mm s-1", "scale_factor": 0.001}}}
    with_metadata = xarray.open_dataset(converted, engine="velmora", metadata=metadata)
    xarray.testing.assert_identical(without_history(with_metadata.load()),
                                    without_history(velmora.read(converted).to_xarray(metadata=metadata)))


@pytest.mark.parametrize(
    "rows",
    [slice(0, 1), slice(19, 22), slice(39, 40), slice(5, 5), slice(None, None, 7), slice(30, 2, -3), [39, 0, 0, 17]],
    ids=["first", "middle", "last", "empty", "steps", "backwards", "picked"],
)
def test_slices_read_lazily_equal_the_full_read(season, rows):
    _, converted, _ = season
    full = velmora.read(converted).to_xarray()
    lazy = xarray.open_dataset(converted, engine="velmora")
    for name in ("velocity", "byte_array_a", "byte_array_b", "measurement", "record_value_49"):
        np.testing.assert_array_equal(lazy[name].isel(time=rows).values, full[name].isel(time=rows).values)
    np.testing.assert_array_equal(lazy.velocity.isel(time=rows, beam=1, cell=slice(2, 4)).values,
                                  full.velocity.isel(time=rows, beam=1, cell=slice(2, 4)).values)


def test_a_slice_reads_only_its_own_records(season, tmp_path):
    # Records outside the slice changed after opening are never read; the
    # first record changed is then no longer found, which is an error.
    _, converted, length = season
    path = tmp_path / "run.adp"
    data = bytearray(converted.read_bytes())
    path.write_bytes(data)
    lazy = xarray.open_dataset(path, engine="velmora", cache=False)
    expected = velmora.read(converted).velocity
    data[HEADERS + 100 : HEADERS + 110] = b"\xff" * 10
    path.write_bytes(data)
    np.testing.assert_array_equal(lazy.velocity[10:30].values, expected[10:30])
    with pytest.raises(velmora.ReadError, match="Unable to read"):
        lazy.velocity[0:2].values


def test_chunks_give_dask_arrays(season):
    import dask.array

    _, converted, _ = season
    chunked = xarray.open_dataset(converted, engine="velmora", chunks={"time": 7})
    assert isinstance(chunked.velocity.data, dask.array.Array) and chunked.velocity.data.chunks[0][0] == 7
    np.testing.assert_array_equal(chunked.velocity.mean("time").compute().values,
                                  velmora.read(converted).velocity.mean(axis=0))


def checksum_and_torn(data, length):
    data = bytearray(data)
    data[HEADERS + 5 * length + 90] ^= 0xFF  # a value of the sixth record: its checksum fails
    return data[: HEADERS + 39 * length + 20]  # the last record torn


@pytest.mark.parametrize(
    "damage, profiles, problems, first_problem",
    [
        (checksum_and_torn, 38, 2, lambda length: HEADERS + 5 * length),
        # The records that are left still follow one another.
        (lambda data, length: data[: HEADERS + 39 * length + 20], 39, 1, lambda length: HEADERS + 39 * length),
        (lambda data, length: data[HEADERS:], 40, 1, lambda length: 0),
    ],
    ids=["checksum and torn", "torn", "no header blocks"],
)
def test_a_damaged_file_serves_its_sound_records_and_reports_the_rest(season, tmp_path, damage, profiles, problems,
                                                                      first_problem):
    _, converted, length = season
    path = tmp_path / "damaged.adp"
    path.write_bytes(damage(converted.read_bytes(), length))
    read = velmora.read(path)
    with pytest.warns(velmora.ProblemWarning, match=f"damaged.adp: {problems} problems, the first at offset {first_problem(length)}"):
        opened = xarray.open_dataset(path, engine="velmora")
    assert opened.encoding["problems"] == read.problems and len(read.problems) == problems
    assert opened.sizes["time"] == profiles
    xarray.testing.assert_identical(without_history(opened.load()), without_history(read.to_xarray()))


def with_times(data, length, times):
    """The converted file's bytes with the records' times set, each record's
    checksum made right again: (record, (year, month, day, hour, minute,
    second)) pairs, as the record holds them."""
    data = bytearray(data)
    for record, (year, month, day, hour, minute, second) in times:
        at = HEADERS + record * length
        data[at + 18 : at + 26] = bytes([year & 0xFF, year >> 8, day, month, minute, hour, 0, second])
        checksum = (0xA596 + sum(data[at : at + length - 2])) & 0xFFFF
        data[at + length - 2 : at + length] = checksum.to_bytes(2, "little")
    return bytes(data)


ODD_TIMES = [
    (3, (2025, 13, 1, 0, 0, 0)),  # no such month
    (4, (2025, 3, 1, 24, 0, 0)),  # no such hour
    (5, (2024, 2, 29, 23, 59, 59)),  # a leap day
    (6, (2023, 2, 29, 0, 0, 0)),  # no leap day that year
    (7, (2024, 2, 29, 0, 0, 60)),  # the day before's date, no such second
    (8, (2024, 2, 29, 0, 0, 1)),  # the same date again, valid
    (9, (0, 0, 0, 0, 0, 0)),
]


@pytest.mark.parametrize(
    "make",
    [
        lambda data, length: data[:HEADERS],
        lambda data, length: with_times(data, length, ODD_TIMES),
        lambda data, length: with_times(data, length, [(r, (2025 + r // 10, 12, 31, 23, 59, r)) for r in range(40)]),
        lambda data, length: with_times(data, length, [(r, (2025, 3, 1 + r % 3, 12, 0, r)) for r in range(40)]),
    ],
    ids=["headers only", "odd times", "new years", "days of a month"],
)
def test_intact_files_open_as_read_gives_them(season, tmp_path, make):
    _, converted, length = season
    path = tmp_path / "run.adp"
    path.write_bytes(make(converted.read_bytes(), length))
    read = velmora.read(path)
    assert read.problems == []
    with warnings.catch_warnings():
        warnings.simplefilter("error", velmora.ProblemWarning)
        opened = xarray.open_dataset(path, engine="velmora")
    xarray.testing.assert_identical(without_history(opened.load()), without_history(read.to_xarray()))


@pytest.fixture(scope="module")
def long_run(tmp_path_factory):
    """A converted file of about 5 MiB (a profile a minute over 24 days),
    large enough to be indexed in parts side by side, and the length of a
    record."""
    _, converted, length = converted_run(tmp_path_factory.mktemp("long") / "long.hbx", 34000)
    return converted, length


def broken_checksum(data, length, record):
    data = bytearray(data)
    data[HEADERS + record * length + 90] ^= 0xFF
    return bytes(data)


@pytest.mark.parametrize(
    "damage, problems",
    [
        (lambda data, length: data, 0),
        # One record of each end: the first part's and the last part's.
        (lambda data, length: broken_checksum(broken_checksum(data, length, 3), length, 33990), 2),
        (lambda data, length: data + b"\xa5", 1),
    ],
    ids=["intact", "a record damaged in the first and in the last part", "a byte beyond the last record"],
)
def test_a_file_indexed_in_parts_opens_as_read_gives_it(long_run, tmp_path, damage, problems):
    converted, length = long_run
    path = tmp_path / "long.adp"
    path.write_bytes(damage(converted.read_bytes(), length))
    read = velmora.read(path)
    assert len(read.problems) == problems
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", velmora.ProblemWarning)
        opened = xarray.open_dataset(path, engine="velmora")
    assert opened.encoding["problems"] == read.problems
    np.testing.assert_array_equal(opened.time.values, read.time.astype("datetime64[ns]"))
    for rows in (slice(0, 5), slice(16990, 17010), slice(33900, None)):
        np.testing.assert_array_equal(opened.velocity[rows].values, read.velocity[rows])


def test_failures_raise_as_read_does(tmp_path):
    with pytest.raises(FileNotFoundError):
        xarray.open_dataset(tmp_path / "missing.adp", engine="velmora")
    (tmp_path / "notes.adp").write_bytes(b"some text\n" * 50)
    with pytest.raises(velmora.FormatError):
        xarray.open_dataset(tmp_path / "notes.adp", engine="velmora")
    with pytest.raises(ValueError, match="recordings"):
        xarray.open_dataset(tmp_path / "notes.adp", engine="velmora", down=True)


def test_a_recording_opens_in_memory_or_through_the_cache(season, tmp_path):
    recording, _, _ = season
    expected = without_history(velmora.read(recording).to_xarray())
    eager = xarray.open_dataset(recording, engine="velmora")
    xarray.testing.assert_identical(without_history(eager.load()), expected)

    cache = tmp_path / "cache"
    for _ in range(2):
        cached = xarray.open_dataset(recording, engine="velmora", cache_dir=cache)
        assert not cached.velocity.variable._in_memory
        xarray.testing.assert_identical(without_history(cached.load()), expected)
    assert [name.endswith(".adp") for name in os.listdir(cache)] == [True]
    written = cache / os.listdir(cache)[0]
    before = written.stat().st_mtime_ns
    again = xarray.open_dataset(recording, engine="velmora", cache_dir=os.fsencode(cache))
    assert written.stat().st_mtime_ns == before and again.sizes["time"] == 40


@pytest.mark.parametrize(
    "arguments",
    [{"data_vars": "minimal"}, {"data_vars": "minimal", "coords": "minimal", "compat": "override"}],
    ids=["compared", "taken from the first file"],
)
def test_open_mfdataset_puts_files_in_time_order(season, tmp_path, arguments):
    _, converted, length = season
    data = converted.read_bytes()
    paths = []
    for part, (first, last) in enumerate([(0, 9), (9, 25), (25, 40)]):
        path = tmp_path / f"part{part}.adp"
        path.write_bytes(data[:HEADERS] + data[HEADERS + first * length : HEADERS + last * length])
        paths.append(path)
    random.Random(3).shuffle(paths)
    assert paths[0].name != "part0.adp"
    full = velmora.read(converted).to_xarray()
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", FutureWarning)
        season_data = xarray.open_mfdataset(paths, engine="velmora", chunks={"time": 8}, **arguments)
    np.testing.assert_array_equal(season_data.time.values, full.time.values)
    assert sorted(season_data.variables) == sorted(full.variables)
    for name in full.variables:
        xarray.testing.assert_identical(season_data[name].load(), full[name])


@pytest.mark.parametrize(
    "seconds, reason",
    [
        ([], None),
        ([5], None),
        ([1, 2, 3], None),
        ([1, 2, 2, 3], "times not strictly increasing at profile 2"),
        ([1, 3, 2, None], "times not strictly increasing at profile 2"),
        ([1, 2, None, 1], "no calendar time at profile 2"),
        ([None, 1, 2], "no calendar time at profile 0"),
    ],
)
def test_the_first_profile_that_keeps_times_from_being_the_axis(seconds, reason):
    from velmora._dataset import layout_reason

    times = np.array([np.datetime64("NaT") if s is None else np.datetime64(s, "s") for s in seconds], dtype="datetime64[s]")
    assert layout_reason(times) == reason


def seconds_of(values):
    return np.array([np.datetime64("NaT") if s is None else np.datetime64(int(s), "s") for s in values], dtype="datetime64[s]")


@pytest.mark.parametrize(
    "seconds, resolution",
    [
        ([0, 60, 120], "PT1M"),
        ([0, 10, 40, 100], "PT30S"),  # the lower median of 10, 30 and 60
        ([0, 10, None, 40, 40], "PT10S"),  # NaT left out, steps of 0 too
        ([5], None),
        ([5, 5], None),
        (np.cumsum(np.arange(1, (1 << 16) + 2)), "PT9H6M9S"),  # as many different steps as are kept
        (np.cumsum(np.arange(1, (1 << 16) + 3)), None),  # one more
    ],
)
def test_the_time_coverage_resolution_is_the_median_step(seconds, resolution):
    from velmora._dataset import time_coverage

    coverage = time_coverage(seconds_of(list(seconds)))
    assert coverage.get("time_coverage_resolution") == resolution
    assert coverage["time_coverage_start"] == str(np.datetime64(int(min(s for s in seconds if s is not None)), "s"))
