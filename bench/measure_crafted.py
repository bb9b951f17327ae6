#!/usr/bin/env python3
"""Times the readers on damage built to cost them the most per byte against
intact files of the same size.

    measure_crafted.py --runstat RUNSTAT --cli CLI --mkrec MKREC --work WORK
                       [--size BYTES] [--repeats N]

Writes into WORK (crafted_files.py): crafted.adp, a converted file whose
headers say B = 3, C = 65535 and whose data repeats that layout's record
lead every 33 bytes; intact.adp, a sound file of B = 3, C = 20;
crafted-layouts.adp, the same headers, then every 81 bytes a record header
of another layout (C from 65534 down) with the fields every record holds;
crafted-recording.hbx, configuration blocks for B = 3, C = 14556, then a
frame of id 0x21 whose size field agrees, every 4 bytes;
intact-recording.hbx, a recording of B = 3, C = 20 (velmora-mkrec). All are SIZE bytes (default 64 MiB; the recording as
velmora-mkrec stops). Then the best of N runs (default 3) of

    verify FILE, verify --json FILE, export --netcdf WORK/crafted.nc FILE
        on crafted.adp and intact.adp; verify on crafted-layouts.adp;
    scan REC, convert --overwrite --keep-order REC
        on each recording;

and checks the goal: no crafted file takes more than 4 x the time of the
intact one. Standard library only. Exit status 0 whether or not the goal is
met; 1 when a command failed to run.
"""

import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import measure  # noqa: E402  (the shared runner)

MIB = 1024 * 1024
HERE = os.path.dirname(os.path.abspath(__file__))
# The recordings' names differ from the converted files': convert writes
# NAME.adp next to its recording.
FILES = ("crafted.adp", "crafted-layouts.adp", "intact.adp", "crafted-recording.hbx",
         "intact-recording.hbx")


def run(runstat, argv, statuses):
    measure.RUNSTAT = runstat
    try:
        seconds, rss, _ = measure.run(argv, statuses=statuses, keep_output=False)
    except measure.RunFailed as failed:
        raise SystemExit(str(failed))
    return seconds, rss


def best(runstat, argv, repeats, statuses=(0,), output=None):
    times, peak = [], 0
    for _ in range(repeats):
        if output and os.path.exists(output):
            os.remove(output)
        seconds, rss = run(runstat, argv, statuses)
        times.append(seconds)
        peak = max(peak, rss)
    if output and os.path.exists(output):
        os.remove(output)
    return min(times), peak / 1024.0


def make(kind, path, size):
    subprocess.check_call([sys.executable, os.path.join(HERE, "crafted_files.py"), kind, path,
                           str(size)])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runstat", required=True)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--mkrec", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--size", type=int, default=64 * MIB)
    parser.add_argument("--repeats", type=int, default=3)
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    w = lambda name: os.path.join(args.work, name)

    make("adp-crafted", w("crafted.adp"), args.size)
    make("adp-crafted-layouts", w("crafted-layouts.adp"), args.size)
    make("adp-intact", w("intact.adp"), args.size)
    subprocess.check_call([args.mkrec, "-o", w("crafted-recording.hbx"), "--beams", "3",
                           "--cells", "14556", "--profiles", "0"])
    make("recording-garbage", w("crafted-recording.hbx"), args.size)
    subprocess.check_call([args.mkrec, "-o", w("intact-recording.hbx"), "--beams", "3",
                           "--cells", "20", "--id", "0x21", "--size", str(args.size)])
    for name in FILES:
        with open(w(name), "rb") as f:  # warm in the page cache
            while f.read(16 * MIB):
                pass

    nc = w("crafted.nc")
    cases = [
        ("verify", lambda f: [args.cli, "verify", f], "adp", (0, 1), None),
        ("verify --json", lambda f: [args.cli, "verify", "--json", f], "adp", (0, 1), None),
        ("verify, layouts", lambda f: [args.cli, "verify", f], "layouts", (0, 1), None),
        ("export --netcdf", lambda f: [args.cli, "export", "--netcdf", nc, f], "adp", (0, 1), nc),
        ("scan", lambda f: [args.cli, "scan", f], "hbx", (0,), None),
        ("convert", lambda f: [args.cli, "convert", "--overwrite", "--keep-order", f], "hbx", (0,),
         None),
    ]
    print("Crafted damage against intact files of %.0f MiB (best of %d)"
          % (args.size / MIB, args.repeats))
    worst = 0.0
    for label, argv, ext, statuses, output in cases:
        row = []
        for kind in ("crafted", "intact"):
            if ext == "layouts":
                path = w("crafted-layouts.adp" if kind == "crafted" else "intact.adp")
            else:
                path = w(kind + ("." if ext == "adp" else "-recording.") + ext)
            out = output or (os.path.splitext(path)[0] + ".adp" if label == "convert" else None)
            row.append(best(args.runstat, argv(path), args.repeats, statuses, out))
        (c_s, c_mib), (i_s, i_mib) = row
        ratio = c_s / max(i_s, 1e-3)
        worst = max(worst, ratio)
        print("  %-16s crafted %7.2f s %7.1f MiB   intact %7.2f s %7.1f MiB   %5.2f x"
              % (label, c_s, c_mib, i_s, i_mib, ratio))
    for name in FILES:
        os.remove(w(name))
    print("Goal:")
    print("  crafted within 4 x intact: %.2f x  %s" % (worst, "met" if worst <= 4 else "NOT met"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
