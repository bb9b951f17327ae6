#!/usr/bin/env bash
# Conversion benchmark: times velmora-cli convert on a clean and a damaged
# 1 GiB recording against the I/O floor of this machine (read the recording
# once, write as many bytes as its .adp holds), batches of 64 recordings
# against one recording of their total size, and --jobs 1 against default
# jobs; checks the speed and memory goals. A measurement, not a test: exit
# status 0 whether or not the goals are met, non-zero only when something
# failed to run.
#
# Then velmora-cli archive of the 64 x 16 MiB batch against convert of it
# and against examples/convert_archive.py, and archive's peak memory for 1
# and 10,000 recordings (measure_archive.py).
#
# Then the quick look's loading and velmora.read of a 512 MiB recording
# against convert of it (measure_reads.py), each reading it once.
#
# Then the NetCDF export of a 512 MiB recording against convert of it
# (measure_export.py), with the choices of chunk size and deflate level;
# and the readers on crafted damage against intact files of 64 MiB
# (measure_crafted.py).
#
#   bench/run-benchmark.sh [--clean] [--repeats N] [WORKDIR]
#
# WORKDIR defaults to build/bench/work; the recordings stay there for the
# next run unless --clean is given. Each time is the best of N runs (5).
source "$(dirname "$0")/../scripts/common.sh"
source "$(dirname "$0")/bench-lib.sh"

parse_bench_args 22 5 1 "$@"

bdir="$ROOT/build/bench"
work=${work:-$bdir/work}
size=1073741824
shape=(--family 2 --beams 3 --cells 20 --id 0x21)
recording_args=("${shape[@]}" --size "$size")
# Batches: label, recordings in it, size of each, the goal of the batch
# against one recording of their total size. 64 x 16 MiB is 1 GiB, as the
# large recordings.
batches=("64x64KiB 64 65536 1.2" "64x16MiB 64 16777216 1.3")
jobs_batch=64x16MiB

command -v python3 >/dev/null || PACKAGES+=(python3)
install_missing
# As common.sh's build, but only the two programs measured here: a target
# that is half-written elsewhere in the tree must not stop the measurement.
cmake -S "$ROOT" -B "$bdir" -G Ninja -DVELMORA_WERROR=ON -DCMAKE_BUILD_TYPE=Release \
  -DVELMORA_BUILD_TESTS=OFF >/dev/null
cmake --build "$bdir" --target velmora-cli velmora-mkrec
# The Python module, for the dask example that archive is measured against;
# without it that comparison is left out.
cmake --build "$bdir" --target velmora_python >/dev/null 2>&1 || true
mkrec="$bdir/tools/velmora-mkrec"
cli="$bdir/src/cli/velmora-cli"

# Tiny launcher that measures each command's own peak memory (see runstat.cpp).
build_runstat "$bdir"

mkdir -p "$work"
work=$(cd "$work" && pwd)
clean_rec="$work/clean.hbx"
damaged_rec="$work/damaged.hbx"
export_rec="$work/export512.hbx"

