#!/usr/bin/env bash
# Installs what is missing, builds, and runs velmora-cli on the bundled samples.
source "$(dirname "$0")/common.sh"
install_missing
build "$ROOT/build/release" -DCMAKE_BUILD_TYPE=Release -DVELMORA_BUILD_TESTS=OFF
for sample in "$ROOT"/samples/*.hb[xyz]; do
  "$ROOT/build/release/src/cli/velmora-cli" scan "$sample"
  echo
done
