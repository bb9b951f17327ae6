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
MAX_DISTINCT_STEPS = 1 << 16
OTHER_VARIABLES = _engine.other_variables


# numpy's NaT as the 64-bit integer it is stored as.
NOT_A_TIME = np.iinfo(np.int64).min


def layout_reason(times):
    """Why the times cannot be the dimension (the export's words), or None:
    the first profile that is no calendar time or not later than the one
    before, whichever comes first."""
    seconds = times.view("int64")
    no_time = seconds == NOT_A_TIME
    first_no_time = int(np.argmax(no_time)) if no_time.any() else len(times)
    seconds = seconds[:first_no_time]
    not_later = np.flatnonzero(seconds[1:] <= seconds[:-1])
    if len(not_later):
        return f"times not strictly increasing at profile {not_later[0] + 1}"
    if first_no_time < len(times):
        return f"no calendar time at profile {first_no_time}"
    return None


def time_text(t):
    return str(t.astype("datetime64[s]"))


def duration_text(seconds):
    """An ISO 8601 duration of whole seconds, as the export writes it."""
    seconds = int(seconds)
    text = "P"
    if seconds >= 86400:
        text += f"{seconds // 86400}D"
    seconds %= 86400
    if seconds == 0 and len(text) > 1:
        return text
    text += "T"
    if seconds >= 3600:
        text += f"{seconds // 3600}H"
    if seconds % 3600 >= 60:
        text += f"{seconds % 3600 // 60}M"
    if seconds % 60 != 0 or text.endswith("T"):
        text += f"{seconds % 60}S"
    return text


