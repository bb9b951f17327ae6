#!/usr/bin/env python3
"""Converts a folder tree of recordings on a dask cluster.

Each recording (.hbx, .hby, .hbz) is one task, converted alone by the same
engine call as `velmora-cli archive` makes, so its converted file is the
one `velmora-cli convert` makes of it, beside the recording. On one machine
`velmora-cli archive` does the same job without a cluster. Runs on a LocalCluster of this machine unless
--scheduler names an existing cluster, whose workers must see the same
files under the same paths and have the module velmora. Prints a table of
the results at the end; the exit status is 1 when any recording showed a
message or kept an existing converted file, else 0.

    python3 convert_archive.py /data/archive
    python3 convert_archive.py --scheduler tcp://10.0.0.5:8786 /data/archive
"""

import argparse
import logging
import os
import sys

def find_recordings(root):
    """Every recording below root, in the order velmora-cli archive takes them."""
    import velmora

    return velmora.find_recordings([root])


def convert_recording(path, checksum, down, overwrite):
    """The task: one recording converted alone on a worker, by the engine
    call that velmora-cli archive makes for each of its recordings."""
    import velmora

    result = velmora.convert_alone(path, checksum=checksum, down=down, overwrite=overwrite)
    return {
        "recording": path,
        "output": result["output"],
        "completed": result["status"] != "skipped",
        "measurements": result["measurements"],
        "checksum_errors": result["checksum_errors"],
        "messages": result["messages"],
    }


def print_table(rows, root, out=sys.stdout):
    def shown(path):
        return os.path.relpath(path, root)

    header = ("recording", "output", "measurements", "checksum errors", "messages")
    table = [header]
    for row in rows:
        output = shown(row["output"]) if row["completed"] else "kept " + shown(row["output"]) + " (exists)"
        messages = "; ".join(m.replace("\r", " ") for m in row["messages"])
        table.append((shown(row["recording"]), output, str(row["measurements"]), str(row["checksum_errors"]), messages))
    widths = [max(len(line[i]) for line in table) for i in range(len(header))]
    for number, line in enumerate(table):
        cells = [line[i].ljust(widths[i]) if i in (0, 1, 4) else line[i].rjust(widths[i]) for i in range(len(line))]
        print("  ".join(cells).rstrip(), file=out)
        if number == 0:
            print("  ".join("-" * w for w in widths), file=out)


def main(argv=None):
    parser = argparse.ArgumentParser(description="Convert a folder tree of recordings on a dask cluster.")
    parser.add_argument("root", help="folder whose recordings (.hbx, .hby, .hbz) are converted")
    parser.add_argument("--scheduler", metavar="ADDRESS", help="address of an existing cluster's scheduler")
    parser.add_argument("--workers", type=int, default=None, help="workers of the local cluster (default: dask's choice)")
    parser.add_argument("--no-checksum", action="store_true", help="checksum control off")
    parser.add_argument("--down", action="store_true", help="down orientation")
    parser.add_argument("--overwrite", action="store_true", help="replace existing converted files (default: keep them)")
    args = parser.parse_args(argv)
    if args.workers is not None and args.workers < 1:
        parser.error("--workers must be at least 1")

    from dask.distributed import Client, LocalCluster

    root = os.path.abspath(args.root)
    recordings = find_recordings(root)
    if not recordings:
        print(f"No recordings below {args.root}", file=sys.stderr)
        return 1

    cluster = None
    if args.scheduler:
        client = Client(args.scheduler)
    else:
        # Processes, one thread each: conversions run side by side whatever
        # the GIL, and a worker that fails takes no other task with it.
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                               dashboard_address=None, silence_logs=logging.ERROR)
        client = Client(cluster)
    try:
        futures = client.map(convert_recording, recordings, checksum=not args.no_checksum, down=args.down,
                             overwrite=args.overwrite, pure=False)
        rows = client.gather(futures)
    finally:
        client.close()
        if cluster is not None:
            cluster.close()

    print_table(rows, root)
    failed = any(row["messages"] or not row["completed"] for row in rows)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
