"""convert, scan, info and plan give what velmora-cli's JSON holds, and
reject bad arguments with TypeError or ValueError naming the argument."""

import datetime
import os
import shutil

import pytest

import velmora
from conftest import cli_json, make_recording

RECORDINGS = ["family2_short.hbx", "family4_damaged.hbx", "family5_long.hbz", "family6_arrays.hby"]
AT = "2025-06-30T12:00:00"


def twin(samples, tmp_path):
    """A second copy of the samples, for the other side of a comparison."""
    other = tmp_path / "twin"
    shutil.copytree(samples, other)
    return other


@pytest.mark.parametrize(
    "kwargs, options",
    [
        ({}, []),
        ({"append": True}, ["--append"]),
        ({"checksum": False, "down": True, "keep_order": True}, ["--no-checksum", "--down", "--keep-order"]),
    ],
    ids=["separate", "append", "options"],
)
def test_convert_matches_the_cli_json_and_bytes(samples, tmp_path, monkeypatch, kwargs, options):
    other = twin(samples, tmp_path)
    expected = cli_json("convert", "--json", *options, *RECORDINGS, cwd=other)
    monkeypatch.chdir(samples)
    assert velmora.convert(RECORDINGS, **kwargs) == expected
    outputs = sorted(name for name in os.listdir(other) if name.endswith(".adp"))
    assert outputs == sorted(name for name in os.listdir(samples) if name.endswith(".adp"))
    for name in outputs:
        assert (samples / name).read_bytes() == (other / name).read_bytes(), name


def test_convert_answers_the_replace_question_from_overwrite(samples, tmp_path, monkeypatch):
    monkeypatch.chdir(samples)
    (samples / "family2_short.adp").write_bytes(b"kept")
    declined = velmora.convert("family2_short.hbx")
    other = twin(samples, tmp_path)
    assert declined == cli_json("convert", "--json", "--no-overwrite", "family2_short.hbx", cwd=other)
    assert declined["completed"] is False and declined["questions"]
    assert (samples / "family2_short.adp").read_bytes() == b"kept"

    replaced = velmora.convert([samples / "family2_short.hbx"], overwrite=True)
    assert replaced["completed"] is True and replaced["FilesConverted"] == 1
    cli_json("convert", "--json", "--overwrite", "family2_short.hbx", cwd=other)
    assert (samples / "family2_short.adp").read_bytes() == (other / "family2_short.adp").read_bytes()


def test_convert_reports_messages_in_the_result(samples, monkeypatch):
    monkeypatch.chdir(samples)
    result = velmora.convert(["missing.hbx", "notes.txt"], keep_order=True)
    assert result["messages"] == ["Unable to open:\rmissing.hbx"]
    assert result == cli_json("convert", "--json", "--keep-order", "missing.hbx", "notes.txt", cwd=samples)


@pytest.mark.parametrize("name", RECORDINGS)
def test_scan_and_info_match_the_cli(samples, monkeypatch, name):
    monkeypatch.chdir(samples)
    assert velmora.scan(name) == cli_json("scan", "--json", name, cwd=samples)
    assert velmora.scan(name, checksum=False) == cli_json("scan", "--json", "--no-checksum", name, cwd=samples)
    assert velmora.info(name, at=AT) == cli_json("info", "--json", "--at", AT, name, cwd=samples)
    at = datetime.datetime(2025, 6, 30, 12, 0, 0)
    assert velmora.info(os.fsencode(name), at=at) == velmora.info(name, at=AT)


def test_scan_of_a_damaged_recording_lists_its_checksum_failures(tmp_path):
    path = make_recording(tmp_path / "damaged.hbx", "--profiles", 12, "--bad-checksum-every", 4)
    found = velmora.scan(path)
    assert len(found["checksum_failures"]) == 3
    assert found == cli_json("scan", "--json", str(path))


@pytest.mark.parametrize(
    "kwargs, options",
    [
        ({}, []),
        ({"family": 2}, ["--family", "2"]),
        ({"family": 5, "beams": 4, "frequency": 1e6}, ["--family", "5", "--beams", "4", "--frequency", "1e6"]),
        ({"family": -7, "frequency": 400000}, ["--family", "-7", "--frequency", "400000"]),
        (
            {"family": 2, "settings": {"CellCount": 500, "VerticalRanges": (1.5, 2, 3), "ScheduleStartDate": "2025-07-01T00:00:00"}},
            ["--family", "2", "--set", "CellCount=500", "--set", "VerticalRanges=1.5,2,3", "--set", "ScheduleStartDate=2025-07-01T00:00:00"],
        ),
        (
            {"family": 3, "settings": [("CellSize", float("nan")), ("SettingsImported", 0)]},
            ["--family", "3", "--set", "CellSize=nan", "--set", "SettingsImported=0"],
        ),
    ],
    ids=["constructed", "family", "beams-frequency", "outside-families", "settings", "pairs-nan"],
)
def test_plan_matches_the_cli(kwargs, options):
    # The model's message is per thread: one interpreter runs many commands
    # where the tool runs one, and none may see what another left.
    assert velmora.plan(family=2, settings={"CellCount": 500}, at=AT)["SettingsMessage"]
    assert velmora.plan(at=AT, **kwargs) == cli_json("plan", "--json", "--at", AT, *options)


