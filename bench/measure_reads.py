#!/usr/bin/env python3
"""Times the two ways a recording is read without writing its .adp file, each
against velmora-cli convert of it, interleaved round by round: the quick
look's loading (quick_look_load.cpp: the recording converted in memory, its
profiles reduced into the window's columns) and velmora.read (converted in
memory into numpy arrays, less the interpreter's start and the import; left
out when the module cannot be imported). Each reads the recording once. Best wall time and peak memory of each, from
runstat; standard library only.
"""

import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import measure  # noqa: E402  (the shared runner, series and table)

MIB = 1024 * 1024
QUICK_LOOK_GOAL = 1.2
READ_GOAL = 1.3
# One conversion's buffers, the pipe between it and the reader, and the
# window's columns.
QUICK_LOOK_MEMORY_MIB = 48
# Beyond the arrays the read returns: the interpreter, numpy and one
# conversion's buffers (the process's peak).
READ_BEYOND_ARRAYS_MIB = 96

READ = "import sys, velmora; p = velmora.read(sys.argv[1]); " \
       "print(sum(a.nbytes for a in vars(p).values() if hasattr(a, 'nbytes')))"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runstat", required=True)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--quick-look", required=True, help="the built quick_look_load.cpp")
    parser.add_argument("--python-path", help="where the velmora module was built")
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("recording")
    args = parser.parse_args()
    measure.RUNSTAT = args.runstat
    rec = args.recording

    python = None
    if args.python_path:
        env = dict(os.environ, PYTHONPATH=args.python_path)
        if subprocess.call(["/usr/bin/python3", "-c", "import velmora"], env=env,
                           stderr=subprocess.DEVNULL) == 0:
            os.environ["PYTHONPATH"] = args.python_path
            python = "/usr/bin/python3"

    measure.warm([rec])
    convert, quick, read, start = (measure.Series(), measure.Series(), measure.Series(),
                                   measure.Series())
    arrays = 0
    try:
        for _ in range(args.repeats):
            measure.convert(args.cli, [rec], convert)
            seconds, rss, _ = measure.run([args.quick_look, rec])
            quick.add(seconds, rss)
            if python:
                seconds, rss, out = measure.run([python, "-c", READ, rec])
                read.add(seconds, rss)
                arrays = int(out.split()[0])
                seconds, rss, _ = measure.run([python, "-c", "import velmora"])
                start.add(seconds, rss)
    except (measure.RunFailed, OSError) as error:
        print("failed: %s" % error, file=sys.stderr)
        return 1

    print("Reads of %s (%s), best of %d" % (os.path.basename(rec),
                                           measure.size_text(os.path.getsize(rec)), args.repeats))
    for label, series in (("convert", convert), ("quick look loading", quick),
                          ("velmora.read", read), ("import velmora", start)):
        if series.seconds:
            print("  %-23s %8.3f s   peak %.1f MiB   (runs %s)" % (
                label, series.best(), series.peak_mib(), measure.runs(series)))
    if not python:
        print("  %-23s not measured: the velmora module was not built" % "velmora.read")
    table = measure.Table()
    table.add("read recording", "convert", convert.best(), peak=convert.peak_mib())
    ratio = quick.best() / convert.best()
    table.add("", "quick look loading", quick.best(), "convert", convert.best(), ratio,
              "<= %g x" % QUICK_LOOK_GOAL, ratio <= QUICK_LOOK_GOAL, quick.peak_mib(),
              QUICK_LOOK_MEMORY_MIB)
    if python:
        # The interpreter's start and the import are no part of the read.
        seconds = read.best() - start.best()
        ratio = seconds / convert.best()
        table.add("", "velmora.read - import", seconds, "convert", convert.best(), ratio,
                  "<= %g x" % READ_GOAL, ratio <= READ_GOAL, read.peak_mib(),
                  arrays / MIB + READ_BEYOND_ARRAYS_MIB)
    print()
    table.print()
    print()
    print("All goals met." if table.all_met else "Some goals NOT met.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
