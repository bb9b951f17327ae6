"""Profiles as an xarray.Dataset in the layout of the NetCDF export: the
same variables, dimensions, types and attributes as ``xarray.open_dataset``
gives of the file ``export_netcdf`` writes (a test holds the two equal).
The Dataset wraps the arrays of the Profiles; only the time axis is
converted, since xarray keeps times in nanoseconds."""

import datetime
import os

import numpy as np

TIME_ENCODING = {
    "units": "seconds since 1970-01-01 00:00:00",
    "calendar": "proleptic_gregorian",
    "dtype": "float64",
    "_FillValue": np.nan,
}
# The netCDF library's fill for a short, which the head matrix keeps when
# there are no header blocks.
SHORT_FILL = np.int16(-32767)

ATTRS = {
    "time": {
        "long_name": "time of the profile as recorded",
        "standard_name": "time",
        "axis": "T",
        "comment": "The instrument's clock as recorded; no time zone is known. The fill value "
        "(NaN) stands where the recorded date and time is no valid calendar time.",
    },
    "measurement": {
        "long_name": "measurement number of the profile",
        "comment": "The profile's number in its conversion batch, from 0.",
    },
    "record_value_49": {"long_name": "signed 32-bit value at profile record offset 49"},
    "velocity": {
        "long_name": "velocity as converted",
        "units": "1",
        "comment": "The values of the converted file in the instrument's own units: the "
        "conversion's divisor is applied, no scale to a physical unit.",
    },
    "byte_array_a": {"long_name": "byte array A as converted"},
    "byte_array_b": {"long_name": "byte array B as converted"},
    "cell": {"long_name": "cell number, from 1"},
    "beam": {"long_name": "beam number, from 1"},
    "head_matrix": {
        "long_name": "head matrix as written, row by row",
        "comment": "The fill value stands when no input has header blocks.",
    },
}
WORDS = (41, 43, 45, 47, 58)
for _word in WORDS:
    ATTRS[f"record_word_{_word}"] = {"long_name": f"16-bit word at profile record offset {_word}"}


def global_attributes(profiles, command="velmora.read"):
    from . import __version__

    now = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
    attrs = {
        "title": "Current profiles exported by Velmora",
        "source": f"Velmora {__version__}",
        "history": f"{now} {command}",
        "Conventions": "CF-1.8",
        "input_files": os.fsdecode(profiles.path),
    }
    h = profiles.headers
    if h is not None:
        attrs.update(
            {
                "serial": h["serial"],
                "beams": np.int32(h["beams"]),
                "cells": np.int32(h["cells"]),
                "vertical_cell_size_m": np.float64(h["vertical_cell_size_m"]),
                "vertical_blanking_m": np.float64(h["vertical_blanking_m"]),
                "averaging_interval_s": np.int32(h["averaging_interval_s"]),
                "measurement_interval_s": np.int32(h["measurement_interval_s"]),
                "ping_count": np.int16(h["ping_count"]),
                "orientation": h["orientation"] or "",
                "setup_start_time": h["setup_time"],
            }
        )
    return attrs


def profiles_dataset(profiles):
    import xarray as xr

    cube = ("time", "cell", "beam")
    variables = {
        "measurement": (("time",), profiles.measurement),
        **{f"record_word_{w}": (("time",), getattr(profiles, f"record_word_{w}")) for w in WORDS},
        "record_value_49": (("time",), profiles.record_value_49),
        "velocity": (cube, profiles.velocity),
        "byte_array_a": (cube, profiles.byte_array_a),
        "byte_array_b": (cube, profiles.byte_array_b),
    }
    if profiles.headers is not None:
        matrix = np.array(profiles.headers["head_matrix"], dtype=np.int16)
    else:
        matrix = np.full((3, 3), SHORT_FILL, dtype=np.int16)
    variables["head_matrix"] = (("head_matrix_row", "head_matrix_column"), matrix)
    coords = {
        "time": ("time", profiles.time.astype("datetime64[ns]")),
        "cell": ("cell", np.arange(1, profiles.cells + 1, dtype=np.int32)),
        "beam": ("beam", np.arange(1, profiles.beams + 1, dtype=np.int32)),
    }
    dataset = xr.Dataset(
        {name: (dims, data, ATTRS[name]) for name, (dims, data) in variables.items()},
        coords={name: (dims, data, ATTRS[name]) for name, (dims, data) in coords.items()},
        attrs=global_attributes(profiles),
    )
    dataset["time"].encoding.update(TIME_ENCODING)
    return dataset
