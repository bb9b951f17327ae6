"""Velmora: recordings of the current profiler into converted profile files,
and converted files into numpy arrays and xarray Datasets.

The calls mirror velmora-cli: ``convert``, ``scan``, ``info`` and ``plan``
return what the tool's JSON holds, ``read`` the profiles of a converted file
or of a recording converted in memory.
"""

import datetime as _datetime
import json as _json
import math as _math
import numbers as _numbers
import os as _os
import signal as _signal
import threading as _threading

import numpy as _np

from . import _engine
from ._engine import Error

__all__ = [
    "Error",
    "Profiles",
    "archive",
    "convert",
    "convert_alone",
    "export_netcdf",
    "find_recordings",
    "info",
    "plan",
    "read",
    "scan",
]
__version__ = _engine.__version__

Error.__module__ = __name__
Error.__doc__ = "A failure of the engine; its text is the message velmora-cli prints."

# A batch converts at most this many recordings; the engine refuses more
# (ValueError) before it reads any.
BATCH_LIMIT = _engine.batch_limit


def _interruptible():
    # Ctrl-C may stop the engine's work only where Python would raise
    # KeyboardInterrupt: the main thread, with Python's own handler in place.
    return (
        _threading.current_thread() is _threading.main_thread()
        and _signal.getsignal(_signal.SIGINT) is _signal.default_int_handler
    )


def _path(value, name):
    # A path is bytes to the system: text as os.fsencode gives it, so that
    # a name whose undecodable bytes os.fsdecode kept as surrogates names
    # the same file again; any other lone surrogate names no file.
    if isinstance(value, (str, bytes)) or isinstance(value, _os.PathLike):
        try:
            path = _os.fsencode(value)
        except UnicodeEncodeError as error:
            raise ValueError(f"{name}: not a file name: {error.reason} in {ascii(value)}") from None
        except TypeError as error:
            raise TypeError(f"{name}: {error}") from None
    else:
        raise TypeError(f"{name}: expected a path (str, bytes or os.PathLike), got {type(value).__name__}")
    if not path:
        raise ValueError(f"{name}: the path is empty")
    if b"\0" in path:
        raise ValueError(f"{name}: the path holds a NUL character")
    return path


def _paths(paths):
    """One path or a sequence of them, encoded; at least one."""
    if isinstance(paths, (str, bytes)) or isinstance(paths, _os.PathLike):
        paths = [paths]
    try:
        paths = list(paths)
    except TypeError:
        raise TypeError(f"paths: expected a path or a sequence of paths, got {type(paths).__name__}") from None
    if not paths:
        raise ValueError("paths: no file given")
    return [_path(p, "paths") for p in paths]


def _text(value, name):
    """Text for the engine, which takes UTF-8: lone surrogates are none."""
    try:
        value.encode("utf-8")
    except UnicodeEncodeError as error:
        raise ValueError(f"{name}: not valid text: {error.reason} in {ascii(value)}") from None
    return value


def _flag(value, name):
    if not isinstance(value, bool):
        raise TypeError(f"{name}: expected True or False, got {type(value).__name__}")
    return value


def _integer_text(value, name):
    if isinstance(value, bool) or not isinstance(value, _numbers.Integral):
        raise TypeError(f"{name}: expected an integer, got {type(value).__name__}")
    return str(int(value))


def _number_text(value, name):
    if isinstance(value, bool) or not isinstance(value, _numbers.Real):
        raise TypeError(f"{name}: expected a number, got {type(value).__name__}")
    if isinstance(value, _numbers.Integral):
        return str(int(value))
    return repr(float(value))


def _at_text(value, name="at"):
    if value is None:
        return None
    if isinstance(value, str):
        return _text(value, name)
    if isinstance(value, _datetime.datetime):
        if value.tzinfo is not None:
            raise ValueError(f"{name}: expected a local date and time without a time zone")
        return (
            f"{value.year:04d}-{value.month:02d}-{value.day:02d}"
            f"T{value.hour:02d}:{value.minute:02d}:{value.second:02d}"
        )
    raise TypeError(f"{name}: expected None, a datetime.datetime or YYYY-MM-DDTHH:MM:SS, got {type(value).__name__}")


