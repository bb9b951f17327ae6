#!/usr/bin/env python3
"""Times velmora-cli convert against the I/O floor and against itself.

Three kinds of case, measured in one run:

floor (--case): one large recording. One untimed read (so the recording is
  warm in the page cache for every timed step), then REPEATS rounds of
    conversion:  velmora-cli convert --overwrite --keep-order REC
    floor:       dd if=REC of=/dev/null bs=1M, then
                 dd if=/dev/zero of=WORK/floor.out bs=1M count=N iflag=count_bytes
                    conv=fsync
                 with N the size of the converted file (synced, as the
                 conversion syncs its output before the output takes its name).

batch (--batch): the recordings of a directory converted in one command,
  against one recording of the same total size (same family, beams, cells
  and profile id). Each round converts the batch, then the single recording.
  What the batch costs beyond its bytes (opening, closing and syncing 64
  outputs instead of one) shows as their ratio.

jobs (--jobs-batch): for one batch, when `velmora-cli convert --help` lists
  --jobs, each round also converts the batch with --jobs 1, so default jobs
  and one job are timed side by side; on a machine of more than two CPUs the
  two are timed again pinned to two of them. Two more readings put the jobs
  speed-up in its place: the parallel write floor (as many synced dd writers
  side by side as there are CPUs, writing the batch's output bytes between
  them: no batch can write its synced outputs faster on this disk), and the
  same two runs on a copy of the batch in memory (/dev/shm), where the disk
  takes no part and what is left is the conversion's own scaling.

Each time is the best (min) of REPEATS. Each output is deleted and the file
system synced before the next timed step, so no step pays for the previous
one's writeback. Every command runs under runstat (runstat.cpp), which times
it and takes its peak memory (max RSS) from wait4(): the reading is that one
command's, neither mixed with other children as RUSAGE_CHILDREN would be, nor
inflated by this interpreter's own size.

Standard library only. Exit status 0 whether or not a goal is met; 1 when a
command failed.
"""

import argparse
import glob
import os
import platform
import re
import subprocess
import sys
import shutil
import tempfile
import time

MIB = 1024 * 1024
JOB_BUFFERS_MIB = 16.5
# The parallel batch against one dd pair per CPU reading and writing its bytes.
PARALLEL_FLOOR_GOAL = 1.1
RUNSTAT = None


class RunFailed(Exception):
    pass


def run(argv, cpus=None, statuses=(0,), keep_output=True):
    """Runs argv under runstat, on the CPUs given (all when None); an exit
    status outside `statuses` fails. Without `keep_output` its output goes
    to /dev/null (a large report would time the temporary file too).

    Returns (seconds, max RSS in KiB, standard output)."""
    pin = None if cpus is None else (lambda: os.sched_setaffinity(0, cpus))
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err, \
            tempfile.NamedTemporaryFile(mode="r") as stat:
        code = subprocess.call([RUNSTAT, stat.name] + argv, stdin=subprocess.DEVNULL,
                               stdout=out if keep_output else subprocess.DEVNULL, stderr=err,
                               preexec_fn=pin)
        out.seek(0)
        err.seek(0)
        stdout = out.read().decode(errors="replace")
        stderr = err.read().decode(errors="replace")
        fields = stat.read().split()
    if code not in statuses or len(fields) != 3:
        raise RunFailed("%s exited with %d\n%s%s" % (" ".join(argv), code, stdout, stderr))
    return float(fields[0]), int(fields[1]), stdout


def remove(*paths):
    for path in paths:
        try:
            os.unlink(path)
        except FileNotFoundError:
            pass
    os.sync()


def converted_name(rec):
    base, dot, _ = rec.rpartition(".")
    return (base if dot else rec) + ".adp"


def warm(recs):
    for rec in recs:
        run(["dd", "if=" + rec, "of=/dev/null", "bs=1M", "status=none"])


def total_size(paths):
    return sum(os.path.getsize(p) for p in paths)


class Series:
    """Wall times and peak memory of one command over the rounds."""

    def __init__(self):
        self.seconds = []
        self.rss_kib = []

    def add(self, seconds, rss_kib):
        self.seconds.append(seconds)
        self.rss_kib.append(rss_kib)

    def best(self):
        return min(self.seconds)

    def peak_mib(self):
        return max(self.rss_kib) / 1024.0


