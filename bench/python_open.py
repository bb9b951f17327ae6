#!/usr/bin/env python3
"""Times the xarray backend; see python-open.sh.

Every timed step is a fresh process under runstat (wall time, peak RSS).
The files are read once untimed first, so that every step finds them in
the page cache.
"""

import argparse
import glob
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import measure  # noqa: E402  (the shared runner)

MIB = 1024 * 1024

IMPORTS = "import sys, time, glob, numpy, xarray, dask, dask.array, velmora, velmora._backend\n"

# The arguments the README gives for a season: the variables without time
# taken once (head_matrix), the coordinates without time (distance) taken
# from the first file rather than compared file by file.
SEASON_ARGUMENTS = 'data_vars="minimal", coords="minimal", compat="override"'

MFDATASET = IMPORTS + """
paths = sorted(glob.glob(sys.argv[1] + "/*.adp"))
workers = int(sys.argv[2])
arguments = eval("dict(" + sys.argv[3] + ")")
import dask
dask.config.set(scheduler="threads", num_workers=workers)


def resident(field):
    with open("/proc/self/status") as status:
        return next(int(line.split()[1]) * 1024 for line in status if line.startswith(field))


t = time.perf_counter()
ds = xarray.open_mfdataset(paths, engine="velmora", chunks={"time": 100000}, **arguments)
opened = time.perf_counter() - t
# The peak from here on is the compute's: the mark set back to what the
# process holds now. That also sets back the peak runstat is given, so the
# open's own is passed on.
open_peak = resident("VmHWM:")
with open("/proc/self/clear_refs", "w") as marks:
    marks.write("5")
held = resident("VmRSS:")
mean = ds.velocity.mean("time").compute()
total = time.perf_counter() - t
chunk = max(ds.velocity.data.chunks[0]) * ds.sizes["cell"] * ds.sizes["beam"] * 2
print(ds.sizes["time"], len(ds.velocity.data.chunks[0]), chunk, opened, total, held, resident("VmHWM:"), open_peak)
"""

# What xarray and dask cost beyond the backend: open_mfdataset over a
# backend that hands out the Datasets the velmora backend gave beforehand,
# untimed (shallow copies, so that every open wraps variables of its own).
READY = IMPORTS + """
paths = sorted(glob.glob(sys.argv[1] + "/*.adp"))
workers = int(sys.argv[2])
arguments = eval("dict(" + sys.argv[3] + ")")
dask.config.set(scheduler="threads", num_workers=workers)
ready = {path: xarray.open_dataset(path, engine="velmora") for path in paths}


class Ready(xarray.backends.BackendEntrypoint):
    def open_dataset(self, filename_or_obj, *, drop_variables=None):
        return ready[filename_or_obj].copy()


t = time.perf_counter()
ds = xarray.open_mfdataset(paths, engine=Ready, chunks={"time": 100000}, **arguments)
print(time.perf_counter() - t)
"""

READ_EACH = IMPORTS + """
paths = sorted(glob.glob(sys.argv[1] + "/*.adp"))
t = time.perf_counter()
count = 0
for path in paths:
    count += len(velmora.read(path).velocity)
print(count, time.perf_counter() - t)
"""

SLICE = IMPORTS + """
t = time.perf_counter()
ds = xarray.open_dataset(sys.argv[1], engine="velmora")
opened = time.perf_counter() - t
middle = ds.sizes["time"] // 2
t = time.perf_counter()
values = ds.velocity[middle : middle + 1000].values
sliced = time.perf_counter() - t
t = time.perf_counter()
full = velmora.read(sys.argv[1])
whole = time.perf_counter() - t
assert (values == full.velocity[middle : middle + 1000]).all()
print(ds.sizes["time"], opened, sliced, whole)
"""


def run(runstat, command):
    measure.RUNSTAT = runstat
    try:
        seconds, rss_kib, out = measure.run(command)
    except measure.RunFailed as failed:
        sys.exit(f"failed: {failed}")
    return seconds, rss_kib * 1024, out.split()


def best(runs):
    return min(runs, key=lambda r: r[0])


