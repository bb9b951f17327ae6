#!/usr/bin/env bash
# Line coverage of the engine (the folders VELMORA_ENGINE_LAYERS lists) from
# the committed fuzz corpora: builds every harness's replay program with
# clang's source-based coverage in build/fuzz-coverage, runs every corpus and
# prints llvm-cov's summary for the engine folders.
# FUZZ_BUILD_DIR puts the build elsewhere, so that builds side by side
# keep apart.
source "$(dirname "$0")/common.sh"

install_missing
# Debian 12's clang is clang 14; llvm-14 holds llvm-profdata-14 and llvm-cov-14.
PACKAGES=(clang llvm-14)
install_missing

build_dir=${FUZZ_BUILD_DIR:-$ROOT/build/fuzz-coverage}
flags="-fprofile-instr-generate -fcoverage-mapping"
cmake -S "$ROOT" -B "$build_dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DVELMORA_WERROR=ON -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_APP=OFF \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
# The harnesses and the engine's folders, as the build lists them.
read -ra names <"$build_dir/fuzz/harnesses.txt"
read -ra layers <"$build_dir/fuzz/engine-layers.txt"
targets=()
for name in "${names[@]}"; do targets+=("velmora-fuzz-$name-replay"); done
cmake --build "$build_dir" --target "${targets[@]}"

profiles="$build_dir/profiles"
rm -rf "$profiles"
mkdir -p "$profiles"
objects=()
for name in "${names[@]}"; do
  program="$build_dir/fuzz/velmora-fuzz-$name-replay"
  LLVM_PROFILE_FILE="$profiles/$name.profraw" "$program" "$ROOT/fuzz/corpus/$name" >/dev/null
  objects+=(-object "$program")
done
llvm-profdata-14 merge -sparse "$profiles"/*.profraw -o "$profiles/all.profdata"
llvm-cov-14 report "${objects[@]:1}" -instr-profile="$profiles/all.profdata" \
  "${layers[@]/#/$ROOT/src/}"
