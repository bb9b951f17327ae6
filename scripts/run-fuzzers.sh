#!/usr/bin/env bash
# Builds the libFuzzer fuzzers with clang in build/fuzz and runs each for
# SECONDS seconds (default 60) on a copy of the seed corpus. Exits non-zero
# when a fuzzer finds a crash, hang, leak, memory blow-up or sanitizer
# report; its log and the input that did it stay in build/fuzz/work/NAME/.
# FUZZ_BUILD_DIR puts the build (and work/) elsewhere; FUZZ_CORES the
# processors the harnesses share (default all), when the machine has others
# to serve too.
source "$(dirname "$0")/common.sh"
seconds=${1:-60}
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "usage: $0 [SECONDS]" >&2; exit 2; }

install_missing
# Debian 12's clang is clang 14; libclang-rt-14-dev holds its libclang_rt.fuzzer.
PACKAGES=(clang libclang-rt-14-dev)
install_missing

build_dir=${FUZZ_BUILD_DIR:-$ROOT/build/fuzz}
cmake -S "$ROOT" -B "$build_dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_FUZZ=ON -DVELMORA_WERROR=ON \
  -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_APP=OFF >/dev/null
# The harnesses, as fuzz/CMakeLists.txt lists them.
read -ra names <"$build_dir/fuzz/harnesses.txt"
targets=()
for name in "${names[@]}"; do targets+=("velmora-fuzz-$name"); done
cmake --build "$build_dir" --target "${targets[@]}"

# The harnesses share the machine: a worker or two each.
cores=${FUZZ_CORES:-$(nproc)}
[[ "$cores" =~ ^[1-9][0-9]*$ ]] || { echo "FUZZ_CORES must be a positive number" >&2; exit 2; }
workers=$((cores / ${#names[@]}))
((workers < 1)) && workers=1
((workers > 2)) && workers=2

# run NAME: one fuzzer on a fresh copy of its seeds, logging to its work
# directory. Hangs and memory blow-ups count as findings too.
run() {
  local name=$1 work="$build_dir/work/$1"
  rm -rf "$work"
  mkdir -p "$work/artifacts"
  cp -r "$ROOT/fuzz/corpus/$name" "$work/corpus"
  local fuzzer=("$build_dir/fuzz/velmora-fuzz-$name" -timeout=20 -rss_limit_mb=2048
    -print_final_stats=1 -artifact_prefix="$work/artifacts/")
  # The reader takes files up to 1 MiB (and its block size byte): long
  # damage is where a reader's search can cost the most.
  if [ "$name" = reader ]; then fuzzer+=(-max_len=1048577); fi
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1
  # The workers' first merge leaves out seeds that crash: run them alone first.
  "${fuzzer[@]}" -runs=0 "$work/corpus" >"$work/log" 2>&1 || return 1
  # The recording's frames help the harnesses that read recordings.
  local dict=()
  [ -f "$ROOT/fuzz/$name.dict" ] && dict=(-dict="$ROOT/fuzz/$name.dict")
  "${fuzzer[@]}" -fork="$workers" -max_total_time="$seconds" -ignore_timeouts=0 \
    -ignore_ooms=0 "${dict[@]}" "$work/corpus" >>"$work/log" 2>&1
}

# The harnesses run side by side: the whole run takes SECONDS.
pids=()
for name in "${names[@]}"; do
  run "$name" &
  pids+=($!)
done
failed=0
for i in "${!names[@]}"; do
  name=${names[$i]}
  work="$build_dir/work/$name"
  if wait "${pids[$i]}"; then
    echo "fuzz $name: no findings; $(grep -E '^#[0-9]+' "$work/log" | tail -n 1)"
  else
    failed=1
    echo "fuzz $name: FAILED; log $work/log" >&2
    ls "$work/artifacts" >&2
    grep -m 1 -A 40 -E 'ERROR: |runtime error|_fuzzer: |ALARM|out-of-memory' "$work/log" >&2 ||
      tail -n 40 "$work/log" >&2
  fi
done
exit "$failed"
