#!/usr/bin/env bash
# Installs what is missing, checks that the sources are formatted, then
# builds and runs the whole suite twice: plain, and with AddressSanitizer and
# UndefinedBehaviorSanitizer; then fuzzes for a minute.
source "$(dirname "$0")/common.sh"
install_missing
jobs=$(nproc)

"$ROOT/scripts/check-format.sh"

# The main job's own build: -O3 warns where -O2 does not.
build "$ROOT/build/release" -DCMAKE_BUILD_TYPE=Release -DVELMORA_BUILD_TESTS=OFF

build "$ROOT/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir "$ROOT/build/test" --output-on-failure -j "$jobs"

build "$ROOT/build/sanitize" -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON
# The leak suppressions cover what the netCDF library keeps after a failed
# write (tests/lsan.supp says which).
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions="$ROOT/tests/lsan.supp" \
  ctest --test-dir "$ROOT/build/sanitize" --output-on-failure -j "$jobs"

"$ROOT/scripts/run-fuzzers.sh" 60
