#!/usr/bin/env python3
"""Times velmora.read against velmora-cli convert; see python-read.sh.

Every timed step is a fresh process under runstat (its wall time and peak
RSS). A read reports, from inside, the size of its arrays and the growth of
its peak RSS over the read (VmHWM, reset before it through clear_refs), so
that what the read holds beyond the arrays shows on its own. The recording
is read once untimed first, so that every step finds it in the page cache.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import measure  # noqa: E402  (the shared runner)

MIB = 1024 * 1024
GOAL = 1.3

READ = """
import sys, velmora

def peak():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024

with open("/proc/self/clear_refs", "w") as refs:
    refs.write("5")
before = peak()
profiles = velmora.read(sys.argv[1])
arrays = sum(a.nbytes for a in vars(profiles).values() if hasattr(a, "nbytes"))
print(len(profiles), arrays, peak() - before)
"""


def run(runstat, command):
    measure.RUNSTAT = runstat
    try:
        seconds, rss_kib, out = measure.run(command)
    except measure.RunFailed as failed:
        sys.exit(f"failed: {failed}")
    return seconds, rss_kib * 1024, out


def best(runs):
    return min(runs, key=lambda r: r[0])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runstat", required=True)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("recording")
    args = parser.parse_args()
    rec = args.recording
    adp = os.path.splitext(rec)[0] + ".adp"
    python = "/usr/bin/python3"

    with open(rec, "rb") as warm:
        while warm.read(16 * MIB):
            pass
    convert = [args.cli, "convert", "--overwrite", "--keep-order", rec]
    converts = [run(args.runstat, convert) for _ in range(args.repeats)]
    read_rec = [run(args.runstat, [python, "-c", READ, rec]) for _ in range(args.repeats)]
    read_adp = [run(args.runstat, [python, "-c", READ, adp]) for _ in range(args.repeats)]
    baseline = [run(args.runstat, [python, "-c", "import velmora"]) for _ in range(args.repeats)]

    size = os.path.getsize(rec)
    start = best(baseline)[0]
    print(f"Recording: {rec}, {size / MIB:.0f} MiB; converted file {os.path.getsize(adp) / MIB:.0f} MiB")
    print(f"Python start and import velmora: {start:.3f} s (in the read times below)")
    c = best(converts)
    print(f"velmora-cli convert:             {c[0]:.3f} s, peak {c[1] / MIB:.0f} MiB")
    for label, runs in (("velmora.read of the recording", read_rec), ("velmora.read of the .adp", read_adp)):
        seconds, rss, out = best(runs)
        count, arrays, growth = map(int, out.split())
        print(f"{label + ':':32} {seconds:.3f} s ({seconds / c[0]:.2f} x convert, "
              f"{(seconds - start) / c[0]:.2f} x without the start), {count} profiles, "
              f"arrays {arrays / MIB:.0f} MiB, beyond them {(growth - arrays) / MIB:.1f} MiB, "
              f"process peak {rss / MIB:.0f} MiB")
    ratio = (best(read_rec)[0] - start) / c[0]
    print(f"Goal: read of the recording within {GOAL} x convert: {'met' if ratio <= GOAL else 'NOT met'} ({ratio:.2f} x)")


if __name__ == "__main__":
    main()
