#!/usr/bin/env python3
"""Times velmora-cli export --netcdf against velmora-cli convert of the same
recording, and measures the choices of chunk size and deflate level.

    measure_export.py --runstat RUNSTAT --cli CLI --work WORK --repeats N REC

For REC (a large recording), REPEATS rounds of
    convert:  velmora-cli convert --overwrite --keep-order REC
    export:   velmora-cli export --netcdf WORK/export.nc REC   (the defaults)
then each choice of --chunk-profiles and --deflate-level once (CHOICE_REPEATS
times with --choice-repeats). Reports the best time of each, the size of the
NetCDF file against the .adp, and the peak memory (max RSS, from runstat),
and checks the goals: export within 1.5 x the time of convert, the file
smaller than the .adp, memory under 64 MiB.

Standard library only. Exit status 0 whether or not a goal is met; 1 when a
command failed.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import measure  # noqa: E402  (the shared runner)

MIB = 1024 * 1024
# (chunk profiles, deflate level); None is the default. With B = 3 and
# C = 20 the default chunk is 2184 profiles (256 KiB of velocities).
CHOICES = [(1024, 1), (None, 1), (4096, 1), (8738, 1), (None, 4), (None, 0)]


def run(runstat, argv):
    measure.RUNSTAT = runstat
    try:
        seconds, rss, _ = measure.run(argv, keep_output=False)
    except measure.RunFailed as failed:
        raise SystemExit(str(failed))
    return seconds, rss


def best(runstat, argv, repeats, output):
    times, peak = [], 0
    for _ in range(repeats):
        if os.path.exists(output):
            os.remove(output)
        os.sync()
        seconds, rss = run(runstat, argv)
        times.append(seconds)
        peak = max(peak, rss)
    return min(times), peak / 1024.0, os.path.getsize(output)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runstat", required=True)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--choice-repeats", type=int, default=1)
    parser.add_argument("rec")
    args = parser.parse_args()
    rec = args.rec
    adp = os.path.splitext(rec)[0] + ".adp"
    nc = os.path.join(args.work, "export.nc")
    with open(rec, "rb") as f:  # warm in the page cache for every timed step
        while f.read(16 * MIB):
            pass

    print("Export of %s (%.0f MiB)" % (rec, os.path.getsize(rec) / MIB))
    convert_s, convert_mib, adp_size = best(
        args.runstat, [args.cli, "convert", "--overwrite", "--keep-order", rec], args.repeats, adp)
    os.remove(adp)
    export_s, export_mib, nc_size = best(
        args.runstat, [args.cli, "export", "--netcdf", nc, rec], args.repeats, nc)
    os.remove(nc)
    print("  %-28s %8.2f s  %8.1f MiB peak  %10.1f MiB file" % ("convert", convert_s, convert_mib,
                                                             adp_size / MIB))
    print("  %-28s %8.2f s  %8.1f MiB peak  %10.1f MiB file" % ("export (defaults)", export_s,
                                                             export_mib, nc_size / MIB))

    print("  Choices (best of %d):" % args.choice_repeats)
    for chunk, level in CHOICES:
        argv = [args.cli, "export", "--netcdf", nc, "--deflate-level", str(level)]
        if chunk is not None:
            argv += ["--chunk-profiles", str(chunk)]
        seconds, mib, size = best(args.runstat, argv + [rec], args.choice_repeats, nc)
        os.remove(nc)
        label = "chunk %s, level %d" % (chunk or "default", level)
        print("    %-26s %8.2f s  %8.1f MiB peak  %10.1f MiB file  (%.2f x convert, %.2f x .adp)"
              % (label, seconds, mib, size / MIB, seconds / convert_s, size / adp_size))

    ratio = export_s / convert_s
    print("Goals:")
    print("  export within 1.5 x convert: %.2f x  %s" % (ratio, "met" if ratio <= 1.5 else "NOT met"))
    print("  file smaller than the .adp:  %.2f x  %s"
          % (nc_size / adp_size, "met" if nc_size < adp_size else "NOT met"))
    print("  memory under 64 MiB:         %.1f MiB  %s"
          % (export_mib, "met" if export_mib < 64 else "NOT met"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
