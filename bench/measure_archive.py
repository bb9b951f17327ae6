#!/usr/bin/env python3
"""Times velmora-cli archive against convert and the dask example.

batch: the recordings of one folder (the 64 x 16 MiB batch), each round
  converted three ways, outputs beside the recordings and deleted (and the
  file system synced) before each timed step:
    convert:  velmora-cli convert --overwrite --keep-order R00 ... R63
    archive:  velmora-cli archive --overwrite --no-progress FOLDER
    dask:     python3 examples/convert_archive.py --overwrite FOLDER
              (a local cluster of this machine, one worker per CPU; skipped without
              dask)
  archive converts each recording alone and convert the batch as one, so
  both write the same number of bytes; the goal is archive within 1.2 x
  convert.

memory: the peak memory of archive over one recording, and over 10,000
  small ones (written once into WORK/archive-10000): it must not grow with
  the number of recordings.

Each time is the best (min) of REPEATS, each command under runstat (see
measure.py). Standard library only; exit status 1 only when a command
failed.
"""

import argparse
import glob
import os
import shutil
import subprocess
import sys

import measure

MIB = 1024 * 1024


def outputs_of(folder):
    return glob.glob(os.path.join(folder, "**", "*.adp"), recursive=True)


def timed(argv, folder, series):
    measure.remove(*outputs_of(folder))
    seconds, rss, _ = measure.run(argv)
    written = sum(os.path.getsize(p) for p in outputs_of(folder))
    measure.remove(*outputs_of(folder))
    series.add(seconds, rss)
    return written


def many_small(cli, work, count):
    """A tree of `count` small recordings, written once."""
    folder = os.path.join(work, "archive-%d" % count)
    stamp = folder + ".made"
    if os.path.isfile(stamp):
        return folder
    shutil.rmtree(folder, ignore_errors=True)
    one = os.path.join(work, "archive-one.hbx")
    mkrec = os.environ.get("VELMORA_MKREC")
    subprocess.check_call([mkrec, "-o", one, "--profiles", "2"], stdout=subprocess.DEVNULL)
    with open(one, "rb") as f:
        data = f.read()
    for i in range(count):
        sub = os.path.join(folder, "%02d" % (i % 100))
        os.makedirs(sub, exist_ok=True)
        with open(os.path.join(sub, "r%05d.hbx" % i), "wb") as f:
            f.write(data)
    open(stamp, "w").close()
    return folder


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runstat", required=True)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--example", required=True, help="examples/convert_archive.py")
    parser.add_argument("--pythonpath", default="", help="where the module velmora is")
    parser.add_argument("--python", default="/usr/bin/python3", help="the interpreter of the module")
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("folder", help="the batch's folder")
    args = parser.parse_args()
    measure.RUNSTAT = args.runstat
    recs = sorted(glob.glob(os.path.join(args.folder, "*.hbx")))
    size = sum(os.path.getsize(r) for r in recs)
    measure.warm(recs)

    # The module is built for Debian's interpreter, which has dask if any.
    env = dict(os.environ, PYTHONPATH=args.pythonpath)
    have_dask = bool(args.pythonpath) and subprocess.call(
        [args.python, "-c", "import dask.distributed, velmora"], env=env,
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) == 0
    if have_dask:
        os.environ["PYTHONPATH"] = args.pythonpath

    convert, archive, dask = measure.Series(), measure.Series(), measure.Series()
    sizes = set()
    for _ in range(args.repeats):
        sizes.add(timed([args.cli, "convert", "--overwrite", "--keep-order"] + recs, args.folder,
                        convert))
        sizes.add(timed([args.cli, "archive", "--overwrite", "--no-progress", args.folder],
                        args.folder, archive))
        if have_dask:
            timed([args.python, args.example, "--overwrite", args.folder], args.folder, dask)

    one, many = measure.Series(), measure.Series()
    for _ in range(args.repeats):
        timed([args.cli, "archive", "--overwrite", "--no-progress", recs[0]], args.folder, one)
    tree = many_small(args.cli, args.work, 10000)
    for _ in range(min(args.repeats, 2)):
        timed([args.cli, "archive", "--overwrite", "--no-progress", tree], tree, many)

    print("archive of %d recordings, %.0f MiB (output bytes per run: %s)"
          % (len(recs), size / MIB, ", ".join(str(s) for s in sorted(sizes))))
    ratio = archive.best() / convert.best()
    print("  convert (one batch)   %7.2f s  %7.1f MiB/s  peak %6.1f MiB"
          % (convert.best(), size / MIB / convert.best(), convert.peak_mib()))
    print("  archive (each alone)  %7.2f s  %7.1f MiB/s  peak %6.1f MiB   %.2f x convert, goal 1.2 x: %s"
          % (archive.best(), size / MIB / archive.best(), archive.peak_mib(), ratio,
             "met" if ratio <= 1.2 else "NOT met"))
    if have_dask:
        print("  dask example          %7.2f s  %7.1f MiB/s                   archive is %.2f x faster"
              % (dask.best(), size / MIB / dask.best(), dask.best() / archive.best()))
    else:
        print("  dask example          not measured (no dask, or no --pythonpath)")
    print("archive peak memory: 1 recording %.1f MiB, 10,000 recordings %.1f MiB (%.2f s)"
          % (one.peak_mib(), many.peak_mib(), many.best()))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except measure.RunFailed as failure:
        print(failure, file=sys.stderr)
        sys.exit(1)
