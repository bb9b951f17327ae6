#!/usr/bin/env bash
# Remakes the seed corpus in fuzz/corpus with velmora-mkrec.
#   fuzz/make-corpus.sh [PATH_TO_VELMORA_MKREC [PATH_TO_VELMORA_CLI]]
# Without a path, velmora-mkrec (and velmora-cli, which converts the reader's
# seeds) is built in a scratch directory first; with one, velmora-cli is
# looked for in the same build.
set -euo pipefail

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ROOT=$(cd "$HERE/.." && pwd)
MKREC=${1:-}
CLI=${2:-}
if [ -z "$MKREC" ]; then
  tool_build="${TMPDIR:-/tmp}/velmora-corpus-tool"
  cmake -S "$ROOT" -B "$tool_build" -G Ninja -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_APP=OFF >/dev/null
  cmake --build "$tool_build" --target velmora-mkrec velmora-cli >/dev/null
  MKREC="$tool_build/tools/velmora-mkrec"
fi
[ -n "$CLI" ] || CLI="$(dirname "$MKREC")/../src/cli/velmora-cli"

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


# --- scan: flags, name length, name, the recording ------------------------
out="$HERE/corpus/scan"
rm -rf "$out"
mkdir -p "$out"
# scan NAME FLAGS FILE_NAME RECORDING
scan() {
  { byte "$2" "${#3}"; printf '%s' "$3"; cat "$scratch/$4"; } >"$out/$1"
}
rec scan-plain --family 2 --id 0x21
rec scan-bad --family 3 --id 0x24 --profiles 4 --bad-checksum-every 2 --record31-every 2
rec scan-garbage --family 6 --garbage-percent 30 --seed 4 --id 0x2A
scan checked 0x01 "" scan-plain
scan unchecked-bad 0x00 "deploy.hbz" scan-bad
scan checked-bad-name 0x01 $'caf\xc3\xa9 \xff\xfe "q" \\ \t.hbx' scan-bad
scan garbage 0x01 "g.hby" scan-garbage
scan no-profiles 0x01 "" late
scan cut 0x01 "" short
scan no-hardware 0x01 "" no-hardware

# --- batch: 8 control bytes, then the recordings ---------------------------
out="$HERE/corpus/batch"
rm -rf "$out"
mkdir -p "$out"
# batch NAME B0 B1 B2 B3 B4 B5 B6 B7 RECORDING...: equal-sized recordings
batch() {
  local name=$1
  shift
  local bytes=("${@:1:8}")
  shift 8
  { byte "${bytes[@]}"; for r in "$@"; do cat "$scratch/$r"; done; } >"$out/$name"
}
batch one 0x01 0x00 0x00 0 0 0x00 0x00 0x00 late
batch two-append 0x05 0x01 0x00 0 0 0x00 0x00 0x00 late early
batch four-types 0x01 0x03 0x00 0 0 0xE4 0x00 0x00 late early oldest early-again
batch replace-yes-no 0x01 0x01 0x01 0 0 0x00 0x05 0x00 late early
batch link-and-directory 0x01 0x01 0x03 0 0 0x00 0x0E 0x00 late early
batch shared-output 0x01 0x01 0x00 0 0 0x04 0x00 0x02 late early
batch write-limit-append 0x85 0x02 0x00 20 0 0x00 0x00 0x00 late early oldest
batch write-limit 0x81 0x01 0x00 30 0 0x00 0x00 0x00 late early
batch read-limit 0x01 0x09 0x00 0 15 0x00 0x00 0x00 late early
batch pipe-again 0x01 0x15 0x00 0 0 0x00 0x00 0x00 late early
batch stop-second 0x05 0x41 0x00 0 0 0x00 0x00 0x00 late early
batch fail-sync 0x11 0x00 0x00 0 0 0x00 0x00 0x00 late
batch fail-create 0x09 0x00 0x00 0 0 0x00 0x00 0x00 late
batch fail-rename-append 0x25 0x01 0x00 0 0 0x00 0x00 0x00 late early
batch fail-folder-sync 0x41 0x00 0x00 0 0 0x00 0x00 0x00 late
batch differing-append 0x05 0x01 0x00 0 0 0x00 0x00 0x00 late no-hardware
# Byte 2's bits 6-7: the same batch with 2 to 4 jobs, compared with one.
batch jobs-four 0x01 0x03 0xC0 0 0 0x00 0x00 0x00 late early oldest early-again
batch jobs-replace 0x01 0x02 0x45 0 0 0x00 0x15 0x00 late early oldest
batch jobs-shared-output 0x01 0x03 0x80 0 0 0x00 0x00 0x06 late early oldest early-again
batch jobs-stop-third 0x01 0x63 0x80 0 0 0x00 0x00 0x00 late early oldest early-again
batch jobs-read-limit 0x01 0x0B 0xC0 0 15 0x00 0x00 0x00 late early oldest early-again
batch jobs-fail-rename 0x21 0x02 0x40 0 0 0x00 0x00 0x00 late early oldest
batch jobs-pipe-again 0x01 0x16 0xC0 0 0 0x00 0x00 0x00 late early oldest
batch jobs-no-hardware 0x00 0x02 0x40 0 0 0x00 0x00 0x00 late no-hardware early
batch jobs-garbage 0x01 0x02 0x80 0 0 0x00 0x00 0x00 late garbage short
batch jobs-real 0x01 0x03 0xC1 0 0 0x00 0x04 0xF0 late early oldest early-again

