"""The xarray backend "velmora": ``xarray.open_dataset(path, engine="velmora")``
and ``xarray.open_mfdataset`` over converted files and recordings.

A converted file is opened lazily: one pass finds where its sound records
lie, their times and the file's problems; every other variable is read on
demand, from the records of the profiles asked for alone. A recording is
converted in memory, whole, unless a cache folder is given, where it is
converted once into a converted file that is then opened lazily.
"""

import hashlib
import os
import shutil
import tempfile
import warnings

import numpy as np
import xarray as xr
from xarray.backends import BackendArray, BackendEntrypoint
from xarray.core import indexing

from . import (
    Error,
    ProblemWarning,
    _check_format,
    _engine,
    _flag,
    _interruptible,
    _metadata_text,
    _path,
    _read_error,
    convert,
    read,
)
from ._dataset import COLUMNS, profiles_dataset

EXTENSIONS = (".adp", ".hbx", ".hby", ".hbz")

# The content tests of the file types: (offset, bytes) that must all match.
MAGIC = (
    ((0, b"\x10\x01\x40\x00"), (64, b"\x11\x01\x40\x00"), (128, b"\x12\x01\x00\x01")),
    ((0, b"\xa5\x05\x18\x00"), (48, b"\xa5\x04\x70\x00")),
    ((0, b"\xa5\x04\x70\x00"), (224, b"\xa5\x00\x00\x01")),
)
MAGIC_LENGTH = max(offset + len(value) for test in MAGIC for offset, value in test)


def has_magic(head):
    """Whether the first bytes of a file are those of a recording or a
    converted profile file."""
    return any(all(head[o : o + len(v)] == v for o, v in test) for test in MAGIC)


def column_dtypes():
    """The array type of each profile column, the same for every file."""
    global _DTYPES
    if _DTYPES is None:
        empty = _engine.read_records(b"", np.empty(0, dtype=np.uint64), 0, 0, list(COLUMNS))
        _DTYPES = {name: array.dtype for name, array in empty["arrays"].items()}
    return _DTYPES


_DTYPES = None


class RecordStore:
    """The sound records of one converted file, found by one pass: their
    offsets, the header summary and the problems. Reads columns of any rows
    from the records alone; each read opens the file anew, so that reads
    on several threads stand apart."""

    def __init__(self, path, index):
        self.path = path
        self.encoded = _path(path, "path")
        self.count = index["count"]
        self.beams = index["beams"]
        self.cells = index["cells"]
        self.length = index["length"]
        # An intact file's records follow one another: the first offset
        # stands for all of them, which keeps 8 bytes per profile off the
        # heap of every file of a season.
        self.first = index["first"]
        self.offsets = index["offsets"]
        self.dtypes = column_dtypes()

    def at(self, rows):
        """The offsets of the records of the profiles at `rows`."""
        if self.offsets is not None:
            return self.offsets[rows]
        # Computed in place: a chunk's offsets are one array, not four.
        offsets = np.array(rows, dtype=np.uint64)
        offsets *= np.uint64(self.length)
        offsets += np.uint64(self.first)
        return offsets

    def rows(self, rows, names):
        """The columns `names` of the profiles at `rows` (ascending)."""
        read = _engine.read_records(self.encoded, self.at(rows), self.beams, self.cells, list(names))
        if "error" in read:
            raise _read_error(read["error"], read["errno"], self.path)
        return read["arrays"]


