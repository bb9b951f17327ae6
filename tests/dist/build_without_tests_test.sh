#!/usr/bin/env bash
# Configures SOURCE_DIR as a package is built, without the test suite, and
# checks that its default build makes no test or fuzz program.
#   build_without_tests_test.sh SOURCE_DIR
set -euo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake -S "$source" -B "$work" -G Ninja -DVELMORA_BUILD_TESTS=OFF >"$work/cmake.log" 2>&1 ||
  { cat "$work/cmake.log" >&2; exit 1; }
# The programs among the commands of the default target: what a link
# writes with -o that is not an object, a module or an archive.
built=$(ninja -C "$work" -t commands all | grep -o ' -o [^ ]*' | awk '{ print $2 }' |
  grep -Ev '\.(o|so|a)$' | sort -u)
# The programs, the dialog's pictures and the synthetic recordings' writer
# (the samples are made with it from a build without tests).
unexpected=$(grep -Ev '^(src/cli/velmora-cli|src/app/velmora|src/app/velmora-render|tools/velmora-mkrec)$' \
  <<<"$built" || true)
[ -z "$unexpected" ] || { echo "FAIL: built without tests: $unexpected" >&2; exit 1; }
grep -qx src/cli/velmora-cli <<<"$built" || { echo "FAIL: velmora-cli is not built" >&2; exit 1; }