# --- model: control, family, beams, frequency, then steps -----------------
out="$HERE/corpus/model"
rm -rf "$out"
mkdir -p "$out"
# The configuration blocks of a recording, for the import step.
blocks() { head -c 784 "$scratch/$1"; }
for family in 0 1 2 3 4 5 6 9; do
  # Full construction; defaults for 3 beams at 1000 kHz (a 2-byte value);
  # update, set the cell count, update, check, estimates.
  { byte 1 "$family" 3 0 0xE8 0x03 1 0 16 0 0x14 0 1 5 6 7 4 8 0 0x10 0 0 0x20 0 9 0 3 0 0 0 1 0 1; } \
    >"$out/family$family"
done
# Zeroed then imported from a recording's blocks, words authoritative or not.
for r in late no-hardware; do
  for flag in 0 1; do
    { byte 0 2 3 0 0 0x58 0x02 3 "$flag" 2; blocks "$r"; byte 1 5; } >"$out/import-$r-$flag"
  done
done
# Raw doubles: NaN, infinity, a huge value as frequency and fields.
{ byte 1 2 3 0x80 0 0 0 0 0 0 0xF8 0x7F 1 0 1 0x80 0 0 0 0 0 0 0xF0 0x7F 1 0 15 0x80 0xFF 0xFF 0xFF 0x7F 1; } \
  >"$out/raw-doubles"
{ byte 0 0xFF 0x80 0x80 0 0 0 0 0 0 0xF0 0xFF 1 5 6 9 0x80 0x80 0 0 0x80 1 0 0 0 0 0 0 0xF0 0x7F; } \
  >"$out/negative-family"
# Fields set by name from text (step 0xFA, the field's index, the text):
# accepted, out of range, not a number, an unknown name.
# named NAME STEPS...: full construction, family 2, 3 beams, 1000 kHz, then
# the steps; text arguments are written as they are.
named() {
  local name=$1 a
  shift
  {
    byte 1 2 3 0 0xE8 0x03
    for a in "$@"; do
      if [[ "$a" == t:* ]]; then
        byte "${#a}-2"
        printf '%s' "${a#t:}"
      else
        byte "$a"
      fi
    done
  } >"$out/$name"
}
named named-cells 0xFA 16 t:20 1 5
named named-hex-and-range 0xFA 12 t:0x7FFF 0xFA 16 t:70000 0xFA 16 t:-0x8000 1
named named-doubles 0xFA 1 t:614.4 0xFA 24 t:1e-3 0xFA 1 t:nan 0xFA 24 t:-inf 0xFA 1 t:4x 1 6
named named-ranges 0xFA 90 t:1.5,2,-3 0xFA 90 t:1,2 0xFA 90 t:1,,3 5
named named-dates 0xFA 92 t:2026-03-01T12:00:00 0xFA 99 t:2026-02-30T00:00:00 0xFA 92 t:45000.5 6
named named-unknown 0xFA 0xFF t:Nope t:1 0xFA 0xFE t:Family t:4 0xFA 0 t: 1

# --- text: selector, then its bytes ---------------------------------------
out="$HERE/corpus/text"
rm -rf "$out"
mkdir -p "$out"
{ byte 0; printf '2025-06-01T12:30:59'; } >"$out/iso-valid"
{ byte 0; printf '2024-02-29T00:00:00'; } >"$out/iso-leap"
{ byte 0; printf '2023-02-29T00:00:00'; } >"$out/iso-not-leap"
{ byte 0; printf '0099-12-31T23:59:59'; } >"$out/iso-too-early"
{ byte 0; printf '2025-06-01 12:30:59'; } >"$out/iso-space"
# Dates: a negative one with a time of day, one before the epoch's day.
byte 1 0x80 0 0 0 0 0 0 0xF4 0xBF 0x01 0xC8 0x00 0 0xE9 0x07 0 2 0 0 0x1D 0 0 0x17 0 0 0x3B 0 \
  0 0x3B 0 0 0xE8 0x07 0 2 0 >"$out/dates-negative"