class RecordArray(BackendArray):
    """One profile column of a converted file, read on demand; any index
    along the profiles reads just the records it names."""

    def __init__(self, store, name):
        self.store = store
        self.name = name
        described = COLUMNS[name]
        self.per_cell = len(described["dims"]) == 3
        self.shape = (store.count, store.cells, store.beams) if self.per_cell else (store.count,)
        self.dtype = store.dtypes[name]

    def __getitem__(self, key):
        first = key.tuple[0]
        if isinstance(first, slice) and first.step is not None and first.step < 0:
            # The rows themselves: xarray's own split of a slice that steps
            # backwards by more than one may miss the first of them.
            rows = np.arange(*first.indices(self.shape[0]))
            key = indexing.OuterIndexer((rows,) + tuple(key.tuple[1:]))
        return indexing.explicit_indexing_adapter(key, self.shape, indexing.IndexingSupport.OUTER, self._raw)

    def _raw(self, key):
        first, rest = key[0], key[1:]
        count = self.shape[0]
        if isinstance(first, slice):
            start, stop, step = first.indices(count)
            rows = np.arange(start, stop, step)
            forward = step > 0
        else:
            rows = np.asarray(first, dtype=np.int64)
            rows = np.where(rows < 0, rows + count, rows)
            forward = False
        scalar = rows.ndim == 0
        rows = np.atleast_1d(rows)
        # Records are read in file order, once each; a slice's rows are
        # that already.
        ascending = forward or len(rows) < 2 or bool(np.all(rows[1:] > rows[:-1]))
        wanted, order = (rows, None) if ascending else np.unique(rows, return_inverse=True)
        if len(wanted):
            values = self.store.rows(wanted, [self.name])[self.name]
        else:
            values = np.empty((0,) + self.shape[1:], dtype=self.dtype)
        if order is not None:
            values = values[order]
        if scalar:
            values = values[0]
        return values[(...,) + tuple(rest)] if rest else values


class LazyProfiles:
    """What the Dataset is built from, as a Profiles object holds it, with
    lazy arrays in place of the columns read."""

    def __init__(self, path, index, store, label=None):
        import json

        self.path = label if label is not None else path
        self.headers = json.loads(index["headers"])
        self.problems = index["problems"]
        self.messages = []
        self.beams = index["beams"]
        self.cells = index["cells"]
        self.time = index["time"].view("datetime64[s]")
        for name in COLUMNS:
            if name != "time":
                setattr(self, name, indexing.LazilyIndexedArray(RecordArray(store, name)))

    def __len__(self):
        return len(self.time)


def open_converted(path, label=None, profile_dimension=False, metadata=None):
    """A converted file as a lazy Dataset."""
    index = _engine.index(_path(path, "path"), _interruptible())
    if "error" in index:
        raise _read_error(index["error"], index["errno"], path)
    store = RecordStore(path, index)
    profiles = LazyProfiles(path, index, store, label)
    _check_format(profiles)
    dataset = profiles_dataset(profiles, profile_dimension, metadata)
    dataset.encoding["problems"] = profiles.problems
    if profiles.problems:
        first = profiles.problems[0]
        warnings.warn(
            ProblemWarning(
                f"{os.fsdecode(path)}: {len(profiles.problems)} problems, the first at offset "
                f"{first['offset']}: {first['text']}"
            ),
            stacklevel=4,
        )
    return dataset


def cached_conversion(path, folder, checksum, down):
    """The converted file of a recording in the cache folder, converted
    there the first time: named by the recording's path, size and time of
    change and the options, so that a changed recording is converted anew."""
    status = os.stat(path)
    absolute = os.path.abspath(os.fsdecode(path))
    key = f"{absolute}\0{status.st_size}\0{status.st_mtime_ns}\0{checksum}\0{down}"
    digest = hashlib.sha256(os.fsencode(key)).hexdigest()[:16]
    stem = os.path.splitext(os.path.basename(absolute))[0]
    target = os.path.join(os.fsdecode(folder), f"{stem}-{digest}.adp")
    if os.path.exists(target):
        return target
    os.makedirs(folder, exist_ok=True)
    # The recording converted through a link of its name in a folder of
    # its own, which convert writes its output into; then renamed whole.
    work = tempfile.mkdtemp(prefix=".velmora-", dir=folder)
    try:
        link = os.path.join(work, os.path.basename(absolute))
        os.symlink(absolute, link)
        result = convert(link, checksum=checksum, down=down, overwrite=True)
        output = result["OutputPath"]
        if not result["completed"] or result["messages"] or not os.path.exists(output):
            raise Error("\n".join(result["messages"]) or f"Unable to convert:\n{absolute}")
        os.replace(output, target)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return target


