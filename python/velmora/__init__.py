"""Velmora: recordings of the current profiler into converted profile files,
and converted files into numpy arrays and xarray Datasets.

The calls mirror velmora-cli: ``convert``, ``scan``, ``info`` and ``plan``
return what the tool's JSON holds, ``read`` the profiles of a converted file
or of a recording converted in memory.
"""

import datetime as _datetime
import errno as _errno
import json as _json
import math as _math
import numbers as _numbers
import os as _os
import signal as _signal
import threading as _threading
import warnings as _warnings

import numpy as _np

from . import _engine
from ._engine import Error

__all__ = [
    "Error",
    "FormatError",
    "KeptOutputWarning",
    "MissingFileError",
    "ProblemWarning",
    "Profiles",
    "ReadError",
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
Error.__doc__ = """A failure of the engine; its text is the message velmora-cli prints.

The base of every error of the package: ReadError, MissingFileError and
FormatError are Errors too.

Examples
--------
>>> issubclass(velmora.FormatError, velmora.Error)
True
"""


class ReadError(Error, OSError):
    """A file that could not be opened or read.

    Parameters
    ----------
    message : str
        The message velmora-cli prints; ``str()`` of the error.
    errno : int, optional
        The system's error number; None when the system gave none (a
        conversion that did not end whole).
    filename : str, bytes or os.PathLike, optional
        The path as given.

    Notes
    -----
    Also an ``OSError``, with ``errno``, ``strerror`` and ``filename``.

    Examples
    --------
    >>> try:
    ...     velmora.read("/nonexistent/run.adp")
    ... except OSError as e:
    ...     print(type(e).__name__, e.errno, e.filename)
    MissingFileError 2 /nonexistent/run.adp
    """

    def __init__(self, message, errno=None, filename=None):
        if errno:
            OSError.__init__(self, errno, _os.strerror(errno), filename)
        else:
            OSError.__init__(self, message)
            self.filename = filename
        self.message = message

    def __str__(self):
        return self.message

    def __reduce__(self):
        return (type(self), (self.message, self.errno, self.filename))


class MissingFileError(ReadError, FileNotFoundError):
    """A file that does not exist: a ReadError that ``except
    FileNotFoundError`` catches (errno ENOENT).

    Parameters
    ----------
    message, errno, filename
        As for ``ReadError``.
    """


class FormatError(Error):
    """A file that is neither a recording nor a converted profile file: the
    reader found no header blocks and no sound record in it.

    Parameters
    ----------
    message : str
        What was wrong.
    filename : str, bytes or os.PathLike, optional
        The path as given.
    problems : sequence of dict
        The reader's findings, {"offset", "text"}.
    """

    def __init__(self, message, filename=None, problems=()):
        super().__init__(message)
        self.filename = filename
        self.problems = list(problems)


class KeptOutputWarning(UserWarning):
    """``convert`` kept an existing output rather than replace it
    (``overwrite=False``), which ended the batch there.

    Examples
    --------
    >>> import warnings
    >>> with warnings.catch_warnings():  # doctest: +SKIP
    ...     warnings.simplefilter("error", velmora.KeptOutputWarning)
    ...     velmora.convert("run7.hbx")
    Traceback (most recent call last):
    velmora.KeptOutputWarning: Kept run7.adp: it already exists; overwrite=True replaces it
    """


class ProblemWarning(UserWarning):
    """A converted file opened with ``xarray.open_dataset(..., engine="velmora")``
    holds damage: its sound records are served, and the reader's findings
    are in the Dataset's ``encoding["problems"]``.

    Examples
    --------
    >>> ds = xarray.open_dataset("damaged.adp", engine="velmora")  # doctest: +SKIP
    >>> ds.encoding["problems"][0]["offset"]  # doctest: +SKIP
    4564
    """


for _class in (ReadError, MissingFileError, FormatError, KeptOutputWarning, ProblemWarning):
    _class.__module__ = __name__


def _read_error(message, number, filename):
    """The exception for a failed read: a missing file is a FileNotFoundError."""
    cls = MissingFileError if number == _errno.ENOENT else ReadError
    return cls(message, number or None, filename)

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
    """Converts recordings as one batch, as ``velmora-cli convert`` does.

    Parameters
    ----------
    paths : path or sequence of paths
        The recordings (str, bytes or os.PathLike), at most ``BATCH_LIMIT``.
    checksum : bool
        Check each record's checksum (``--no-checksum`` when False).
    down : bool
        The instrument looked down.
    append : bool
        Append the recordings into the first one's output.
    overwrite : bool
        Replace an existing converted file; False keeps it, which ends the
        batch there and warns.
    keep_order : bool
        Convert in the order given, not in the order of the first times.

    Returns
    -------
    dict
        The batch result as ``velmora-cli convert --json`` prints it:
        "order", "messages", "questions", "completed", "MeasurementCount",
        "ChecksumErrorCount", "FilesConverted", "OutputPath", ...; the
        batch's messages are part of it, not exceptions.

    Raises
    ------
    ValueError
        No path, more than ``BATCH_LIMIT`` of them (nothing converted), or
        a path that names no file.
    TypeError
        An argument of the wrong type.
    KeyboardInterrupt
        Ctrl-C stopped the batch; the outputs completed before are kept.

    Warns
    -----
    KeptOutputWarning
        For the existing output kept (``overwrite=False``).

    Examples
    --------
    >>> velmora.convert(["run7.hbx"])["OutputPath"]  # doctest: +SKIP
    'run7.adp'
    """
    result = _json_result(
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
    if not result["completed"]:
        _warnings.warn(
            KeptOutputWarning(f"Kept {result['OutputPath']}: it already exists; overwrite=True replaces it"),
            stacklevel=2,
        )
    return result


def _jobs(value):
    if value is None:
        return 0
    if isinstance(value, bool) or not isinstance(value, _numbers.Integral):
        raise TypeError(f"jobs: expected an integer or None, got {type(value).__name__}")
    if not 1 <= value <= 1 << 16:
        raise ValueError(f"jobs: expected 1 to {1 << 16}, got {value}")
    return int(value)


def archive(paths, to=None, jobs=None, checksum=True, down=False, overwrite=False):
    """Converts every recording under the paths, each alone, as
    ``velmora-cli archive`` does.

    Folders are walked recursively, links not followed, sorted by path. Each
    output is what ``velmora-cli convert FILE`` writes, committed whole; a
    recording that cannot be opened, read or written is reported and the
    others are converted.

    Parameters
    ----------
    paths : path or sequence of paths
        Recordings and folders (str, bytes or os.PathLike).
    to : path, optional
        The folder for the outputs, each at its recording's path relative to
        the path it was found under; None writes beside each recording.
    jobs : int, optional
        Recordings converted at once; None: the processors this process may
        use. The outputs and the report are the same for every number.
    checksum : bool
        Check each record's checksum.
    down : bool
        The instrument looked down.
    overwrite : bool
        Replace existing outputs; False skips them (reported as skipped).

    Returns
    -------
    dict
        ``{"recordings": [...], "summary": {...}}``: the objects of the
        tool's ``--json`` lines, one per recording in the order of the walk
        ("path", "output", "status", "measurements", "checksum_errors",
        "messages"), then the summary.

    Raises
    ------
    ValueError
        No path, or a path that names no file.
    TypeError
        An argument of the wrong type.
    KeyboardInterrupt
        Ctrl-C stopped it; the outputs committed before are kept, and a
        second run converts what is missing.

    Examples
    --------
    >>> velmora.archive(["season"], to="converted")["summary"]["failed"]  # doctest: +SKIP
    0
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
    """One recording converted alone, as ``archive`` converts each.

    Parameters
    ----------
    path : str, bytes or os.PathLike
        The recording.
    output : path, optional
        The converted file to write; None: beside the recording, as
        ``velmora-cli convert`` names it.
    checksum : bool
        Check each record's checksum.
    down : bool
        The instrument looked down.
    overwrite : bool
        Replace an existing output; False skips the recording.

    Returns
    -------
    dict
        Its object of ``archive``'s report: "path", "output", "status",
        "measurements", "checksum_errors", "messages".

    Raises
    ------
    ValueError
        A path that names no file.
    TypeError
        An argument of the wrong type.
    KeyboardInterrupt
        Ctrl-C stopped it; nothing of its output was written.
    """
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
    """The recordings under the paths, in the order ``archive`` converts them.

    Parameters
    ----------
    paths : path or sequence of paths
        Recordings and folders (str, bytes or os.PathLike).

    Returns
    -------
    list
        The recordings' paths, folders walked recursively, links not
        followed, sorted by path.

    Raises
    ------
    ValueError
        No path, or a path that names no file.
    TypeError
        An argument of the wrong type.
    """
    return _engine.find_recordings(_paths(paths))


def scan(path, checksum=True):
    """What the conversion finds in a recording, as ``velmora-cli scan --json``.

    Parameters
    ----------
    path : str, bytes or os.PathLike
        The recording.
    checksum : bool
        Check the records' checksums.

    Returns
    -------
    dict
        "file", "messages", "blocks", "Family", "beams", "cells",
        "records", "checksum_failures" ({"offset", "id"}), "end_offset".

    Raises
    ------
    Error
        The file cannot be opened or read.

    Examples
    --------
    >>> len(velmora.scan("run7.hbx")["checksum_failures"])  # doctest: +SKIP
    0
    """
    return _json_result(_engine.scan(_path(path, "path"), _flag(checksum, "checksum")))


def info(path, at=None):
    """The configuration and deployment model of a recording, as
    ``velmora-cli info --json``.

    Parameters
    ----------
    path : str, bytes or os.PathLike
        The recording.
    at : datetime.datetime or str, optional
        The local date and time the model sees (YYYY-MM-DDTHH:MM:SS as
        text); the clock when None.

    Returns
    -------
    dict
        The JSON of ``velmora-cli info --json``.

    Raises
    ------
    Error
        The file cannot be opened or read.
    ValueError
        ``at`` is no date and time.

    Examples
    --------
    >>> velmora.info("run7.hbx", at="2026-03-01T00:00:00")["model"]["Family"]  # doctest: +SKIP
    2
    """
    return _json_result(_engine.info(_path(path, "path"), _at_text(at)))


def plan(family=None, beams=3, frequency=2e6, settings=None, at=None):
    """The deployment model of a family's defaults, as ``velmora-cli plan
    --json``.

    Parameters
    ----------
    family : int, optional
        The instrument family; the constructed model when None.
    beams : int
        The beam count.
    frequency : float
        The head frequency in Hz.
    settings : dict or sequence of (field, value), optional
        Fields set in order, each as ``--set FIELD=VALUE`` sets it: a
        number, text, a datetime or a sequence of numbers.
    at : datetime.datetime or str, optional
        The local date and time the model sees; the clock when None.

    Returns
    -------
    dict
        The JSON of ``velmora-cli plan --json``.

    Raises
    ------
    ValueError, TypeError
        An argument the tool would refuse, named as the argument.

    Examples
    --------
    >>> velmora.plan(family=2)["model"]["Family"]
    2
    """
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
    """The profiles of one converted file (or recording), as ``read``
    returns them: one numpy array per field, first axis the profile.

    Attributes
    ----------
    path : str, bytes or os.PathLike
        The file read, as given.
    headers : dict or None
        The header summary of ``velmora-cli verify``; None without headers.
    time : numpy.ndarray of datetime64[s]
        Each profile's time as recorded; NaT for no calendar time.
    measurement : numpy.ndarray of uint32
        The records' measurement numbers.
    velocity : numpy.ndarray of int16, shape (profiles, cells, beams)
        The velocity values as converted.
    byte_array_a, byte_array_b : numpy.ndarray of uint8, shape (profiles, cells, beams)
        The two byte arrays as converted.
    record_word_41, record_word_43, record_word_45, record_word_47, record_word_58 : numpy.ndarray of uint16
        The record words at those offsets.
    record_value_49 : numpy.ndarray of int32
        The signed value at record offset 49.
    beams, cells : int
        B and C of the records.
    problems : list of dict
        The reader's findings, {"offset", "text"}.
    messages : list of str
        What the conversion of a recording showed.
    checksum_errors : dict
        A recording's checksum failures, {"count", "offsets"}.

    Examples
    --------
    >>> p = velmora.read("run7.adp")  # doctest: +SKIP
    >>> p.velocity.shape  # doctest: +SKIP
    (12, 20, 3)
    """

    def __init__(self, path, read):
        self.path = path
        # The conversion of a recording tells where its records failed.
        offsets = list(read.get("checksum_failures", ()))
        self._checksum_errors = {"count": len(offsets), "offsets": offsets}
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

    @property
    def checksum_errors(self):
        """The recording's checksum failures as ``scan`` reports them.

        Returns
        -------
        dict
            {"count", "offsets"}: count 0 for a converted file, whose
            records carry no recording checksums, and when ``checksum``
            was False. Found by the conversion itself, as it read.

        Raises
        ------
        Nothing
            The look reads no file.
        """
        return self._checksum_errors

    def __repr__(self):
        return f"<velmora.Profiles {len(self)} profiles, {self.cells} cells, {self.beams} beams: {_os.fsdecode(self.path)}>"

    def to_xarray(self, profile_dimension=False, metadata=None):
        """The profiles as an xarray.Dataset with the names, dimensions and
        attributes of the NetCDF export.

        Parameters
        ----------
        profile_dimension : bool
            Lay the profiles along ``profile``, time an auxiliary
            coordinate (as when the times are no axis).
        metadata : dict, optional
            As for ``export_netcdf``: global attributes, position, variable
            attributes.

        Returns
        -------
        xarray.Dataset
            Wrapping the arrays, as ``xarray.open_dataset`` reads the export.

        Raises
        ------
        ValueError
            Metadata that cannot be taken, naming what.

        Examples
        --------
        >>> velmora.read("run7.adp").to_xarray().velocity.dims  # doctest: +SKIP
        ('time', 'cell', 'beam')
        """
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

    Parameters
    ----------
    path : str, bytes or os.PathLike
        A converted profile file or a recording (known by its name).
    checksum : bool
        Check the recording's checksums; recordings only.
    down : bool
        The instrument looked down; recordings only.

    Returns
    -------
    Profiles
        Every sound profile, with the reader's problems and the
        conversion's messages.

    Raises
    ------
    MissingFileError
        The file does not exist (also a FileNotFoundError).
    ReadError
        The file cannot be opened or read (an OSError, with ``errno`` and
        ``filename``).
    FormatError
        The file is neither a recording nor a converted file.
    Error
        The conversion failed.
    ValueError
        ``checksum`` or ``down`` given for a converted file.

    Examples
    --------
    >>> p = velmora.read("run7.hbx")  # doctest: +SKIP
    >>> len(p), p.checksum_errors["count"]  # doctest: +SKIP
    (12, 0)
    """
    encoded = _path(path, "path")
    checksum = _flag(checksum, "checksum")
    down = _flag(down, "down")
    result = _engine.read(encoded, checksum, down, _interruptible())
    if "error" in result:
        raise _read_error(result["error"], result["errno"], path)
    profiles = Profiles(path, result)
    _check_format(profiles)
    return profiles


def _check_format(profiles):
    """Raises FormatError for data that held nothing the reader knows: no
    header blocks and no sound record, though there were bytes to look at
    (an empty converted file is a valid one of no profiles)."""
    if len(profiles) or not (profiles.problems or profiles.messages):
        return
    # Header blocks count as found when one of them shows its id; the
    # reader decodes whatever bytes stand where they belong.
    wrong_ids = {p["offset"] for p in profiles.problems if ": id 0x" in p["text"]}
    if profiles.headers is not None and not {0, 64, 128} <= wrong_ids:
        return
    name = _os.fsdecode(profiles.path)
    raise FormatError(
        f"Not a recording or converted profile file:\n{name}: no header blocks and no sound record",
        profiles.path,
        profiles.problems,
    )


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
    """Writes the NetCDF file of ``velmora-cli export --netcdf OUT.nc``
    through a temporary file renamed when complete.

    Parameters
    ----------
    out : str, bytes or os.PathLike
        The NetCDF file.
    paths : path or sequence of paths
        Recordings (converted as one appended batch, as ``convert
        --append`` would) or converted files, all of the same beams and
        cells.
    checksum, down : bool
        As for ``convert``; recordings only.
    keep_order : bool
        Keep the order given, not that of the first profiles' times.
    profile_dimension : bool
        Lay the profiles along ``profile`` always; they do when the times
        are no axis.
    metadata : dict, optional
        As the JSON file of ``--metadata`` holds: "global", "position",
        "variables".

    Returns
    -------
    dict
        {"profiles", "problems", "beams", "cells", "order", "messages",
        "layout_reason"} (why the times are no axis, or None).

    Raises
    ------
    Error
        Nothing was written; the messages say why.
    ValueError
        Metadata that cannot be taken (naming what; nothing written), or
        more than ``BATCH_LIMIT`` recordings (nothing read).

    Examples
    --------
    >>> velmora.export_netcdf("run7.nc", ["run7.hbx"])["profiles"]  # doctest: +SKIP
    12
    """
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
