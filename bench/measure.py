#!/usr/bin/env python3
"""Times velmora-cli convert against the I/O floor of the same machine.

For each recording: one untimed read (so the recording is warm in the page
cache for every timed step), then REPEATS rounds of
  conversion:  velmora-cli convert --overwrite --keep-order REC
  floor:       dd if=REC of=/dev/null bs=1M, then
               dd if=/dev/zero of=WORK/floor.out bs=1M count=N iflag=count_bytes
                  conv=fsync
               with N the size of the converted file (synced, as the conversion
               syncs its output before the output takes its name),
and the best (min) wall time of each. Each output is deleted and the file
system synced before the next timed step, so no step pays for the previous
one's writeback. Every command runs under runstat (runstat.cpp), which times
it and takes its peak memory (max RSS) from wait4(): the reading is that one
command's, neither mixed with other children as RUSAGE_CHILDREN would be, nor
inflated by this interpreter's own size.

Standard library only. Exit status 0 whether or not a goal is met; 1 when a
command failed.
"""

import argparse
import os
import platform
import re
import subprocess
import sys
import tempfile
import time

MIB = 1024 * 1024
RUNSTAT = None


class RunFailed(Exception):
    pass


def run(argv):
    """Runs argv under runstat; returns (seconds, max RSS in KiB, standard output)."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err, \
            tempfile.NamedTemporaryFile(mode="r") as stat:
        code = subprocess.call([RUNSTAT, stat.name] + argv, stdin=subprocess.DEVNULL,
                               stdout=out, stderr=err)
        out.seek(0)
        err.seek(0)
        stdout = out.read().decode(errors="replace")
        stderr = err.read().decode(errors="replace")
        fields = stat.read().split()
    if code != 0 or len(fields) != 3:
        raise RunFailed("%s exited with %d\n%s%s" % (" ".join(argv), code, stdout, stderr))
    return float(fields[0]), int(fields[1]), stdout


def remove(path):
    try:
        os.unlink(path)
    except FileNotFoundError:
        pass
    os.sync()


def converted_name(rec):
    base, dot, _ = rec.rpartition(".")
    return (base if dot else rec) + ".adp"


def measure(cli, work, rec, repeats):
    adp = converted_name(rec)
    floor_out = os.path.join(work, "floor.out")
    remove(adp)
    remove(floor_out)
    run(["dd", "if=" + rec, "of=/dev/null", "bs=1M", "status=none"])  # warm-up

    result = {"convert": [], "rss_kib": [], "read": [], "write": [], "floor": []}
    out_size = None
    for _ in range(repeats):
        seconds, rss, text = run([cli, "convert", "--overwrite", "--keep-order", rec])
        if not os.path.isfile(adp):
            raise RunFailed("velmora-cli wrote no %s\n%s" % (adp, text))
        size = os.path.getsize(adp)
        if out_size is not None and size != out_size:
            raise RunFailed("%s changed size between runs: %d, %d" % (adp, out_size, size))
        out_size = size
        result["convert"].append(seconds)
        result["rss_kib"].append(rss)
        for key, pattern in (("measurements", r"Measurements:\s+(\d+)"),
                             ("checksum_errors", r"Checksum errors:\s+(\d+)")):
            found = re.search(pattern, text)
            result[key] = int(found.group(1)) if found else None
        remove(adp)

        read_s, _, _ = run(["dd", "if=" + rec, "of=/dev/null", "bs=1M", "status=none"])
        write_s, _, _ = run(["dd", "if=/dev/zero", "of=" + floor_out, "bs=1M",
                             "count=%d" % out_size, "iflag=count_bytes", "conv=fsync",
                             "status=none"])
        if os.path.getsize(floor_out) != out_size:
            raise RunFailed("dd wrote %d bytes, not %d" % (os.path.getsize(floor_out), out_size))
        result["read"].append(read_s)
        result["write"].append(write_s)
        result["floor"].append(read_s + write_s)
        remove(floor_out)
    result["in_size"] = os.path.getsize(rec)
    result["out_size"] = out_size
    return result


def runs(values):
    return " ".join("%.3f" % v for v in values)


def verdict(ok):
    return "met" if ok else "NOT met"


def report(label, rec, ratio_goal, memory_goal_mib, r):
    best_convert = min(r["convert"])
    best = min(range(len(r["floor"])), key=lambda i: r["floor"][i])
    best_floor = r["floor"][best]
    peak_mib = max(r["rss_kib"]) / 1024.0
    ratio = best_convert / best_floor
    ratio_ok = ratio <= ratio_goal
    memory_ok = peak_mib < memory_goal_mib
    counts = []
    if r.get("measurements") is not None:
        counts.append("%d measurements" % r["measurements"])
    if r.get("checksum_errors") is not None:
        counts.append("%d checksum errors" % r["checksum_errors"])
    print("%s: %s, %.1f MiB -> %.1f MiB .adp%s" % (
        label, os.path.basename(rec), r["in_size"] / MIB, r["out_size"] / MIB,
        (", " + ", ".join(counts)) if counts else ""))
    print("  conversion   %8.3f s   %7.1f MiB/s in   (runs %s)" % (
        best_convert, r["in_size"] / MIB / best_convert, runs(r["convert"])))
    print("  peak memory  %8.1f MiB                  goal < %g MiB: %s" % (
        peak_mib, memory_goal_mib, verdict(memory_ok)))
    print("  I/O floor    %8.3f s   read %.3f + write %.3f   (runs %s)" % (
        best_floor, r["read"][best], r["write"][best], runs(r["floor"])))
    print("  ratio        %8.2f x                    goal <= %g x: %s" % (
        ratio, ratio_goal, verdict(ratio_ok)))
    return ratio_ok and memory_ok


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runstat", required=True, help="the built runstat.cpp")
    parser.add_argument("--cli", required=True, help="velmora-cli")
    parser.add_argument("--work", required=True, help="directory of floor.out")
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--memory-goal-mib", type=float, default=32.0)
    parser.add_argument("--case", nargs=3, action="append", required=True,
                        metavar=("LABEL", "RATIO_GOAL", "RECORDING"))
    args = parser.parse_args()
    global RUNSTAT
    RUNSTAT = args.runstat

    cpu = ""
    try:
        with open("/proc/cpuinfo") as info:
            cpu = next((line.split(":", 1)[1].strip() for line in info
                        if line.startswith("model name")), "")
    except OSError:
        pass
    # The load average says whether other work on the machine moved the times.
    print("Velmora conversion benchmark: %d CPUs%s, %s %s, load %.2f, best of %d" % (
        len(os.sched_getaffinity(0)), (" (" + cpu + ")") if cpu else "", platform.system(),
        platform.release(), os.getloadavg()[0], args.repeats))
    print()

    all_met = True
    for label, goal, rec in args.case:
        try:
            result = measure(args.cli, args.work, rec, args.repeats)
        except (RunFailed, OSError) as error:
            print("%s: failed: %s" % (label, error), file=sys.stderr)
            return 1
        all_met = report(label, rec, float(goal), args.memory_goal_mib, result) and all_met
        print()
    print("All goals met." if all_met else "Some goals NOT met.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