class VelmoraBackendEntrypoint(BackendEntrypoint):
    """The xarray backend for converted profile files (.adp) and recordings
    (.hbx, .hby, .hbz).

    Examples
    --------
    >>> import xarray as xr
    >>> ds = xr.open_dataset("run.adp", engine="velmora")  # doctest: +SKIP
    >>> ds = xr.open_mfdataset("season/*.adp", engine="velmora", chunks={"time": 100000},
    ...                        data_vars="minimal", coords="minimal", compat="override")  # doctest: +SKIP
    """

    description = "Converted current-profile files and recordings of Velmora"
    url = "https://velmora.invalid/python"
    open_dataset_parameters = (
        "filename_or_obj",
        "drop_variables",
        "checksum",
        "down",
        "cache_dir",
        "metadata",
        "profile_dimension",
    )

    def open_dataset(
        self,
        filename_or_obj,
        *,
        drop_variables=None,
        checksum=True,
        down=False,
        cache_dir=None,
        metadata=None,
        profile_dimension=False,
    ):
        """Opens a converted file or a recording as the Dataset of
        ``velmora.read(path).to_xarray()``.

        Parameters
        ----------
        filename_or_obj : str, bytes or os.PathLike
            A converted profile file or a recording.
        drop_variables : str or list of str, optional
            Variables left out.
        checksum, down : bool
            As for ``velmora.read``; recordings only.
        cache_dir : str or os.PathLike, optional
            A folder where a recording is converted once into a converted
            file, which is then opened lazily. Without it a recording is
            converted in memory, eagerly, whole. (``xarray.open_dataset``
            keeps the name ``cache`` for its own argument.)
        metadata : dict, optional
            As for ``velmora.export_netcdf``.
        profile_dimension : bool
            The profiles along ``profile``, time an auxiliary coordinate.

        Returns
        -------
        xarray.Dataset
            A converted file's variables are read on demand; its problems
            are in ``encoding["problems"]`` (and a ``ProblemWarning``).

        Raises
        ------
        velmora.ReadError, velmora.FormatError, velmora.Error
            As ``velmora.read`` raises them.
        """
        path = filename_or_obj
        encoded = _path(path, "filename_or_obj")
        checksum = _flag(checksum, "checksum")
        down = _flag(down, "down")
        profile_dimension = _flag(profile_dimension, "profile_dimension")
        read_metadata = None
        if metadata is not None:
            if not _engine.has_netcdf:
                raise Error("NetCDF export is not available in this build")
            read_metadata = _engine.read_metadata(_metadata_text(metadata))
        if _engine.is_recording_path(encoded):
            if cache_dir is None:
                dataset = read(path, checksum, down).to_xarray(profile_dimension, metadata)
            else:
                converted = cached_conversion(path, os.fsdecode(_path(cache_dir, "cache_dir")), checksum, down)
                dataset = open_converted(converted, path, profile_dimension, read_metadata)
        else:
            if not checksum or down:
                raise ValueError("checksum and down apply to recordings (.hbx, .hby, .hbz) only")
            dataset = open_converted(path, None, profile_dimension, read_metadata)
        if drop_variables is not None:
            if isinstance(drop_variables, str):
                drop_variables = [drop_variables]
            dataset = dataset.drop_vars(drop_variables, errors="ignore")
        return dataset

    def guess_can_open(self, filename_or_obj):
        """Whether the backend opens the file.

        Parameters
        ----------
        filename_or_obj : str, bytes or os.PathLike
            The file.

        Returns
        -------
        bool
            True for a name ending in .adp, .hbx, .hby or .hbz, whatever
            the case, or a file whose first bytes are those of a recording
            or a converted profile file.

        Raises
        ------
        Nothing
            A file that cannot be read is one the backend cannot open.
        """
        try:
            name = os.fsdecode(filename_or_obj)
        except TypeError:
            return False
        if name.lower().endswith(EXTENSIONS):
            return True
        try:
            with open(name, "rb") as file:
                return has_magic(file.read(MAGIC_LENGTH))
        except OSError:
            return False