byte 1 0x80 0 0 0 0 0 0x20 0x66 0x41 0x80 0 0 0 0 0 0 0xF8 0x7F 0 0x0F 0x27 0 12 0 0 31 0 0 0 0 \
  0 0 0 0 0 0 0 0x70 0x17 0 13 0 >"$out/dates-nan-and-last-day"
{ byte 2 24; printf 'cells %%d of %%5.2f m %%%%'; byte 2 0 0x10 0 1 0x02 0x39 0x30; } >"$out/format-two"
{ byte 2 12; printf '%%-08.3e %%x%%'; byte 3 1 0x80 0 0 0 0 0 0 0xF0 0x7F 0 0x80 0xFF 0xFF 0xFF 0xFF 0 0 0; } \
  >"$out/format-infinity"
{ byte 2 9; printf '%%q %%5 %%.'; byte 1 0 1 0; } >"$out/format-unknown"
byte 3 0x1F 12 0x85 6 0 0xD2 0x04 >"$out/printf-int"
byte 3 0x05 20 0x8A 7 0x80 0x18 0x2D 0x44 0x54 0xFB 0x21 0x09 0x40 >"$out/printf-double"
byte 4 4 0 64 1 3 120 121 122 0 0 140 0 0 0 0 0 0 0 0 2 1 0 0x10 0 0 0x2A 0 >"$out/messages"
byte 4 5 1 2 97 98 70 0 65 1 1 99 200 0x80 0x39 0x08 0 0 0 1 0x80 0x04 1 0 0 >"$out/messages-formatted"

# --- reader: block size byte, then a converted profile file ----------------
# Block size: 0 the default, else 3 x the value.
out="$HERE/corpus/reader"
rm -rf "$out"
mkdir -p "$out"
# adp NAME CONVERT_OPTIONS... -- RECORDINGS...: the converted file of a batch.
adp() {
  local name=$1
  shift
  local options=()
  while [ "$1" != "--" ]; do
    options+=("$1")
    shift
  done
  shift
  local inputs=()
  for r in "$@"; do
    cp "$scratch/$r" "$scratch/$name-$r.hbx"
    inputs+=("$scratch/$name-$r.hbx")
  done
  "$CLI" convert --overwrite --keep-order "${options[@]}" "${inputs[@]}" >/dev/null 2>&1 || true
  mv "$scratch/$name-$1.adp" "$scratch/$name.adp"
}
# reader NAME BLOCK FILE: a seed from a file of the scratch directory.
reader() { { byte "$2"; cat "$scratch/$3"; } >"$out/$1"; }
rec r-plain --family 2 --id 0x21
rec r-wide --family 5 --id 0x2A --beams 4 --cells 6 --setup-word 58=0x10
rec r-narrow --family 3 --id 0x24 --beams 1 --bad-checksum-every 2 --profiles 5
rec r-other --family 2 --id 0x21 --cells 3
adp plain -- r-plain
adp wide --down -- r-wide
adp narrow -- r-narrow
adp appended --append -- r-plain r-plain
rec r-beamless --family 3 --beams 0
adp beamless -- r-beamless
cp "$scratch/plain.adp" "$scratch/damaged.adp"
patch "$scratch/damaged.adp" 400 0x77            # a record's checksum
patch "$scratch/damaged.adp" 0 0x13              # header block A's id
head -c $(($(size_of "$scratch/plain.adp") - 9)) "$scratch/plain.adp" >"$scratch/torn.adp"
tail -c +385 "$scratch/plain.adp" >"$scratch/headerless.adp"
{ cat "$scratch/plain.adp"; tail -c +385 "$scratch/wide.adp"; } >"$scratch/mixed.adp"
reader plain 0 plain.adp
reader plain-small-blocks 7 plain.adp
reader wide-down 0 wide.adp
reader narrow-gaps 1 narrow.adp
reader appended 0 appended.adp
reader beamless 0 beamless.adp
reader damaged 0 damaged.adp
reader torn 5 torn.adp
reader headerless 0 headerless.adp
reader mixed-layouts 2 mixed.adp
# Damage made of record leads: of the file's own layout every 33 bytes, and
# of other layouts, with the fields every record holds, every 81.
python3 "$ROOT/bench/crafted_files.py" adp-crafted "$scratch/crafted.adp" 65536 2000
python3 "$ROOT/bench/crafted_files.py" adp-crafted-layouts "$scratch/layouts.adp" 65536 2000
reader crafted-leads 0 crafted.adp
reader crafted-leads-small-blocks 7 crafted.adp
reader crafted-layouts 0 layouts.adp
byte 0 >"$out/empty-file"

echo "corpus written to $HERE/corpus"
