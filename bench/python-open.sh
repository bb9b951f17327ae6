#!/usr/bin/env bash
# xarray backend benchmark: open_mfdataset over 100 converted files of about
# 16 MiB with chunks={"time": 100000} and velocity.mean("time").compute(),
# against velmora.read of the same files one by one (time and peak memory),
# also with parallel=True, and beside it xarray's and dask's own open over
# Datasets made beforehand (the floor under the backend);
# and a slice of 1,000 profiles from the middle of a converted file of about
# 1 GiB against a full read of it. A measurement, not a test: exit status 0
# whether or not the goals are met, non-zero only when something failed.
#
#   bench/python-open.sh [--repeats N] [WORKDIR]
#
# WORKDIR defaults to build/bench/work; the files stay there for the next
# run (about 2.7 GiB). Each time is the best of N runs (3), each a fresh
# process.
source "$(dirname "$0")/../scripts/common.sh"
source "$(dirname "$0")/bench-lib.sh"

parse_bench_args 15 3 0 "$@"
build_python_bench

work=${work:-$bdir/work}
mkdir -p "$work/season"
mkrec="$bdir/tools/velmora-mkrec"
cli="$bdir/src/cli/velmora-cli"
# Converted records are about 1.45 x the recording's, so a recording of
# 11 MiB gives a converted file of about 16 MiB. One day apart each.
quiet=1
for i in $(seq -w 0 99); do
  rec="$work/season/s$i.hbx"
  start=$(date -u -d "2025-01-01 +$((10#$i)) days" +%Y-%m-%dT00:00:00)
  make_recording "$rec" --family 2 --beams 3 --cells 20 --id 0x21 --seed $((10#$i + 1)) \
    --start "$start" --interval 1 --size 11534336
  [ -f "${rec%.hbx}.adp" ] && [ "${rec%.hbx}.adp" -nt "$rec" ] ||
    "$cli" convert --overwrite --keep-order "$rec" >/dev/null
done
rec="$work/slice.hbx"
make_recording "$rec" --family 2 --beams 3 --cells 20 --id 0x21 --size 740294656
[ -f "${rec%.hbx}.adp" ] && [ "${rec%.hbx}.adp" -nt "$rec" ] ||
  "$cli" convert --overwrite --keep-order "$rec" >/dev/null

PYTHONPATH="$bdir/python" /usr/bin/python3 "$ROOT/bench/python_open.py" --runstat "$runstat" \
  --repeats "$repeats" "$work/season" "${rec%.hbx}.adp"
