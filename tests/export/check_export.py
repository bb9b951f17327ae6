#!/usr/bin/python3
"""Reads files written by `velmora-cli export --netcdf` with readers that
Velmora did not write (Debian's netCDF4 and xarray for Python, ncdump) and
compares every variable and attribute with `velmora-cli dump --json` of the
same input.

    check_export.py --cli CLI --mkrec MKREC --samples DIR CASE

Runs under /usr/bin/python3, the interpreter Debian's modules belong to.
"""

import argparse
import calendar
import concurrent.futures
import ctypes
import ctypes.util
import json
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import warnings

import netCDF4
import numpy as np
import xarray as xr

CLI = MKREC = SAMPLES = WORK = CF_CHECK = None
FULL_METADATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "full_metadata.json")
FAILURES = []


def check(condition, what):
    if not condition:
        FAILURES.append(what)
        print("FAIL: " + what, file=sys.stderr)


def run(args, expect=None):
    done = subprocess.run(args, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if expect is not None and done.returncode != expect:
        raise SystemExit("%s exited with %d, not %d\n%s%s" % (" ".join(args), done.returncode, expect,
                                                           done.stdout, done.stderr))
    return done


def mkrec(name, *args):
    path = os.path.join(WORK, name)
    run([MKREC, "-o", path] + [str(a) for a in args], expect=0)
    return path


def dump(path, expect=None):
    """The profiles and headers of one input as dump prints them."""
    done = run([CLI, "dump", "--json", path], expect)
    return json.loads(done.stdout), done


def seconds(text):
    """Seconds since 1970 of YYYY-MM-DDTHH:MM:SS; NaN for no valid time."""
    try:
        date, clock = text.split("T")
        y, mo, d = (int(v) for v in date.split("-"))
        h, mi, s = (int(v) for v in clock.split(":"))
        if not (1 <= mo <= 12 and 1 <= d <= calendar.monthrange(y, mo)[1] and h < 24 and mi < 60
                and s < 60):
            return math.nan
        return float(calendar.timegm((y, mo, d, h, mi, s)))
    except ValueError:
        return math.nan


def compare(nc_path, dumps, inputs, along="time", scaled=False):
    """Every variable of the file against the dumps, in order, concatenated;
    `along` is the dimension the profiles lie along, `scaled` says that
    metadata gave the velocity a unit and a scale factor."""
    profiles = [p for d in dumps for p in d["profiles"]]
    headers = next((d["headers"] for d in dumps if d["headers"] is not None), None)
    n = len(profiles)
    with netCDF4.Dataset(nc_path) as ds:
        ds.set_auto_mask(False)
        ds.set_auto_scale(False)
        check(ds.data_model == "NETCDF4", "a NetCDF-4 file")
        check(ds.dimensions[along].isunlimited(), along + " is unlimited")
        check(len(ds.dimensions[along]) == n, "%d profiles, not %d" % (len(ds.dimensions[along]), n))
        check(ds["time"].dimensions == (along,), "time along " + along)
        if along == "profile":
            check(list(ds["profile"][:]) == list(range(n)), "profiles numbered from 0")
            check(np.isnan(ds["time"]._FillValue), "time's fill is NaN")
            check(ds["measurement"].coordinates.split()[0] == "time", "time an auxiliary coordinate")
        else:
            check("_FillValue" not in ds["time"].ncattrs(), "no fill on the coordinate time")
        cells, beams = len(ds.dimensions["cell"]), len(ds.dimensions["beam"])
        if headers is not None:
            check((cells, beams) == (headers["cells"], headers["beams"]), "C and B of the headers")
        types = {"time": "f8", "measurement": "u4", "velocity": "i2", "byte_array_a": "u1",
                 "byte_array_b": "u1", "record_value_49": "i4", "cell": "i4", "beam": "i4",
                 "head_matrix": "i2"}
        for w in (41, 43, 45, 47, 58):
            types["record_word_%d" % w] = "u2"
        for name, dtype in types.items():
            check(ds[name].dtype == np.dtype(dtype), "%s is %s, not %s" % (name, ds[name].dtype, dtype))
        check(list(ds["cell"][:]) == list(range(1, cells + 1)), "cells numbered from 1")
        check(list(ds["beam"][:]) == list(range(1, beams + 1)), "beams numbered from 1")

        want_time = np.array([seconds(p["time"]) for p in profiles], dtype="f8")
        got_time = ds["time"][:]
        check(np.array_equal(got_time, want_time, equal_nan=True), "time")
        for key in ["measurement", "record_value_49"] + ["record_word_%d" % w for w in (41, 43, 45, 47, 58)]:
            check(list(ds[key][:]) == [p[key] for p in profiles], key)
        for key in ("velocity", "byte_array_a", "byte_array_b"):
            want = np.array([p[key] for p in profiles], dtype=ds[key].dtype).reshape(n, cells, beams)
            check(np.array_equal(ds[key][:], want), key)
            check(ds[key].dimensions == (along, "cell", "beam"), key + " dimensions")
            filters = ds[key].filters()
            check(filters["zlib"] == filters["shuffle"], key + " shuffled when deflated")
            chunks = ds[key].chunking()
            check(chunks != "contiguous" and chunks[1:] == [cells, beams], key + " chunked along time")

        check(ds.Conventions == "CF-1.11, ACDD-1.3", "Conventions")
        check(ds.source.startswith("Velmora "), "source")
        check(ds.input_files.split("\n") == inputs, "input_files")
        check(ds["time"].units == "seconds since 1970-01-01 00:00:00", "time units")
        check(ds["time"].calendar == "proleptic_gregorian", "calendar")
        check(scaled or ds["velocity"].units == "1", "velocity units")
        if headers is not None:
            check(ds["head_matrix"][:].tolist() == headers["head_matrix"], "head_matrix")
            for key in ("serial", "beams", "cells", "vertical_cell_size_m", "vertical_blanking_m",
                        "averaging_interval_s", "measurement_interval_s", "ping_count",
                        "orientation"):
                check(ds.getncattr(key) == headers[key], "attribute " + key)
            check(ds.setup_start_time == headers["setup_time"], "setup_start_time")
            if headers["vertical_cell_size_m"] != 0:
                size, blank = headers["vertical_cell_size_m"], headers["vertical_blanking_m"]
                want = [blank + (c - 0.5) * size for c in range(1, cells + 1)]
                check(np.allclose(ds["distance"][:], want, rtol=0, atol=1e-12), "distance")
                check(ds["distance"].units == "m", "distance in metres")
                if headers["orientation"]:
                    check(ds["distance"].positive == headers["orientation"], "distance positive")
            else:
                check("distance" not in ds.variables, "no distance without a cell size")
        valid = want_time[~np.isnan(want_time)]
        if len(valid):
            check(ds.time_coverage_start == time_text(valid.min()), "time_coverage_start")
            check(ds.time_coverage_end == time_text(valid.max()), "time_coverage_end")
        else:
            check("serial" not in ds.ncattrs(), "no header attributes without headers")
            check("distance" not in ds.variables, "no distance without headers")

    # xarray decodes the CF time and keeps the names and types.
    with xr.open_dataset(nc_path) as xds:
        check(xds["velocity"].shape == (n, cells, beams), "xarray velocity shape")
        check(scaled or xds["velocity"].dtype == np.int16, "xarray velocity stays int16")
        got = xds["time"].values
        check(got.dtype.kind == "M", "xarray decodes time")
        want = np.array([np.datetime64(int(t), "s") if not math.isnan(t) else np.datetime64("NaT")
                         for t in want_time], dtype="datetime64[ns]")
        check(np.array_equal(got, want, equal_nan=True), "xarray time")
        check(np.array_equal(xds["measurement"].values, [p["measurement"] for p in profiles]),
              "xarray measurement")

    header = run(["ncdump", "-hs", nc_path], expect=0).stdout
    for text in (along + " = UNLIMITED", ':Conventions = "CF-1.11, ACDD-1.3"', "velocity:_ChunkSizes",
                 ':_Format = "netCDF-4"'):
        check(text in header, "ncdump -hs shows " + text)


def time_text(t):
    return time.strftime("%Y-%m-%dT%H:%M:%S", time.gmtime(t))


def export(out, inputs, expect, options=()):
    done = run([CLI, "export", "--netcdf", out] + list(options) + inputs)
    check(expect is None or done.returncode == expect,
          "export exit %d, not %s: %s" % (done.returncode, expect, done.stderr))
    return done


def same_as_dump(inputs, dump_of=None, expect=0, options=(), along="time"):
    """Exports the inputs and compares with the dumps of `dump_of` (the
    inputs themselves by default)."""
    out = os.path.join(WORK, "out.nc")
    done = export(out, inputs, expect, options)
    dumps = [dump(p)[0] for p in (dump_of or inputs)]
    compare(out, dumps, inputs, along)
    return out, done


def converted(recordings, name, first=None):
    """convert --append of the recordings (`first` the earliest), into
    WORK/name."""
    run([CLI, "convert", "--append", "--overwrite"] + recordings, expect=0)
    first = first or recordings[0]
    path = os.path.join(WORK, name)
    shutil.move(os.path.splitext(first)[0] + ".adp", path)
    return path


def patch_profile(path, index, offset, value):
    """Sets a byte of a profile record and its checksum again."""
    data = bytearray(open(path, "rb").read())
    beams, cells = data[24], struct.unpack_from("<H", data, 128 + 18)[0]
    length = 82 + 4 * beams * cells
    start = 384 + index * length
    data[start + offset] = value
    struct.pack_into("<H", data, start + length - 2, (0xA596 + sum(data[start:start + length - 2])) & 0xFFFF)
    open(path, "wb").write(data)


def chunk_masks(nc_path, name):
    """The filter mask of every stored chunk of a variable (a set bit: that
    filter left out of the chunk), through the HDF5 library's own calls."""
    hdf5 = ctypes.CDLL(ctypes.util.find_library("hdf5_serial"))
    hid, hsize = ctypes.c_int64, ctypes.c_uint64
    hdf5.H5open()
    hdf5.H5Fopen.restype = hdf5.H5Dopen2.restype = hdf5.H5Dget_space.restype = hid
    hdf5.H5Fopen.argtypes = [ctypes.c_char_p, ctypes.c_uint, hid]
    hdf5.H5Dopen2.argtypes = [hid, ctypes.c_char_p, hid]
    hdf5.H5Dget_num_chunks.argtypes = [hid, hid, ctypes.POINTER(hsize)]
    hdf5.H5Dget_chunk_info.argtypes = [hid, hid, hsize, ctypes.POINTER(hsize),
                                       ctypes.POINTER(ctypes.c_uint), ctypes.POINTER(hsize),
                                       ctypes.POINTER(hsize)]
    hdf5.H5Dget_space.argtypes = hdf5.H5Sclose.argtypes = [hid]
    hdf5.H5Dclose.argtypes = hdf5.H5Fclose.argtypes = [hid]
    f = hdf5.H5Fopen(nc_path.encode(), 0, 0)  # read only, default properties
    d = hdf5.H5Dopen2(f, name.encode(), 0)
    check(f >= 0 and d >= 0, "HDF5 opens " + name)
    space = hdf5.H5Dget_space(d)
    count = hsize()
    hdf5.H5Dget_num_chunks(d, space, ctypes.byref(count))
    masks = []
    for i in range(count.value):
        offset, mask, addr, size = (hsize * 3)(), ctypes.c_uint(), hsize(), hsize()
        hdf5.H5Dget_chunk_info(d, space, i, offset, ctypes.byref(mask), ctypes.byref(addr),
                               ctypes.byref(size))
        masks.append(mask.value)
    hdf5.H5Sclose(space)
    hdf5.H5Dclose(d)
    hdf5.H5Fclose(f)
    return masks


def case_samples():
    for name in sorted(os.listdir(SAMPLES)):
        print("sample", name)
        out, _ = same_as_dump([os.path.join(SAMPLES, name)])
        # Compressed by default.
        header = run(["ncdump", "-hs", out], expect=0).stdout
        for text in ('velocity:_Shuffle = "true"', "velocity:_DeflateLevel = 1"):
            check(text in header, "ncdump -hs shows " + text)


def case_families():
    for family in range(7):
        print("family", family)
        rec = mkrec("f%d.hbx" % family, "--family", family, "--beams", 3, "--cells", 20,
                    "--profiles", 300, "--seed", family + 1)
        same_as_dump([rec])


def case_batch():
    # Given out of order: both sort them as convert does.
    recs = [mkrec("b%d.hbz" % i, "--family", 5, "--beams", 3, "--cells", 12, "--profiles", 40,
                  "--start", "2026-03-0%dT00:00:00" % (3 - i), "--seed", i + 1) for i in range(3)]
    adp = converted(recs, "batch.adp", recs[2])
    out = os.path.join(WORK, "out.nc")
    export(out, recs, 0)
    compare(out, [dump(adp)[0]], recs[::-1])
    # The converted file exports the same profiles, and mixed with a
    # recording its place is kept.
    same_as_dump([adp])
    extra = mkrec("x.hbz", "--family", 5, "--beams", 3, "--cells", 12, "--profiles", 5,
                  "--start", "2026-03-09T00:00:00")
    same_as_dump([adp, extra])
    # Given later first, the recording goes after the converted file.
    export(out, [extra, adp], 0)
    compare(out, [dump(adp)[0], dump(extra)[0]], [adp, extra])


def case_out_of_order():
    # Converted files given later first go in the order of their first
    # profile's time, so that time is an axis xarray can select on.
    adps = [converted([mkrec("o%d.hbx" % i, "--family", 2, "--beams", 3, "--cells", 6, "--profiles",
                             30, "--start", "2026-05-0%dT12:00:00" % (i + 1), "--seed", i + 1)],
                      "o%d.adp" % i) for i in range(2)]
    out = os.path.join(WORK, "out.nc")
    export(out, adps[::-1], 0)
    compare(out, [dump(p)[0] for p in adps], adps)
    with xr.open_dataset(out) as xds:
        picked = xds.sel(time=slice("2026-05-01T12:10:00", "2026-05-02T12:05:00"))
        check(len(picked["time"]) == 20 + 6, "sel picks the profiles of both files")
    # Kept in the order given, the times run backwards: the profiles lie
    # along `profile`, and the export says why; --profile-dimension asks
    # for that layout always.
    done = export(out, adps[::-1], 0, ["--keep-order"])
    compare(out, [dump(p)[0] for p in adps[::-1]], adps[::-1], along="profile")
    check("times not strictly increasing at profile 30" in done.stderr, "the reason: " + done.stderr)
    done = export(out, adps, 0, ["--profile-dimension"])
    compare(out, [dump(p)[0] for p in adps], adps, along="profile")
    check(done.stderr == "", "no reason when asked for: " + done.stderr)


def case_damaged():
    rec = mkrec("damaged.hbx", "--family", 2, "--beams", 3, "--cells", 20, "--profiles", 500,
                "--garbage-percent", 30, "--bad-checksum-every", 7, "--record31-every", 11,
                "--cut", 100)
    _, dumped = dump(rec)
    same_as_dump([rec], expect=dumped.returncode)
    # A damaged converted file: what the reader gives, every problem
    # shown, never success.
    adp = converted([mkrec("d.hbx", "--family", 4, "--beams", 2, "--cells", 8, "--profiles", 50)],
                    "d.adp")
    data = bytearray(open(adp, "rb").read())
    length = 82 + 4 * 2 * 8
    data[384 + 3 * length + 100] ^= 0xFF  # a checksum failure
    open(adp, "wb").write(bytes(data[:-10]))  # and a torn last record
    _, done = same_as_dump([adp], expect=1)
    check(done.stderr.count("Problem at offset") == 2, "both problems shown: " + done.stderr)


def case_invalid_time():
    adp = converted([mkrec("t.hbx", "--family", 2, "--beams", 3, "--cells", 4, "--profiles", 9)],
                    "t.adp")
    # Record offsets: 20 day, 21 month, 22 minute, 23 hour, 25 second.
    patch_profile(adp, 2, 21, 13)  # month 13
    patch_profile(adp, 4, 20, 31)  # day 31 of ...
    patch_profile(adp, 4, 21, 2)   # ... February
    patch_profile(adp, 5, 25, 60)  # second 60
    patch_profile(adp, 6, 22, 60)  # minute 60
    patch_profile(adp, 7, 23, 24)  # hour 24
    for offset, value in ((23, 23), (22, 59), (25, 59)):
        patch_profile(adp, 8, offset, value)  # 23:59:59, the last valid second of a day
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", RuntimeWarning)  # xarray casting the NaN times
        out, done = same_as_dump([adp], along="profile")
    check("no calendar time at profile 2" in done.stderr, "the reason said: " + done.stderr)
    with xr.open_dataset(out) as xds:
        check(np.isnat(xds["time"].values).tolist() == [False, False, True, False, True, True, True,
                                                        True, False], "NaT where no calendar time")
    with netCDF4.Dataset(out) as ds:
        t = ds["time"][:]
        masked = [bool(np.ma.is_masked(t[i])) for i in range(9)]
        check(masked == [False, False, True, False, True, True, True, True, False],
              "exactly the invalid times are missing: %r" % masked)


def case_headerless():
    # An appended batch whose first recording has no profiles: the
    # converted file has no header blocks, and the export says so.
    empty = mkrec("a.hby", "--family", 6, "--beams", 3, "--cells", 10, "--profiles", 0,
                  "--start", "2026-01-01T00:00:00")
    full = mkrec("b.hby", "--family", 6, "--beams", 3, "--cells", 10, "--profiles", 20,
                 "--start", "2026-01-02T00:00:00")
    adp = os.path.join(WORK, "headerless.adp")
    run([CLI, "convert", "--append", "--overwrite", "--keep-order", empty, full], expect=0)
    shutil.move(os.path.splitext(empty)[0] + ".adp", adp)
    dumped, done = dump(adp)
    check(dumped["headers"] is None and done.returncode == 1, "the file has no headers")
    same_as_dump([adp], expect=1)


def case_chunks():
    # Many chunks and a short last one, compressed on several threads, and
    # the choices of level (0 is stored without filters).
    rec = mkrec("c.hbz", "--family", 5, "--beams", 2, "--cells", 7, "--profiles", 1000)
    for options in (["--chunk-profiles", "64"], ["--chunk-profiles", "999", "--deflate-level", "9"],
                    ["--chunk-profiles", "1"]):
        print("options", options)
        same_as_dump([rec], options=options)
    out, _ = same_as_dump([rec], options=["--deflate-level", "0", "--chunk-profiles", "300"])
    with netCDF4.Dataset(out) as ds:
        check(not ds["velocity"].filters()["zlib"], "level 0 stores without deflate")


def case_skipped_filters():
    # Random values do not compress: their chunks are stored raw, both
    # filters left out (mask 3), and read as such. The short last chunk is
    # half zeros and deflated, as the zeros of byte_array_b are.
    rec = mkrec("s.hbx", "--family", 2, "--beams", 3, "--cells", 20, "--profiles", 3000)
    out, _ = same_as_dump([rec])
    for name, want in (("velocity", [3, 0]), ("byte_array_a", [3, 0]), ("byte_array_b", [0, 0]),
                       ("time", [0, 0])):
        got = chunk_masks(out, name)
        check(got == want, "%s chunk masks %s, not %s" % (name, got, want))
    # Smooth velocities compress, whole chunks too.
    adp = converted([rec], "smooth.adp")
    data = bytearray(open(adp, "rb").read())
    length = 82 + 4 * 60
    for i in range(3000):
        start = 384 + i * length
        data[start + 80:start + 200] = b"".join(struct.pack("<h", (i // 50 + c) % 9 - 4)
                                                for c in range(60))
        struct.pack_into("<H", data, start + length - 2,
                         (0xA596 + sum(data[start:start + length - 2])) & 0xFFFF)
    open(adp, "wb").write(bytes(data))
    out, _ = same_as_dump([adp])
    got = chunk_masks(out, "velocity")
    check(got == [0, 0], "smooth velocity chunk masks %s, not deflated" % got)


def case_metadata():
    # A person's metadata over the generated attributes, every value kept.
    rec = mkrec("m.hbx", "--family", 2, "--beams", 3, "--cells", 6, "--profiles", 20)
    adp = with_cell_size(converted([rec], "m.adp"))
    out = os.path.join(WORK, "out.nc")
    options = ["--metadata", FULL_METADATA, "--attribute", "title=first", "--attribute",
               "title=Given last", "--attribute", "comment=a=b"]
    export(out, [adp], 0, options)
    compare(out, [dump(adp)[0]], [adp], scaled=True)
    with open(FULL_METADATA) as f:
        given = json.load(f)
    with netCDF4.Dataset(out) as ds:
        for key, value in given["global"].items():
            if key not in ("title", "comment"):
                check(ds.getncattr(key) == value, "global " + key)
        check(ds.title == "Given last" and ds.comment == "a=b", "--attribute, the later winning")
        check(ds["latitude"][...] == 54.2 and ds["longitude"][...] == 7.9, "position")
        check(ds["latitude"].units == "degrees_north" and ds["longitude"].units == "degrees_east",
              "position units")
        distance = ds["distance"][:]
        check(np.array_equal(distance, np.arange(6) + 1.0), "distance of 1 m cells, 0.5 m blanking")
        check(np.array_equal(ds["depth"][:], 25.0 - distance), "depth of an upward-looking instrument")
        check((ds.geospatial_vertical_min, ds.geospatial_vertical_max) == (19.0, 24.0),
              "vertical extent of the cells")
        check((ds.geospatial_lat_min, ds.geospatial_lon_max) == (54.2, 7.9), "geospatial extent")
        check(ds["velocity"].units == "m s-1" and ds["velocity"].scale_factor == 0.001,
              "velocity attributes")
        check(ds["byte_array_a"].valid_range.dtype == np.uint8, "valid_range in the variable's type")
        check(ds["velocity"].coordinates.split() == ["distance", "depth", "latitude", "longitude"],
              "coordinates of the velocity")
        ds.set_auto_scale(False)
        raw = ds["velocity"][:]
    with xr.open_dataset(out) as xds:
        check(np.allclose(xds["velocity"].values, raw * 0.001), "readers apply the scale factor")
        check(set(xds.coords) >= {"latitude", "longitude", "depth", "distance"}, "xarray coordinates")


def cf_check(nc_path, what):
    """Both checkers' CF-1.11 suites on the file: no error, no warning.
    Returns the compliance-checker's counts and the reports' folder."""
    line = run([CF_CHECK, nc_path], expect=0).stdout.strip()
    print(what + ": " + line)
    counts = {}
    head, _, rest = line.partition("| cfchecks ")
    for item in head.partition("compliance-checker:")[2].split(";"):
        if "=" in item:
            key, value = item.rsplit("=", 1)
            counts[" ".join(key.split())] = int(value)
    check(counts, "%s: a compliance-checker report" % what)
    for key in counts:
        check(not key.startswith("cf:"), "%s: compliance-checker %s=%d" % (what, key, counts[key]))
    reports = rest.rpartition("(reports: ")[2].rstrip(")")
    with open(os.path.join(reports, "cfc.txt")) as f:
        cfc = f.read()
    findings = [l for l in cfc.splitlines() if l.startswith(("ERROR: (", "WARN: ("))]
    # This cfchecks knows CF versions up to 1.8: asked for 1.11 it checks
    # against 1.8 and does not find that version among the Conventions.
    if "CF-1.11 is not a valid CF version" in cfc:
        findings = [l for l in findings if "does not appear to contain CF Convention data" not in l]
    check("ERRORS detected:" in cfc, "%s: a cfchecks report" % what)
    check(findings == [], "%s: cfchecks finds %s" % (what, findings))
    return counts, reports


def with_cell_size(adp):
    """A copy of a converted file whose header gives a cell size of 1 m and
    a blanking of 0.5 m."""
    data = bytearray(open(adp, "rb").read())
    struct.pack_into("<HH", data, 128 + 20, 100, 50)
    path = os.path.join(WORK, "sized.adp")
    open(path, "wb").write(data)
    return path


def exported(out, inputs, options=()):
    export(out, inputs, None, options)
    return out


def checked_exports():
    """The exports the checkers judge: the samples, every family, a damaged
    recording, invalid times and files given out of order."""
    names = iter(range(1000))

    def out():
        return os.path.join(WORK, "cf%d.nc" % next(names))

    for name in sorted(os.listdir(SAMPLES)):
        yield exported(out(), [os.path.join(SAMPLES, name)]), name
    for family in range(7):
        rec = mkrec("f%d.hbx" % family, "--family", family, "--beams", 3, "--cells", 20,
                    "--profiles", 50, "--seed", family + 1)
        yield exported(out(), [rec]), "family %d" % family
    rec = mkrec("damaged.hbx", "--family", 2, "--beams", 3, "--cells", 20, "--profiles", 300,
                "--garbage-percent", 30, "--bad-checksum-every", 7, "--cut", 100)
    yield exported(out(), [rec]), "damaged"
    adp = converted([mkrec("t.hbx", "--family", 2, "--beams", 3, "--cells", 4, "--profiles", 9)],
                    "t.adp")
    patch_profile(adp, 2, 21, 13)
    yield exported(out(), [adp]), "invalid time"
    adps = [converted([mkrec("o%d.hbx" % i, "--family", 2, "--beams", 3, "--cells", 6, "--profiles",
                             10, "--start", "2026-05-0%dT12:00:00" % (i + 1))], "o%d.adp" % i)
            for i in range(2)]
    yield exported(out(), adps[::-1]), "out of order"
    yield exported(out(), [with_cell_size(adps[0])], ["--metadata", FULL_METADATA]), "full metadata"


def acdd_findings(reports):
    """The ACDD suite's findings: (heading, variable or None, finding)."""
    findings, heading, variable, in_acdd = [], None, None, False
    with open(os.path.join(reports, "cc.txt")) as f:
        for line in f:
            text = line.strip()
            if text.startswith(("acdd:", "cf:")):
                in_acdd = text.startswith("acdd:")
            elif in_acdd and text in ("Highly Recommended", "Recommended", "Suggested"):
                heading, variable = text, None
            elif in_acdd and text.startswith('variable "'):
                variable = text.split('"')[1]
            elif in_acdd and heading and text.startswith("* "):
                findings.append((heading, variable, text[2:]))
            elif in_acdd and heading and text and not text.startswith("-"):
                variable = None
    return findings


def case_cf_check():
    if not os.path.exists(CF_CHECK):
        print("skipped: no checkers at " + CF_CHECK)
        sys.exit(77)
    # A few seconds each, side by side.
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        jobs = [(what, pool.submit(cf_check, out, what)) for out, what in checked_exports()]
        for what, job in jobs:
            _, reports = job.result()
            if what == "full metadata":
                # Nothing but the standard names the file cannot know.
                unknown = {"measurement", "velocity", "byte_array_a", "byte_array_b", "head_matrix",
                           "record_value_49"} | {"record_word_%d" % w for w in (41, 43, 45, 47, 58)}
                findings = acdd_findings(reports)
                check(findings and all(f[2] == "standard_name" and f[1] in unknown for f in findings),
                      "ACDD finds only unknown standard names: %s" % findings)


CASES = {name[5:]: f for name, f in globals().items() if name.startswith("case_")}


def main():
    global CLI, MKREC, SAMPLES, WORK, CF_CHECK
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--mkrec", required=True)
    parser.add_argument("--samples", required=True)
    parser.add_argument("--cf-check", default="", help="the folder of cf-check.sh")
    parser.add_argument("case", choices=sorted(CASES))
    args = parser.parse_args()
    CLI, MKREC, SAMPLES = args.cli, args.mkrec, args.samples
    CF_CHECK = os.path.join(args.cf_check, "cf-check.sh")
    with tempfile.TemporaryDirectory() as work:
        WORK = work
        CASES[args.case]()
    if FAILURES:
        print("%d checks failed" % len(FAILURES), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