def warm(paths):
    for path in paths:
        with open(path, "rb") as file:
            while file.read(16 * MIB):
                pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runstat", required=True)
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("season")
    parser.add_argument("large")
    args = parser.parse_args()
    python = "/usr/bin/python3"
    paths = sorted(glob.glob(os.path.join(args.season, "*.adp")))
    warm(paths + [args.large])
    size = sum(os.path.getsize(p) for p in paths)
    print(f"Season: {len(paths)} converted files, {size / len(paths) / MIB:.1f} MiB each; "
          f"large file {os.path.getsize(args.large) / MIB:.0f} MiB")

    base = best([run(args.runstat, [python, "-c", IMPORTS]) for _ in range(args.repeats)])
    print(f"Interpreter with numpy, xarray, dask, velmora: {base[0]:.3f} s, peak {base[1] / MIB:.0f} MiB")

    each = best([run(args.runstat, [python, "-c", READ_EACH, args.season]) for _ in range(args.repeats)])
    count, read_seconds = int(each[2][0]), float(each[2][1])
    print(f"velmora.read of each file in turn: {read_seconds:.3f} s inside ({each[0]:.3f} s process), "
          f"{count} profiles, peak {each[1] / MIB:.0f} MiB")

    cases = (
        (SEASON_ARGUMENTS, "the README's arguments"),
        # The opens as dask.delayed tasks on the workers' threads.
        (SEASON_ARGUMENTS + ", parallel=True", "the README's arguments, parallel=True"),
        ('data_vars="minimal"', "xarray's own coords and compat"),
    )
    for arguments, label in cases:
        print(f"open_mfdataset(..., chunks={{'time': 100000}}, {arguments}) + velocity.mean().compute():")
        for workers in (1, os.cpu_count()):
            # With the README's arguments, each run beside one of the floor
            # under the backend: xarray's and dask's open alone.
            with_floor = arguments.startswith(SEASON_ARGUMENTS)
            runs, floors = [], []
            for _ in range(args.repeats):
                runs.append(run(args.runstat, [python, "-c", MFDATASET, args.season, str(workers), arguments]))
                if with_floor:
                    floors.append(float(run(args.runstat, [python, "-c", READY, args.season, str(workers),
                                                           arguments])[2][0]))
            seconds, rss, out = best(runs)
            profiles, chunks, chunk = int(out[0]), int(out[1]), int(out[2])
            opened, total, held, high = float(out[3]), float(out[4]), int(out[5]), int(out[6])
            rss = max(rss, int(out[7]))
            # One chunk's arrays: the velocity read, and the mean's float64 sum.
            allowed = base[1] + 1.5 * workers * chunk
            # The time coordinate is the one array open_mfdataset holds
            # whole, and twice at once while it joins the files' pieces.
            coordinate = 8 * profiles
            print(f"  {label}, {workers} workers: {total:.3f} s inside (open {opened:.3f} s), "
                  f"{total / read_seconds:.2f} x the reads (time goal 1.5 x: "
                  f"{'met' if total <= 1.5 * read_seconds else 'NOT met'}); {profiles} profiles in {chunks} chunks "
                  f"of at most {chunk / MIB:.1f} MiB of velocity; peak {rss / MIB:.0f} MiB, "
                  f"{(rss - base[1]) / MIB:.0f} MiB beyond the interpreter "
                  f"(goal {allowed / MIB:.0f} MiB: {'met' if rss <= allowed else 'NOT met'}); "
                  f"the time coordinate {coordinate / MIB:.1f} MiB; held after opening {held / MIB:.0f} MiB, "
                  f"the compute's peak {(high - held) / MIB:.1f} MiB beyond that "
                  f"(1.5 x the chunks of the workers: {1.5 * workers * chunk / MIB:.1f} MiB)")
            if with_floor:
                # That open, then the compute as it went here.
                floor = min(floors)
                least = floor + total - opened
                print(f"    xarray and dask alone over ready Datasets: open {floor:.3f} s, the backend's share "
                      f"{opened - floor:.3f} s; with the compute {least:.3f} s = {least / read_seconds:.2f} x the reads, "
                      f"the least this way can take")

    runs = [run(args.runstat, [python, "-c", SLICE, args.large]) for _ in range(args.repeats)]
    _, rss, out = best(runs)
    profiles, opened, sliced, whole = int(out[0]), float(out[1]), float(out[2]), float(out[3])
    print(f"Large file, {profiles} profiles: open (the index pass) {opened:.3f} s, slice of 1000 from the "
          f"middle {sliced * 1000:.2f} ms = {100 * sliced / whole:.3f} % of a full read ({whole:.3f} s), "
          f"open + slice {100 * (opened + sliced) / whole:.1f} %; goal under 1 % for the slice: "
          f"{'met' if sliced < 0.01 * whole else 'NOT met'}")


if __name__ == "__main__":
    main()
