#!/usr/bin/env bash
# Remakes the bundled sample recordings with the recording tool.
source "$(dirname "$0")/common.sh"
install_missing
build "$ROOT/build/release" -DCMAKE_BUILD_TYPE=Release -DVELMORA_BUILD_TESTS=OFF
mk="$ROOT/build/release/tools/velmora-mkrec"
out="$ROOT/samples"
"$mk" -o "$out/family2_short.hbx" --family 2 --beams 3 --cells 20 --id 0x21 --profiles 12
"$mk" -o "$out/family5_long.hbz" --family 5 --beams 3 --cells 16 --id 0x20 --profiles 8 \
  --start 2025-06-30T23:58:00 --interval 30
"$mk" -o "$out/family6_arrays.hby" --family 6 --beams 3 --cells 10 --id 0x2A --profiles 6 \
  --setup-word 58=0x0010 --head-frequency 10000 --start 2024-02-28T23:59:00
"$mk" -o "$out/family4_damaged.hbx" --family 4 --beams 4 --cells 12 --id 0x28 --profiles 10 \
  --bad-checksum-every 4 --record31-every 3 --garbage-percent 10 --seed 7 --cut 5
