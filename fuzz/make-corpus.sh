#!/usr/bin/env bash
# Remakes the seed corpus in fuzz/corpus with velmora-mkrec.
#   fuzz/make-corpus.sh [PATH_TO_VELMORA_MKREC]
# Without a path, velmora-mkrec is built in a scratch directory first.
set -euo pipefail

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ROOT=$(cd "$HERE/.." && pwd)
MKREC=${1:-}
if [ -z "$MKREC" ]; then
  tool_build="${TMPDIR:-/tmp}/velmora-corpus-tool"
  cmake -S "$ROOT" -B "$tool_build" -G Ninja -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_APP=OFF >/dev/null
  cmake --build "$tool_build" --target velmora-mkrec >/dev/null
  MKREC="$tool_build/tools/velmora-mkrec"
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# rec NAME MKREC_OPTIONS...: a small recording in the scratch directory,
# of 4 cells and 3 profiles unless the options say otherwise.
rec() {
  local name=$1
  shift
  local defaults=()
  [[ " $* " == *" --cells "* ]] || defaults+=(--cells 4)
  [[ " $* " == *" --profiles "* ]] || defaults+=(--profiles 3)
  "$MKREC" -o "$scratch/$name" "${defaults[@]}" "$@"
}

# byte VALUE...: raw bytes, e.g. byte 0x41 0x00.
byte() {
  local v
  for v in "$@"; do printf "\\x$(printf '%02x' "$((v))")"; done
}

# patch FILE OFFSET VALUE: overwrites one byte.
patch() {
  byte "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

size_of() { stat -c %s "$1"; }

# --- convert: option byte, reading byte, then the recording ---------------
# Option bits: 0 checksum control, 1 down, 2-3 file type 2/3/5, 4-5 append
# (0 off, 1 first file, 2 matching later file, 3 differing later file),
# 6 second conversion, 7 failing output. Reading byte: 0 plain, otherwise
# the reader's block border 5 x (value - 1) bytes into the data records.
out="$HERE/corpus/convert"
rm -rf "$out"
mkdir -p "$out"

# seed NAME OPTIONS READING MKREC_OPTIONS...
seed() {
  local name=$1 options=$2 reading=$3
  shift 3
  rec "$name" "$@"
  { byte "$options" "$reading"; cat "$scratch/$name"; } >"$out/$name"
}

seed family2-id21 0x01 0 --family 2 --id 0x21
seed family1-id20-down-type3 0x07 0 --family 1 --id 0x20
seed family3-id24-bad-checksums-type5 0x09 0 --family 3 --id 0x24 --profiles 4 \
  --bad-checksum-every 2
seed family3-id24-bad-checksums-unchecked 0x00 0 --family 3 --id 0x24 --profiles 4 \
  --bad-checksum-every 2
seed family4-id28-record31-twice 0x41 0 --family 4 --id 0x28 --cells 5 --record31-every 1
seed family5-id2a-divide-append-first 0x51 0 --family 5 --id 0x2A --setup-word 58=0x10
seed family6-garbage-append-match 0x25 0 --family 6 --profiles 6 --garbage-percent 30 --seed 3
seed family0-no-hardware-append-differs 0x31 0 --family 0 --no-hardware
seed no-head-append-differs-twice 0x71 0 --family 2 --no-head --id 0x20
seed no-setup 0x01 0 --family 2 --no-setup
seed cut-record 0x0D 0 --family 1 --id 0x24 --cut 10
seed cut-setup 0x01 0 --family 2 --profiles 0 --cut 300
seed beams4-type2 0x01 0 --family 2 --beams 4 --cells 3 --profiles 2
seed beams0 0x03 0 --family 3 --beams 0
seed beams1-type3 0x05 0 --family 4 --beams 1 --id 0x2A
seed beams2-type5 0x09 0 --family 5 --beams 2 --id 0x28
seed failing-output 0x81 0 --family 2 --profiles 4
seed failing-output-append-twice 0xD1 0 --family 6 --id 0x2A --profiles 4
seed border-at-data-start 0x01 1 --family 2
seed border-inside-record 0x41 15 --family 3 --id 0x20 --profiles 4
seed border-bad-checksums-append-twice 0x59 40 --family 1 --id 0x2A --profiles 5 \
  --bad-checksum-every 2 --record31-every 2
seed border-no-head-garbage 0x05 9 --family 4 --no-head --garbage-percent 20 --seed 9
# Nothing after the options: the first block read ahead is empty.
byte 0x01 0 >"$out/empty-recording"
seed garbage-no-sync-append-match-twice 0x61 0 --family 1 --profiles 5 --garbage-percent 50 \
  --garbage-no-sync --seed 7

# --- compare: split (2 bytes), list control, SortStable count, the data ----
# List control bits: 0-2 pieces (2 to 9), 3 an unreadable entry, 4 the first
# piece twice.
out="$HERE/corpus/compare"
rm -rf "$out"
mkdir -p "$out"

# pair NAME CONTROL STABLE FIRST SECOND: "a" and "b" split at their border.
pair() {
  local name=$1 control=$2 stable=$3 first=$4 second=$5 n
  n=$(size_of "$scratch/$first")
  { byte $((n & 255)) $((n >> 8)) "$control" "$stable"; cat "$scratch/$first" "$scratch/$second"; } \
    >"$out/$name"
}

rec late --start 2026-03-01T00:00:00
rec early --start 2025-06-01T12:30:00
rec early-again --start 2025-06-01T12:30:00
rec oldest --start 2024-07-15T08:00:00
rec short --cut 500
rec no-hardware --no-hardware
cp "$scratch/late" "$scratch/bad-time"
patch "$scratch/bad-time" 793 0x13  # month 13 of the first profile's time stamp
rec garbage --garbage-percent 40 --seed 5 --id 0x2A

pair later-first 0x00 5 late early
pair earlier-first 0x00 16 early late
pair equal-times 0x00 3 early early-again
pair second-too-short 0x00 0 late short
pair second-no-profile-at-probe 0x08 7 late no-hardware
pair invalid-time 0x10 9 bad-time early
pair garbage-records 0x00 2 garbage late

# Four recordings of one size: pieces and files coincide, with a tie.
n=$(size_of "$scratch/late")
{
  byte $((n & 255)) $((n >> 8)) 0x12 32
  cat "$scratch/late" "$scratch/early" "$scratch/oldest" "$scratch/early-again"
} >"$out/four-with-tie"
{
  byte 0 0 0x0A 255
  cat "$scratch/oldest" "$scratch/late" "$scratch/early" "$scratch/early-again"
} >"$out/four-with-unreadable"

echo "corpus written to $HERE/corpus"