def _setting_text(field, value):
    if not isinstance(field, str):
        raise TypeError(f"settings: a field name is text, got {type(field).__name__}")
    _text(field, "settings field name")
    if isinstance(value, str):
        text = _text(value, f"settings {field}")
    elif isinstance(value, _datetime.datetime):
        text = _at_text(value, f"settings {field}")
    elif isinstance(value, bool):
        raise TypeError(f"settings {field}: expected a number or text, got bool")
    elif isinstance(value, _numbers.Real):
        text = _number_text(value, f"settings {field}")
    elif isinstance(value, (list, tuple)):
        text = ",".join(_number_text(v, f"settings {field}") for v in value)
    else:
        raise TypeError(f"settings {field}: expected a number, text, a datetime or a sequence of numbers, got {type(value).__name__}")
    return f"{field}={text}"


def _settings(settings):
    if settings is None:
        return []
    if isinstance(settings, dict):
        pairs = settings.items()
    elif isinstance(settings, (list, tuple)):
        pairs = settings
        for pair in pairs:
            if not isinstance(pair, (list, tuple)) or len(pair) != 2:
                raise TypeError("settings: expected a dict or a sequence of (field, value) pairs")
    else:
        raise TypeError(f"settings: expected a dict or a sequence of (field, value) pairs, got {type(settings).__name__}")
    return [_setting_text(field, value) for field, value in pairs]


def _json_result(data):
    return _json.loads(data)


def convert(paths, checksum=True, down=False, append=False, overwrite=False, keep_order=False):
    """Converts the recordings as one batch, as ``velmora-cli convert`` does.

    ``overwrite`` answers the question whether to replace an existing
    converted file (False: keep it, which ends the batch). Returns the batch
    result as the tool's ``--json`` holds it; messages are part of it, not
    exceptions. Ctrl-C stops the batch, keeping the outputs completed before.
    More than ``BATCH_LIMIT`` paths raise ValueError, nothing converted.
    """
    return _json_result(
        _engine.convert(
            _paths(paths),
            _flag(checksum, "checksum"),
            _flag(down, "down"),
            _flag(append, "append"),
            _flag(overwrite, "overwrite"),
            _flag(keep_order, "keep_order"),
            _interruptible(),
        )
    )


def _jobs(value):
    if value is None:
        return 0
    if isinstance(value, bool) or not isinstance(value, _numbers.Integral):
        raise TypeError(f"jobs: expected an integer or None, got {type(value).__name__}")
    if not 1 <= value <= 1 << 16:
        raise ValueError(f"jobs: expected 1 to {1 << 16}, got {value}")
    return int(value)


def archive(paths, to=None, jobs=None, checksum=True, down=False, overwrite=False):
    """Converts every recording under the paths (folders walked recursively,
    links not followed, sorted by path), each alone, as ``velmora-cli
    archive`` does: its output is what ``velmora-cli convert FILE`` writes,
    beside it or below ``to`` at its path relative to its path given. An
    output that exists is skipped unless ``overwrite``. ``jobs``: recordings
    converted at once (None: the processors this process may use).

    Returns ``{"recordings": [...], "summary": {...}}``, the objects of the
    tool's ``--json`` lines. Ctrl-C stops it, keeping the outputs committed.
    """
    lines = _engine.archive(
        _paths(paths),
        b"" if to is None else _path(to, "to"),
        _jobs(jobs),
        _flag(checksum, "checksum"),
        _flag(down, "down"),
        _flag(overwrite, "overwrite"),
        _interruptible(),
    )
    objects = [_json.loads(line) for line in lines]
    return {"recordings": objects[:-1], "summary": objects[-1]["summary"]}


def convert_alone(path, output=None, checksum=True, down=False, overwrite=False):
    """One recording converted alone, as ``archive`` converts each: into
    ``output`` (None: beside it), skipped when that exists unless
    ``overwrite``. Returns its object of ``archive``'s report."""
    return _json_result(
        _engine.convert_alone(
            _path(path, "path"),
            b"" if output is None else _path(output, "output"),
            _flag(checksum, "checksum"),
            _flag(down, "down"),
            _flag(overwrite, "overwrite"),
            _interruptible(),
        )
    )


def find_recordings(paths):
    """The recordings under the paths, in the order ``archive`` converts them."""
    return _engine.find_recordings(_paths(paths))


def scan(path, checksum=True):
    """What the conversion finds in a recording, as ``velmora-cli scan --json``."""
    return _json_result(_engine.scan(_path(path, "path"), _flag(checksum, "checksum")))


def info(path, at=None):
    """The configuration and deployment model of a recording, as
    ``velmora-cli info --json``; ``at`` is the local date and time the model
    sees (a datetime or YYYY-MM-DDTHH:MM:SS), the clock when None."""
    return _json_result(_engine.info(_path(path, "path"), _at_text(at)))


