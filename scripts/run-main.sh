#!/usr/bin/env bash
# Installs what is missing, builds, and converts the bundled sample recordings
# with velmora-cli (into build/main-job, so the samples stay as they are).
source "$(dirname "$0")/common.sh"
install_missing
build "$ROOT/build/release" -DCMAKE_BUILD_TYPE=Release -DVELMORA_BUILD_TESTS=OFF
work="$ROOT/build/main-job"
rm -rf "$work"
mkdir -p "$work"
cp "$ROOT"/samples/*.hb[xyz] "$work"/
cd "$work"
status=0
"$ROOT/build/release/src/cli/velmora-cli" convert --json --overwrite ./*.hb[xyz] || status=$?
echo
ls -l ./*.adp
exit "$status"
