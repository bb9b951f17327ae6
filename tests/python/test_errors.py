"""Failures raise: the exceptions of reads, the warning of a kept output."""

import errno
import os
import pickle
import warnings

import pytest

import velmora

from conftest import make_recording


def test_a_missing_file_is_a_file_not_found_error(tmp_path):
    for name in ("missing.adp", "missing.hbx"):
        path = tmp_path / name
        with pytest.raises(FileNotFoundError) as raised:
            velmora.read(path)
        error = raised.value
        assert isinstance(error, velmora.ReadError) and isinstance(error, velmora.Error)
        assert error.errno == errno.ENOENT and error.filename == path
        assert error.strerror == os.strerror(errno.ENOENT)
        assert str(error) == f"Unable to open:\n{path}: No such file or directory"
        copy = pickle.loads(pickle.dumps(error))
        assert type(copy) is type(error) and copy.errno == error.errno and str(copy) == str(error)


def test_a_file_that_cannot_be_read_is_a_read_error_and_an_os_error(tmp_path):
    with pytest.raises(OSError) as raised:
        velmora.read(tmp_path)
    error = raised.value
    assert type(error) is velmora.ReadError and not isinstance(error, FileNotFoundError)
    assert error.errno == errno.EISDIR and error.filename == tmp_path
    assert str(error) == f"Unable to open:\n{tmp_path}: Is a directory"


@pytest.mark.parametrize("name", ["notes.adp", "notes.hbx"])
def test_a_file_of_neither_kind_is_a_format_error(tmp_path, name):
    path = tmp_path / name
    path.write_bytes(b"just some text\n" * 100)
    with pytest.raises(velmora.FormatError) as raised:
        velmora.read(path)
    error = raised.value
    assert isinstance(error, velmora.Error) and not isinstance(error, OSError)
    assert error.filename == path
    assert str(error) == f"Not a recording or converted profile file:\n{path}: no header blocks and no sound record"


def test_an_empty_converted_file_is_no_error(tmp_path):
    path = tmp_path / "empty.adp"
    path.write_bytes(b"")
    assert len(velmora.read(path)) == 0


def test_a_read_recording_tells_its_checksum_errors_as_scan_does(tmp_path):
    path = make_recording(tmp_path / "damaged.hbx", "--profiles", 12, "--bad-checksum-every", 4)
    profiles = velmora.read(path)
    offsets = [f["offset"] for f in velmora.scan(path)["checksum_failures"]]
    assert profiles.checksum_errors == {"count": 3, "offsets": offsets}
    assert profiles.checksum_errors["count"] == velmora.convert(path)["ChecksumErrorCount"]
    assert profiles.messages == []
    assert velmora.read(path, checksum=False).checksum_errors == {"count": 0, "offsets": []}
    converted = velmora.read(path.with_suffix(".adp"))
    assert converted.checksum_errors == {"count": 0, "offsets": []}


def test_convert_warns_of_the_output_it_kept(samples, monkeypatch):
    monkeypatch.chdir(samples)
    (samples / "family2_short.adp").write_bytes(b"kept")
    with pytest.warns(velmora.KeptOutputWarning) as caught:
        result = velmora.convert("family2_short.hbx")
    assert len(caught) == 1 and caught[0].filename == __file__
    assert str(caught[0].message) == f"Kept {result['OutputPath']}: it already exists; overwrite=True replaces it"
    assert result["completed"] is False
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert velmora.convert("family2_short.hbx", overwrite=True)["completed"] is True


def test_convert_raises_on_a_usage_error():
    with pytest.raises(ValueError, match="at most"):
        velmora.convert(["x.hbx"] * (velmora.BATCH_LIMIT + 1))
    with pytest.raises(ValueError, match="no file given"):
        velmora.convert([])
