# Shared by the benchmark scripts: the launcher that measures peak memory,
# and recordings written once and reused while their options match.

# build_runstat BUILD_DIR: builds the tiny launcher (runstat.cpp) that times
# one command and takes its peak memory, and sets `runstat` to it.
build_runstat() {
  runstat="$1/runstat"
  if [ ! -x "$runstat" ] || [ "$ROOT/bench/runstat.cpp" -nt "$runstat" ]; then
    g++ -std=c++20 -O2 -Wall -Wextra -Werror -Wl,--as-needed \
      "$ROOT/bench/runstat.cpp" -o "$runstat"
  fi
}

# make_recording REC MKREC_OPTIONS...: writes REC with velmora-mkrec ($mkrec).
# A recording is reused when its stamp names the same options and its size.
# The size is what velmora-mkrec wrote: it stops after the record that
# reaches --size, so it is not exactly the size asked for.
make_recording() {
  local rec=$1
  shift
  # The stamp's name holds no recording extension, so that a folder walk
  # (archive, the dask example) never takes it for a recording; one of the
  # older name is removed.
  local stamp="${rec%.*}.made" want="$*"
  rm -f "$rec.made"
  if [ -f "$rec" ] && [ -f "$stamp" ] &&
    [ "$(sed -n 1p "$stamp")" = "$want" ] &&
    [ "$(sed -n 2p "$stamp")" = "$(stat -c %s "$rec")" ]; then
    ((${quiet:-0})) || echo "Reusing $rec"
    return 0
  fi
  ((${quiet:-0})) || echo "Writing $rec"
  rm -f "$rec" "$stamp"
  "$mkrec" -o "$rec.part" "$@"
  mv "$rec.part" "$rec"
  printf '%s\n%s\n' "$want" "$(stat -c %s "$rec")" >"$stamp"
}

# parse_bench_args HELP_LINES REPEATS CLEAN "$@": reads [--repeats N]
# [WORKDIR] into `repeats` (REPEATS unless given) and `work` (empty unless
# given), and with CLEAN 1 also [--clean] into `clean` (0 or 1); --help
# prints lines 2 to HELP_LINES of the script, its heading comment.
parse_bench_args() {
  local help_lines=$1 allow_clean=$3 arg
  repeats=$2
  work=""
  clean=0
  shift 3
  while (($#)); do
    arg=$1
    shift
    case $arg in
      --clean) ((allow_clean)) && clean=1 || { echo "unknown option: $arg" >&2 && exit 2; } ;;
      --repeats)
        [[ ${1:-} =~ ^[1-9][0-9]*$ ]] || { echo "--repeats needs a count" >&2 && exit 2; }
        repeats=$1
        shift
        ;;
      -h | --help)
        sed -n "2,${help_lines}s/^# \\{0,1\\}//p" "$0"
        exit 0
        ;;
      -*) echo "unknown option: $arg" >&2 && exit 2 ;;
      *)
        [ -z "$work" ] || { echo "more than one WORKDIR" >&2 && exit 2; }
        work=$arg
        ;;
    esac
  done
}

# build_python_bench: the Release build of the tool, velmora-mkrec and the
# Python module in build/bench, and the launcher; sets `bdir` and `runstat`.
build_python_bench() {
  install_missing
  bdir="$ROOT/build/bench"
  cmake -S "$ROOT" -B "$bdir" -G Ninja -DVELMORA_WERROR=ON -DCMAKE_BUILD_TYPE=Release \
    -DVELMORA_BUILD_TESTS=OFF >/dev/null
  cmake --build "$bdir" --target velmora-cli velmora-mkrec velmora_python
  build_runstat "$bdir"
}

# build_quick_look BUILD_DIR: builds bench/quick_look_load.cpp, the quick
# look's loading without a window, against the engine of BUILD_DIR (its
# libraries must be built) and sets `quick_look` to it.
build_quick_look() {
  quick_look="$1/quick-look-load"
  local libs=()
  for layer in convert model config format platform; do libs+=("$1/src/libvelmora_$layer.a"); done
  g++ -std=c++20 -O3 -DNDEBUG -ffp-contract=off -Wall -Wextra -Werror -I "$ROOT/src" \
    "$ROOT/bench/quick_look_load.cpp" "$ROOT/src/app/quick_look_data.cpp" "${libs[@]}" -pthread \
    -o "$quick_look"
}

# build_count_pass BUILD_DIR: builds bench/count_pass.cpp, the count pass of a
# parallel batch alone, against the engine of BUILD_DIR (its libraries must
# be built) and sets `count_pass` to it.
build_count_pass() {
  count_pass="$1/count-pass"
  local libs=()
  for layer in convert model config format platform; do libs+=("$1/src/libvelmora_$layer.a"); done
  g++ -std=c++20 -O3 -DNDEBUG -ffp-contract=off -Wall -Wextra -Werror -I "$ROOT/src" \
    "$ROOT/bench/count_pass.cpp" "${libs[@]}" -pthread -o "$count_pass"
}