cleanup() {
  rm -f "$work/floor.out" "${clean_rec%.hbx}.adp" "${damaged_rec%.hbx}.adp" "$work"/*.hbx.part \
    "${export_rec%.hbx}.adp" "$work/export.nc" "$work"/.export.nc.*.tmp \
    "$work"/crafted.adp "$work"/crafted-layouts.adp "$work"/intact.adp "$work"/crafted-recording.* "$work"/intact-recording.* \
    "$work"/crafted.nc "$work"/.crafted.nc.*.tmp
  local entry label
  for entry in "${batches[@]}"; do
    read -r label _ <<<"$entry"
    rm -f "$work/batch-$label"/*.adp "$work/batch-$label"/*.hbx.part "$work/batch-$label"/floor-*.out \
      "$work/single-$label.adp"
  done
  if ((clean)); then
    rm -f "$clean_rec" "$damaged_rec" "${clean_rec%.*}.made" "${damaged_rec%.*}.made" "$export_rec" \
      "${export_rec%.*}.made"
    for entry in "${batches[@]}"; do
      read -r label _ <<<"$entry"
      rm -f "$work/batch-$label"/*.hbx "$work/batch-$label"/*.made \
        "$work/single-$label.hbx" "$work/single-$label.made"
      rmdir "$work/batch-$label" 2>/dev/null || true
    done
    rm -rf "$work/archive-10000" "$work/archive-10000.made" "$work/archive-one.hbx"
    rmdir "$work" 2>/dev/null || true
  fi
}
trap cleanup EXIT


# Space: the recordings still to write (a batch and its single recording
# each as large as their total), plus the largest output (about 1.5 times
# its recordings) and room to spare.
need=$((size / 2 + 2 * size))
for rec in "$clean_rec" "$damaged_rec"; do [ -f "${rec%.*}.made" ] || need=$((need + size)); done
[ -f "${export_rec%.*}.made" ] || need=$((need + size / 2))
for entry in "${batches[@]}"; do
  read -r label count each _ <<<"$entry"
  [ -f "$work/single-$label.made" ] || need=$((need + 2 * count * each))
done
avail=$(df --output=avail -B1 "$work" | tail -n 1)
if ((avail < need)); then
  echo "Not enough space in $work: $((avail / 1048576)) MiB free, about $((need / 1048576)) MiB needed" >&2
  exit 1
fi

make_recording "$clean_rec" "${recording_args[@]}"
make_recording "$damaged_rec" "${recording_args[@]}" --garbage-percent 30
make_recording "$export_rec" "${shape[@]}" --size $((size / 2))

# Each recording of a batch has its own seed, so their contents differ. The
# single recording is asked for the batch's total size, so its stamp (and
# so its reuse) follows the batch.
batch_args=()
for entry in "${batches[@]}"; do
  read -r label count each goal <<<"$entry"
  dir="$work/batch-$label"
  mkdir -p "$dir"
  echo "Batch $label in $dir"
  total=0
  for ((i = 0; i < count; i++)); do
    rec=$(printf '%s/r%02d.hbx' "$dir" "$i")
    quiet=1 make_recording "$rec" "${shape[@]}" --size "$each" --seed $((i + 1))
    total=$((total + $(stat -c %s "$rec")))
  done
  make_recording "$work/single-$label.hbx" "${shape[@]}" --size "$total"
  batch_args+=(--batch "$label" "$goal" 24 "$work/single-$label.hbx" "$dir")
done
echo

python3 "$ROOT/bench/measure.py" --runstat "$runstat" --cli "$cli" --work "$work" --repeats "$repeats" \
  --case clean 1.5 32 "$clean_rec" --case damaged 2 32 "$damaged_rec" \
  "${batch_args[@]}" --jobs-batch "$jobs_batch"
echo
VELMORA_MKREC="$mkrec" python3 "$ROOT/bench/measure_archive.py" --runstat "$runstat" --cli "$cli" \
  --work "$work" --repeats "$repeats" --example "$ROOT/examples/convert_archive.py" \
  --pythonpath "$bdir/python" "$work/batch-$jobs_batch"
echo
# The count pass that gives each entry of a parallel batch its first
# measurement number, alone: what reading every recording twice costs.
build_count_pass "$bdir"
echo "Count pass of one recording of the 64 x 16 MiB batch (512 KiB blocks, as a job reads):"
"$count_pass" --repeats $((repeats * 4)) "$work/batch-$jobs_batch/r00.hbx"
"$count_pass" --repeats "$repeats" --threads "$(nproc)" "$work/batch-$jobs_batch"/r0*.hbx
echo
# The quick look's loading and velmora.read of a recording against convert.
build_quick_look "$bdir"
python3 "$ROOT/bench/measure_reads.py" --runstat "$runstat" --cli "$cli" --quick-look "$quick_look" \
  --python-path "$bdir/python" --repeats "$repeats" "$export_rec"
echo
python3 "$ROOT/bench/measure_export.py" --runstat "$runstat" --cli "$cli" --work "$work" \
  --repeats "$repeats" "$export_rec"
echo
python3 "$ROOT/bench/measure_crafted.py" --runstat "$runstat" --cli "$cli" --mkrec "$mkrec" \
  --work "$work" --repeats "$repeats"