def convert(cli, recs, series, extra=(), cpus=None):
    """Converts recs in one command; returns (output bytes, standard output)."""
    outputs = [converted_name(r) for r in recs]
    remove(*outputs)
    seconds, rss, text = run([cli, "convert", "--overwrite", "--keep-order"] + list(extra) +
                             list(recs), cpus)
    missing = [o for o in outputs if not os.path.isfile(o)]
    if missing:
        raise RunFailed("velmora-cli wrote no %s\n%s" % (missing[0], text))
    size = total_size(outputs)
    remove(*outputs)
    series.add(seconds, rss)
    return size, text


def same_size(what, before, now):
    if before is not None and now != before:
        raise RunFailed("%s changed size between runs: %d, %d" % (what, before, now))
    return now


def counts_of(text):
    counts = {}
    for key, pattern in (("measurements", r"Measurements:\s+(\d+)"),
                         ("checksum errors", r"Checksum errors:\s+(\d+)")):
        found = re.search(pattern, text)
        if found:
            counts[key] = int(found.group(1))
    return counts


def measure_floor(cli, work, rec, repeats):
    floor_out = os.path.join(work, "floor.out")
    remove(floor_out)
    warm([rec])
    conversion, floor = Series(), Series()
    reads, writes = [], []
    out_size, text = None, ""
    for _ in range(repeats):
        size, text = convert(cli, [rec], conversion)
        out_size = same_size(converted_name(rec), out_size, size)
        read_s, _, _ = run(["dd", "if=" + rec, "of=/dev/null", "bs=1M", "status=none"])
        write_s, _, _ = run(["dd", "if=/dev/zero", "of=" + floor_out, "bs=1M",
                             "count=%d" % out_size, "iflag=count_bytes", "conv=fsync",
                             "status=none"])
        if os.path.getsize(floor_out) != out_size:
            raise RunFailed("dd wrote %d bytes, not %d" % (os.path.getsize(floor_out), out_size))
        reads.append(read_s)
        writes.append(write_s)
        floor.add(read_s + write_s, 0)
        remove(floor_out)
    return {"conversion": conversion, "floor": floor, "reads": reads, "writes": writes,
            "in_size": os.path.getsize(rec), "out_size": out_size, "counts": counts_of(text)}


def two_cpus():
    """Two CPUs of this process's set, or None when it has two or fewer."""
    cpus = sorted(os.sched_getaffinity(0))
    return set(cpus[:2]) if len(cpus) > 2 else None


def measure_batch(cli, recs, single, repeats, jobs):
    warm(recs + [single])
    batch, one = Series(), Series()
    timed = {}  # jobs comparison: name -> Series
    if jobs:
        timed = {"--jobs 1": Series()}
        pair = two_cpus()
        if pair:
            timed["2 CPUs"] = Series()
            timed["--jobs 1, 2 CPUs"] = Series()
    batch_out = single_out = pair_floor = None
    for _ in range(repeats):
        batch_out = same_size("batch output", batch_out, convert(cli, recs, batch)[0])
        for name, series in timed.items():
            extra = ["--jobs", "1"] if name.startswith("--jobs 1") else []
            cpus = pair if name.endswith("2 CPUs") else None
            same_size("batch output", batch_out, convert(cli, recs, series, extra, cpus)[0])
        single_out = same_size(converted_name(single), single_out,
                               convert(cli, [single], one)[0])
        if jobs:
            # Interleaved with the conversions, so that both see the same load.
            floor = parallel_floor(recs, batch_out, 1)
            pair_floor = floor if pair_floor is None else min(pair_floor, floor,
                                                               key=lambda f: f["seconds"])
    result = {"batch": batch, "single": one, "jobs": timed, "in_size": total_size(recs),
              "single_size": os.path.getsize(single), "out_size": batch_out,
              "single_out_size": single_out, "count": len(recs)}
    if jobs:
        folder = os.path.dirname(recs[0])
        result["write_floor"] = parallel_write_floor(folder, batch_out, repeats)
        result["pair_floor"] = pair_floor
        result["memory"] = jobs_in_memory(cli, recs, batch_out, repeats)
    return result


def best_side_by_side(argvs, outputs, repeats, what):
    """Best wall time of the commands `argvs` run side by side, `outputs`
    (what they write) removed before and after each round."""
    best = None
    for _ in range(repeats):
        remove(*outputs)
        start = time.monotonic()
        children = [subprocess.Popen(argv) for argv in argvs]
        failed = [c for c in children if c.wait() != 0]
        seconds = time.monotonic() - start
        remove(*outputs)
        if failed:
            raise RunFailed("dd failed " + what)
        best = seconds if best is None else min(best, seconds)
    return best