def plan(family=None, beams=3, frequency=2e6, settings=None, at=None):
    """The deployment model of a family's defaults, as ``velmora-cli plan
    --json``. ``settings`` (a dict, or (field, value) pairs, in order) runs the
    planner: each field set as ``--set FIELD=VALUE`` sets it."""
    family_text = None if family is None else _integer_text(family, "family")
    return _json_result(
        _engine.plan(
            family_text,
            _integer_text(beams, "beams"),
            _number_text(frequency, "frequency"),
            _settings(settings),
            _at_text(at),
        )
    )


class Profiles:
    """The profiles of one converted file (or recording), one numpy array per
    field, first axis the profile; ``velocity`` and the byte arrays have the
    shape (profiles, cells, beams).

    ``headers`` is the header summary of ``velmora-cli verify`` (None for a
    file without headers), ``problems`` the reader's findings ({"offset",
    "text"}), ``messages`` what the conversion of a recording showed.
    """

    def __init__(self, path, read):
        self.path = path
        self.headers = _json.loads(read["headers"])
        self.problems = read["problems"]
        self.messages = read["messages"]
        arrays = read["arrays"]
        # One array per column of the engine's table; the time's seconds
        # since 1970 as datetime64[s]: a view, no copy.
        for name in _engine.profile_columns:
            setattr(self, name, arrays[name])
        self.time = arrays["time"].view("datetime64[s]")
        self.beams = read["beams"]
        self.cells = read["cells"]

    def __len__(self):
        return len(self.time)

    def __repr__(self):
        return f"<velmora.Profiles {len(self)} profiles, {self.cells} cells, {self.beams} beams: {_os.fsdecode(self.path)}>"

    def to_xarray(self, profile_dimension=False, metadata=None):
        """The profiles as an xarray.Dataset with the names, dimensions and
        attributes of the NetCDF export (``profile_dimension`` and
        ``metadata`` as there)."""
        from ._dataset import profiles_dataset

        read = None
        if metadata is not None:
            if not _engine.has_netcdf:
                raise Error("NetCDF export is not available in this build")
            read = _engine.read_metadata(_metadata_text(metadata))
        return profiles_dataset(self, _flag(profile_dimension, "profile_dimension"), read)


def read(path, checksum=True, down=False):
    """Reads a converted profile file, or converts a recording (.hbx, .hby,
    .hbz) in memory as ``convert`` would, into a ``Profiles`` object.

    ``checksum`` and ``down`` apply to recordings only. Raises ``Error`` when
    the file cannot be opened or read, or the conversion fails."""
    encoded = _path(path, "path")
    checksum = _flag(checksum, "checksum")
    down = _flag(down, "down")
    return Profiles(path, _engine.read(encoded, checksum, down, _interruptible()))


def _metadata_text(metadata):
    """The metadata dict as the JSON text the export reads."""
    if metadata is None:
        return ""
    if not isinstance(metadata, dict):
        raise TypeError(f"metadata: expected a dict, not {type(metadata).__name__}")
    try:
        return _json.dumps(metadata, allow_nan=False)
    except (TypeError, ValueError) as e:
        raise ValueError(f"metadata: {e}") from None


def export_netcdf(out, paths, checksum=True, down=False, keep_order=False, profile_dimension=False, metadata=None):
    """Writes the NetCDF file of ``velmora-cli export --netcdf OUT.nc`` from
    recordings (converted as one appended batch, as ``convert --append``
    would) or converted files, all of the same beams and cells, through a
    temporary file renamed when complete.

    The inputs go in the order of their first profile's time unless
    ``keep_order``; the profiles lie along a ``profile`` dimension, time an
    auxiliary coordinate, when the times are no axis or ``profile_dimension``.
    ``metadata`` is a dict as the JSON file of ``--metadata`` holds (global
    attributes, position, variable attributes); ``ValueError`` names what
    in it cannot be taken, and nothing is written.

    Returns {"profiles", "problems", "beams", "cells", "order", "messages",
    "layout_reason"} (why the times are no axis, or None); raises ``Error``
    when nothing was written (the messages say why), and ValueError,
    nothing read, for more than ``BATCH_LIMIT`` recordings."""
    if not _engine.has_netcdf:
        raise Error("NetCDF export is not available in this build")
    out = _path(out, "out")
    encoded = _paths(paths)
    return _engine.export_netcdf(
        out,
        encoded,
        _flag(checksum, "checksum"),
        _flag(down, "down"),
        _flag(keep_order, "keep_order"),
        _flag(profile_dimension, "profile_dimension"),
        _metadata_text(metadata),
        _interruptible(),
    )
