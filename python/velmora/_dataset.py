"""Profiles as an xarray.Dataset laid out as the NetCDF export writes them:
the same variable names, dimensions, types and attributes, so that
``read(path).to_xarray()`` and ``xarray.open_dataset`` of the exported file
hold the same. The Dataset wraps the arrays of the Profiles; nothing is
copied but the time axis, which xarray keeps in nanoseconds."""

import os

import numpy as np

VELOCITY_COMMENT = "velocity values as converted, in the instrument's units: no scale applied"
TIME_UNITS = "seconds since 1970-01-01 00:00:00"
TIME_CALENDAR = "proleptic_gregorian"


def global_attributes(profiles):
    from . import __version__

    attrs = {
        "title": "Velmora converted profiles",
        "source": f"Velmora {__version__}",
        "history": "read by velmora.read",
        "Conventions": "CF-1.8",
        "input_files": os.path.basename(os.fsdecode(profiles.path)),
    }
    headers = profiles.headers
    if headers is not None:
        attrs.update(
            {
                "serial": headers["serial"],
                "beams": np.int32(headers["beams"]),
                "cells": np.int32(headers["cells"]),
                "vertical_cell_size_m": np.float64(headers["vertical_cell_size_m"]),
                "vertical_blanking_m": np.float64(headers["vertical_blanking_m"]),
                "averaging_interval_s": np.float64(headers["averaging_interval_s"]),
                "measurement_interval_s": np.float64(headers["measurement_interval_s"]),
                "ping_count": np.int32(headers["ping_count"]),
                "orientation": headers["orientation"] or "",
                "setup_start_time": headers["setup_time"],
            }
        )
    return attrs


def profiles_dataset(profiles):
    import xarray as xr

    cube = ("time", "cell", "beam")
    data_vars = {
        "measurement": (("time",), profiles.measurement),
        "velocity": (cube, profiles.velocity, {"units": "1", "comment": VELOCITY_COMMENT}),
        "byte_array_a": (cube, profiles.byte_array_a),
        "byte_array_b": (cube, profiles.byte_array_b),
    }
    for word in (41, 43, 45, 47, 58):
        data_vars[f"record_word_{word}"] = (("time",), getattr(profiles, f"record_word_{word}"))
    data_vars["record_value_49"] = (("time",), profiles.record_value_49)
    if profiles.headers is not None:
        matrix = np.array(profiles.headers["head_matrix"], dtype=np.int16)
        data_vars["head_matrix"] = (("matrix_row", "matrix_column"), matrix)
    coords = {
        "time": ("time", profiles.time.astype("datetime64[ns]")),
        "cell": ("cell", np.arange(1, profiles.cells + 1, dtype=np.int32)),
        "beam": ("beam", np.arange(1, profiles.beams + 1, dtype=np.int32)),
    }
    dataset = xr.Dataset(data_vars, coords=coords, attrs=global_attributes(profiles))
    dataset["time"].encoding.update({"units": TIME_UNITS, "calendar": TIME_CALENDAR, "dtype": "float64"})
    return dataset