def parallel_write_floor(folder, out_size, repeats):
    """Best wall time of one synced dd writer per CPU writing out_size bytes in all."""
    writers = len(os.sched_getaffinity(0))
    share = -(-out_size // writers)
    names = [os.path.join(folder, "floor-%02d.out" % i) for i in range(writers)]
    argvs = [["dd", "if=/dev/zero", "of=" + name, "bs=1M", "count=%d" % share,
              "iflag=count_bytes", "conv=fsync", "status=none"] for name in names]
    return {"seconds": best_side_by_side(argvs, names, repeats, "writing the parallel floor"),
            "writers": writers}


def parallel_floor(recs, out_size, repeats):
    """Best wall time of one dd pair per CPU side by side: the recordings dealt
    out among them, each reading its share, then writing its share of the
    batch's output bytes, synced."""
    writers = min(len(os.sched_getaffinity(0)), len(recs))
    share = -(-out_size // writers)
    folder = os.path.dirname(recs[0])
    names = [os.path.join(folder, "pair-floor-%02d.out" % i) for i in range(writers)]
    script = ('out=$1; shift; for f; do dd if="$f" of=/dev/null bs=1M status=none || exit 1; done; '
              'dd if=/dev/zero of="$out" bs=1M count=%d iflag=count_bytes conv=fsync status=none'
              % share)
    argvs = [["sh", "-c", script, "sh", names[i]] + recs[i::writers] for i in range(writers)]
    return {"seconds": best_side_by_side(argvs, names, repeats, "in the parallel floor"),
            "writers": writers}


def jobs_in_memory(cli, recs, out_size, repeats):
    """--jobs 1 and default jobs on a copy of recs in /dev/shm; None without room."""
    shm = "/dev/shm"
    need = total_size(recs) + 2 * out_size
    if not os.path.isdir(shm) or shutil.disk_usage(shm).free < need:
        return None
    folder = tempfile.mkdtemp(prefix="velmora-bench-", dir=shm)
    try:
        copies = []
        for rec in recs:
            copy = os.path.join(folder, os.path.basename(rec))
            shutil.copyfile(rec, copy)
            copies.append(copy)
        default, one_job = Series(), Series()
        pair_floor = None
        for _ in range(repeats):
            same_size("batch output", out_size, convert(cli, copies, default)[0])
            same_size("batch output", out_size, convert(cli, copies, one_job, ["--jobs", "1"])[0])
            floor = parallel_floor(copies, out_size, 1)
            pair_floor = floor if pair_floor is None else min(pair_floor, floor,
                                                               key=lambda f: f["seconds"])
        return {"default": default, "--jobs 1": one_job, "floor": pair_floor}
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def runs(series):
    return " ".join("%.3f" % v for v in series.seconds)


def verdict(ok):
    return "met" if ok else "NOT met"


def size_text(size):
    for unit, scale in (("GiB", 1024 * MIB), ("MiB", MIB), ("KiB", 1024)):
        if size >= scale:
            return "%.1f %s" % (size / scale, unit)
    return "%d bytes" % size


class Table:
    """The summary: one row per timed command, goals and verdicts beside it."""

    HEAD = ("case", "command", "best s", "against", "best s", "ratio", "goal", "",
            "peak MiB", "goal", "")

    def __init__(self):
        self.rows = []
        self.all_met = True

    def add(self, case, command, seconds, against="", against_s=None, ratio=None,
            ratio_goal="", ratio_ok=None, peak=None, memory_goal=None):
        memory_ok = None if memory_goal is None else peak < memory_goal
        for ok in (ratio_ok, memory_ok):
            if ok is False:
                self.all_met = False
        self.rows.append((
            case, command, "%.3f" % seconds, against,
            "" if against_s is None else "%.3f" % against_s,
            "" if ratio is None else "%.2f x" % ratio, ratio_goal,
            "" if ratio_ok is None else verdict(ratio_ok),
            "" if peak is None else "%.1f" % peak,
            "" if memory_goal is None else "< %g" % memory_goal,
            "" if memory_ok is None else verdict(memory_ok)))

    def print(self):
        widths = [max(len(row[i]) for row in self.rows + [self.HEAD])
                  for i in range(len(self.HEAD))]
        numeric = {2, 4, 5, 8}
        for row in [self.HEAD] + self.rows:
            cells = [row[i].rjust(widths[i]) if i in numeric else row[i].ljust(widths[i])
                     for i in range(len(row))]
            print("  ".join(cells).rstrip())


def report_floor(table, label, rec, ratio_goal, memory_goal, r):
    conversion, floor = r["conversion"], r["floor"]
    best = floor.seconds.index(floor.best())
    ratio = conversion.best() / floor.best()
    counts = ", ".join("%d %s" % (v, k) for k, v in r["counts"].items())
    print("%s: %s, %s -> %s .adp%s" % (label, os.path.basename(rec), size_text(r["in_size"]),
                                       size_text(r["out_size"]), (", " + counts) if counts else ""))
    print("  conversion              %8.3f s   %7.1f MiB/s in   (runs %s)" % (
        conversion.best(), r["in_size"] / MIB / conversion.best(), runs(conversion)))
    print("  peak memory             %8.1f MiB" % conversion.peak_mib())
    print("  I/O floor               %8.3f s   read %.3f + write %.3f   (runs %s)" % (
        floor.best(), r["reads"][best], r["writes"][best], runs(floor)))
    table.add(label, "convert", conversion.best(), "I/O floor", floor.best(), ratio,
              "<= %g x" % ratio_goal, ratio <= ratio_goal, conversion.peak_mib(), memory_goal)


def report_batch(table, label, single_rec, ratio_goal, memory_goal, r, jobs_note):
    batch, single = r["batch"], r["single"]
    ratio = batch.best() / single.best()
    print("%s: %d recordings, %s -> %s .adp; one recording %s, %s -> %s .adp" % (
        label, r["count"], size_text(r["in_size"]), size_text(r["out_size"]),
        os.path.basename(single_rec), size_text(r["single_size"]),
        size_text(r["single_out_size"])))
    print("  %-23s %8.3f s   %7.1f MiB/s in   peak %.1f MiB   (runs %s)" % (
        "batch", batch.best(), r["in_size"] / MIB / batch.best(), batch.peak_mib(), runs(batch)))
    print("  %-23s %8.3f s   %7.1f MiB/s in   peak %.1f MiB   (runs %s)" % (
        "one recording", single.best(), r["single_size"] / MIB / single.best(), single.peak_mib(), runs(single)))
    # Default jobs may hold each running job's buffers (a read window and
    # its spare, and an output's two blocks, 4 MiB each) beyond one job's.
    jobs = min(len(os.sched_getaffinity(0)), 64)
    table.add(label, "batch", batch.best(), "one recording", single.best(), ratio,
              "<= %g x" % ratio_goal, ratio <= ratio_goal, batch.peak_mib(),
              memory_goal + JOB_BUFFERS_MIB * (jobs - 1))
    table.add("", "one recording", single.best(), peak=single.peak_mib(),
              memory_goal=memory_goal)

    if jobs_note is None:
        return
    if not r["jobs"]:
        print("  %-23s %s" % ("jobs", jobs_note))
        return
    cpus = len(os.sched_getaffinity(0))
    for name, series in r["jobs"].items():
        print("  %-23s %8.3f s   %7.1f MiB/s in   peak %.1f MiB   (runs %s)" % (
            "batch, " + name, series.best(), r["in_size"] / MIB / series.best(), series.peak_mib(),
            runs(series)))
    floor = r["write_floor"]
    # No batch writes its synced outputs faster than this: the most that
    # default jobs can gain over --jobs 1 on this disk.
    print("  %-23s %8.3f s   %d synced writers, %s in all: jobs gain at most %.2f x here" % (
        "parallel write floor", floor["seconds"], floor["writers"], size_text(r["out_size"]),
        r["jobs"]["--jobs 1"].best() / floor["seconds"]))
    # The parallel floor reads the recordings too: what a batch that reads
    # and writes every byte once could take at best on this machine.
    floors = [("", r["pair_floor"], batch, r["jobs"]["--jobs 1"])]
    if r["memory"] is not None:
        floors.append((", in memory", r["memory"]["floor"], r["memory"]["default"],
                       r["memory"]["--jobs 1"]))
    for where, pair_floor, default, one_job in floors:
        print("  %-23s %8.3f s   %d dd pairs reading %s, writing %s" % (
            "parallel floor" + where, pair_floor["seconds"], pair_floor["writers"],
            size_text(r["in_size"]), size_text(r["out_size"])))
        table.add(label + " parallel" + where, "batch", default.best(), "parallel floor",
                  pair_floor["seconds"], default.best() / pair_floor["seconds"],
                  "<= %g x" % PARALLEL_FLOOR_GOAL,
                  default.best() / pair_floor["seconds"] <= PARALLEL_FLOOR_GOAL,
                  default.peak_mib(), memory_goal + JOB_BUFFERS_MIB * (min(cpus, 64) - 1))
        table.add("", "--jobs 1", one_job.best(), "parallel floor", pair_floor["seconds"],
                  one_job.best() / pair_floor["seconds"], peak=one_job.peak_mib(),
                  memory_goal=memory_goal)
    pairs = [("jobs", batch, r["jobs"]["--jobs 1"], cpus)]
    if "2 CPUs" in r["jobs"]:
        pairs.append(("jobs, 2 CPUs", r["jobs"]["2 CPUs"], r["jobs"]["--jobs 1, 2 CPUs"], 2))
    memory = r["memory"]
    if memory is None:
        print("  %-23s not measured: /dev/shm missing or too small" % "jobs in memory")
    else:
        for name in ("default", "--jobs 1"):
            series = memory[name]
            print("  %-23s %8.3f s   %7.1f MiB/s in   peak %.1f MiB   (runs %s)" % (
                "in memory, " + name, series.best(), r["in_size"] / MIB / series.best(),
                series.peak_mib(), runs(series)))
        pairs.append(("jobs, in memory", memory["default"], memory["--jobs 1"], cpus))
    for case, default, one_job, on in pairs:
        speedup = one_job.best() / default.best()
        # The goal is set for 16 CPUs; on fewer, default jobs must only not lose.
        goal = 6.0 if on >= 16 else 1.0
        goal_text = ">= %g x (%d CPUs)" % (goal, on)
        table.add(label + " " + case, "--jobs 1", one_job.best(), "default jobs",
                  default.best(), speedup, goal_text, speedup >= goal, one_job.peak_mib(),
                  memory_goal)


def jobs_option(cli):
    """Whether velmora-cli convert takes --jobs, from its help text."""
    _, _, text = run([cli, "convert", "--help"])
    return re.search(r"(^|\s)--jobs\b", text) is not None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runstat", required=True, help="the built runstat.cpp")
    parser.add_argument("--cli", required=True, help="velmora-cli")
    parser.add_argument("--work", required=True, help="directory of floor.out")
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--case", nargs=4, action="append", default=[],
                        metavar=("LABEL", "RATIO_GOAL", "MEMORY_GOAL_MIB", "RECORDING"),
                        help="one recording against the I/O floor")
    parser.add_argument("--batch", nargs=5, action="append", default=[],
                        metavar=("LABEL", "RATIO_GOAL", "MEMORY_GOAL_MIB", "SINGLE", "DIR"),
                        help="the *.hbx of DIR in one command against SINGLE")
    parser.add_argument("--jobs-batch", metavar="LABEL",
                        help="the batch also timed with --jobs 1")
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

    table = Table()
    try:
        has_jobs = jobs_option(args.cli)
        for label, goal, memory, rec in args.case:
            result = measure_floor(args.cli, args.work, rec, args.repeats)
            report_floor(table, label, rec, float(goal), float(memory), result)
            print()
        for label, goal, memory, single, folder in args.batch:
            recs = sorted(glob.glob(os.path.join(folder, "*.hbx")))
            if not recs:
                raise RunFailed("no recordings in %s" % folder)
            with_jobs = has_jobs and label == args.jobs_batch
            result = measure_batch(args.cli, recs, single, args.repeats, with_jobs)
            note = None
            if label == args.jobs_batch:
                note = "" if has_jobs else \
                    "--jobs 1 against default jobs: not available (velmora-cli convert has no --jobs)"
            report_batch(table, label, single, float(goal), float(memory), result, note)
            print()
    except (RunFailed, OSError) as error:
        print("failed: %s" % error, file=sys.stderr)
        return 1

    table.print()
    if args.jobs_batch and not has_jobs:
        print("%s jobs: --jobs 1 against default jobs not available "
              "(velmora-cli convert has no --jobs)" % args.jobs_batch)
    print()
    print("All goals met." if table.all_met else "Some goals NOT met.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
