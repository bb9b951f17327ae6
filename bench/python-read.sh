#!/usr/bin/env bash
# Python read benchmark: times velmora.read of a 512 MiB recording (converted
# in memory into numpy arrays) against velmora-cli convert of it, and of its
# converted file; reports the memory each read takes beyond its arrays. A
# measurement, not a test: exit status 0 whether or not the goal (read within
# 1.3 x the conversion) is met, non-zero only when something failed to run.
#
#   bench/python-read.sh [--repeats N] [WORKDIR]
#
# WORKDIR defaults to build/bench/work; the recording stays there for the
# next run. Each time is the best of N runs (5), each run a fresh process.
source "$(dirname "$0")/../scripts/common.sh"
source "$(dirname "$0")/bench-lib.sh"

parse_bench_args 10 5 0 "$@"
build_python_bench

work=${work:-$bdir/work}
mkdir -p "$work"
# The export benchmark's recording (run-benchmark.sh), written once for both.
rec="$work/export512.hbx"
mkrec="$bdir/tools/velmora-mkrec"
make_recording "$rec" --family 2 --beams 3 --cells 20 --id 0x21 --size 536870912
trap 'rm -f "${rec%.hbx}.adp"' EXIT

PYTHONPATH="$bdir/python" /usr/bin/python3 "$ROOT/bench/python_read.py" --runstat "$runstat" \
  --cli "$bdir/src/cli/velmora-cli" --repeats "$repeats" "$rec"
