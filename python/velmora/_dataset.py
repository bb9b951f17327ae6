"""Profiles as an xarray.Dataset in the layout of the NetCDF export: the
same variables, dimensions, types and attributes as ``xarray.open_dataset``
gives of the file ``export_netcdf`` writes (a test holds the two equal).
The Dataset wraps the arrays of the Profiles; only the time axis is
converted, since xarray keeps times in nanoseconds."""

import datetime
import os

import numpy as np

from . import _engine

# The netCDF library's fill for a short, which the head matrix keeps when
# there are no header blocks.
SHORT_FILL = np.int16(-32767)

# The engine's table of the per-profile columns and of the export's other
# variables: name to {"dims", "attrs", "encoding"}, in the export's order.
COLUMNS = _engine.profile_columns
OTHER_VARIABLES = _engine.other_variables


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

    def variable(data, described):
        return (described["dims"], data, dict(described["attrs"]))

    variables = {name: variable(getattr(profiles, name), c) for name, c in COLUMNS.items() if name != "time"}
    if profiles.headers is not None:
        matrix = np.array(profiles.headers["head_matrix"], dtype=np.int16)
    else:
        matrix = np.full((3, 3), SHORT_FILL, dtype=np.int16)
    variables["head_matrix"] = variable(matrix, OTHER_VARIABLES["head_matrix"])
    coords = {
        "time": variable(profiles.time.astype("datetime64[ns]"), COLUMNS["time"]),
        "cell": variable(np.arange(1, profiles.cells + 1, dtype=np.int32), OTHER_VARIABLES["cell"]),
        "beam": variable(np.arange(1, profiles.beams + 1, dtype=np.int32), OTHER_VARIABLES["beam"]),
    }
    dataset = xr.Dataset(variables, coords=coords, attrs=global_attributes(profiles))
    dataset["time"].encoding.update(COLUMNS["time"]["encoding"])
    return dataset