@pytest.mark.parametrize(
    "call, error, text",
    [
        (lambda: velmora.plan(beams=0), ValueError, "beams: expected a whole number from 1 to 32767"),
        (lambda: velmora.plan(family=2**31), ValueError, "family:"),
        (lambda: velmora.plan(frequency=float("inf")), ValueError, "frequency: expected a finite number"),
        (lambda: velmora.plan(frequency=-1), ValueError, "frequency:"),
        (lambda: velmora.plan(beams=3.0), TypeError, "beams: expected an integer"),
        (lambda: velmora.plan(family=True), TypeError, "family: expected an integer"),
        (lambda: velmora.plan(frequency="2e6"), TypeError, "frequency: expected a number"),
        (lambda: velmora.plan(settings={"NoSuchField": 1}), ValueError, 'no model field named "NoSuchField"'),
        (lambda: velmora.plan(settings={"CellCount": 1 << 40}), ValueError, "settings CellCount"),
        (lambda: velmora.plan(settings={"CellCount": None}), TypeError, "settings CellCount"),
        (lambda: velmora.plan(settings=["CellCount=3"]), TypeError, "settings:"),
        (lambda: velmora.plan(at="2025-02-30T00:00:00"), ValueError, "at: no such date"),
        (lambda: velmora.plan(at=datetime.date(2025, 1, 1)), TypeError, "at:"),
        (lambda: velmora.info("x.hbx", at="noon"), ValueError, "at: expected YYYY-MM-DDTHH:MM:SS"),
        (lambda: velmora.convert([]), ValueError, "paths: no file given"),
        (lambda: velmora.convert(["a.hbx"] * 65), ValueError, "paths: at most 64 recordings are converted in one batch, got 65"),
        (lambda: velmora.convert([1]), TypeError, "paths: expected a path"),
        (lambda: velmora.convert(7), TypeError, "paths:"),
        (lambda: velmora.convert("a.hbx", overwrite=1), TypeError, "overwrite: expected True or False"),
        (lambda: velmora.scan(None), TypeError, "path:"),
        (lambda: velmora.scan("a\0.hbx"), ValueError, "NUL"),
        # Lone surrogates: text that the engine's UTF-8 cannot hold, and
        # in a path none that os.fsencode turns back into bytes.
        (lambda: velmora.scan("a\ud800.hbx"), ValueError, "path: not a file name"),
        (lambda: velmora.convert(["a.hbx", "\udcff\ud800.hbx"]), ValueError, "paths: not a file name"),
        (lambda: velmora.export_netcdf("\ud800.nc", ["a.hbx"]), ValueError, "out: not a file name"),
        (lambda: velmora.info("a.hbx", at="2025-01-01T00:00:0\udcff"), ValueError, "at: not valid text"),
        (lambda: velmora.plan(settings={"Cell\udcffCount": 1}), ValueError, "settings field name: not valid text"),
        (lambda: velmora.plan(settings={"CellCount": "\ud800"}), ValueError, "settings CellCount: not valid text"),
    ],
)
def test_bad_arguments_are_type_or_value_errors(call, error, text):
    with pytest.raises(error) as raised:
        call()
    assert text in str(raised.value)


def test_files_that_cannot_be_read_raise_velmora_error(tmp_path):
    missing = str(tmp_path / "missing.hbx")
    for call in (velmora.scan, velmora.info, velmora.read):
        with pytest.raises(velmora.Error) as raised:
            call(missing)
        assert str(raised.value) == f"Unable to open:\n{missing}: No such file or directory"
    with pytest.raises(velmora.Error, match="Is a directory"):
        velmora.read(tmp_path)
    assert issubclass(velmora.Error, Exception) and velmora.Error.__module__ == "velmora"


def test_a_file_name_that_is_no_utf8_is_given_as_os_fsdecode_gives_it(samples):
    # Bytes 0xff in a name: os.fsdecode keeps them as the surrogate U+DCFF,
    # which names the same file again.
    name = os.fsencode(samples) + b"/caf\xff.hbx"
    shutil.copy(samples / "family2_short.hbx", name)
    text = os.fsdecode(name)
    assert "\udcff" in text
    assert velmora.scan(text) == velmora.scan(name)
    assert len(velmora.read(text)) == len(velmora.read(name)) > 0
    assert velmora.convert(text)["FilesConverted"] == 1
    assert os.path.exists(name[: -len(b".hbx")] + b".adp")