def time_coverage(times):
    """The ACDD time coverage of the valid times; the resolution is the
    lower median of the positive steps from one valid time to the next."""
    valid = times.view("int64")
    no_time = valid == NOT_A_TIME
    if no_time.any():
        valid = valid[~no_time]
    if len(valid) == 0:
        return {}
    start, end = valid.min(), valid.max()
    coverage = {
        "time_coverage_start": time_text(np.datetime64(int(start), "s")),
        "time_coverage_end": time_text(np.datetime64(int(end), "s")),
        "time_coverage_duration": duration_text(end - start),
    }
    steps = np.diff(valid)
    steps = steps[steps > 0]
    if len(steps) == 0:
        return coverage
    if steps.min() == steps.max():
        # Profiles at one interval, as most files hold them: no sort needed.
        coverage["time_coverage_resolution"] = duration_text(steps[0])
        return coverage
    steps.sort()
    # The export leaves it out past so many different steps.
    if np.count_nonzero(steps[1:] != steps[:-1]) < MAX_DISTINCT_STEPS:
        coverage["time_coverage_resolution"] = duration_text(steps[(len(steps) - 1) // 2])
    return coverage


def global_attributes(profiles, command="velmora.read"):
    from . import __version__

    now = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
    attrs = {
        "title": "Current profiles exported by Velmora",
        "source": f"Velmora {__version__}",
        "history": f"{now} {command}",
        "Conventions": "CF-1.11, ACDD-1.3",
        "input_files": os.fsdecode(profiles.path),
        "date_created": now,
        "product_version": __version__,
        "processing_level": "converted instrument values, no physical scaling",
        "standard_name_vocabulary": "CF Standard Name Table v83",
    }
    attrs.update(time_coverage(profiles.time))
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


def distances(profiles, depth=None):
    """The distance to each cell's centre, or its depth below the surface
    from the instrument's depth, as the export writes them; None without a
    cell size."""
    h = profiles.headers
    if h is None or h["vertical_cell_size_m"] == 0:
        return None
    values = np.empty(profiles.cells, dtype=np.float64)
    sign = -1.0 if h["orientation"] == "up" else 1.0
    for c in range(profiles.cells):
        d = h["vertical_blanking_m"] + (float(c + 1) - 0.5) * h["vertical_cell_size_m"]
        values[c] = d if depth is None else depth + sign * d
    return values


def distance(profiles):
    """The distance variable, as the export adds it, or None."""
    values = distances(profiles)
    if values is None:
        return None
    h = profiles.headers
    described = OTHER_VARIABLES["distance"]
    attrs = dict(described["attrs"])
    if h["orientation"]:
        attrs["positive"] = h["orientation"]
    return (described["dims"], values, attrs)


def attribute_value(kind, value, dtype=None):
    """A metadata attribute's value as xarray reads it from the file."""
    if kind == "text":
        return value
    if dtype is None:
        if kind == "integers":
            wide = any(not -(2**31) <= v < 2**31 for v in value)
            dtype = np.int64 if wide else np.int32
        else:
            dtype = np.float64
    array = np.array(value, dtype=dtype)
    return array[0] if len(array) == 1 else array


def add_position(profiles, position, coords, attrs):
    """The position's coordinates and ACDD extents, as the export adds them."""
    lat, lon = position["latitude"], position["longitude"]
    coords["latitude"] = ((), np.float64(lat), dict(OTHER_VARIABLES["latitude"]["attrs"]))
    coords["longitude"] = ((), np.float64(lon), dict(OTHER_VARIABLES["longitude"]["attrs"]))
    attrs.update(
        {
            "geospatial_lat_min": np.float64(lat),
            "geospatial_lat_max": np.float64(lat),
            "geospatial_lat_units": "degrees_north",
            "geospatial_lon_min": np.float64(lon),
            "geospatial_lon_max": np.float64(lon),
            "geospatial_lon_units": "degrees_east",
        }
    )
    depth = position.get("instrument_depth")
    if depth is None:
        return
    depths = [depth]
    values = distances(profiles, depth)
    if values is not None and profiles.headers["orientation"]:
        described = OTHER_VARIABLES["depth"]
        coords["depth"] = (described["dims"], values, dict(described["attrs"]))
        depths = list(values) or depths
    attrs.update(
        {
            "geospatial_vertical_min": np.float64(min(depths)),
            "geospatial_vertical_max": np.float64(max(depths)),
            "geospatial_vertical_units": "m",
            "geospatial_vertical_positive": "down",
        }
    )


def profiles_dataset(profiles, profile_dimension=False, metadata=None):
    import xarray as xr

    along_profile = profile_dimension or layout_reason(profiles.time) is not None

    def variable(data, described):
        dims = described["dims"]
        if along_profile and dims[:1] == ("time",):
            dims = ("profile",) + dims[1:]
        return (dims, data, dict(described["attrs"]))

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
    if along_profile:
        coords["profile"] = variable(np.arange(len(profiles), dtype=np.int64), OTHER_VARIABLES["profile"])
    cell_distance = distance(profiles)
    if cell_distance is not None:
        coords["distance"] = cell_distance
    attrs = global_attributes(profiles)
    if metadata is not None and metadata["position"] is not None:
        add_position(profiles, metadata["position"], coords, attrs)
    dataset = xr.Dataset(variables, coords=coords, attrs=attrs)
    encoding = dict(COLUMNS["time"]["encoding"])
    if not along_profile:
        del encoding["_FillValue"]  # a coordinate variable has no fill value
    dataset["time"].encoding.update(encoding)
    if metadata is not None:
        apply_metadata(dataset, metadata)
    return dataset


def apply_metadata(dataset, metadata):
    """A person's attributes over the generated ones, the variables decoded
    by them as xarray decodes the file (a scale factor applied, say)."""
    import xarray as xr

    for name, attributes in metadata["variables"]:
        if name not in dataset.variables:
            continue  # a variable this file leaves out
        variable = dataset.variables[name]
        attrs = dict(variable.attrs)
        for attribute, kind, value, typed in attributes:
            attrs[attribute] = attribute_value(kind, value, variable.dtype if typed else None)
        if name == "time":
            variable.attrs = attrs  # decoded already
            continue
        # The data as it stands, lazy or not: decoding reads nothing.
        decoded = xr.conventions.decode_cf_variable(name, xr.Variable(variable.dims, variable._data, attrs))
        if name in dataset.coords:
            dataset.coords[name] = decoded
        else:
            dataset[name] = decoded
    for attribute, kind, value, _ in metadata["global"]:
        dataset.attrs[attribute] = attribute_value(kind, value)
