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
  local stamp="$rec.made" want="$*"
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
