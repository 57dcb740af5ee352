#!/bin/sh
# Usage: scripts/fuzz.sh [NAME|all] [SECONDS]
# Builds the clang fuzz tree (build/fuzz: libFuzzer, ASan and UBSan, the
# library instrumented) and runs one fuzz target, or every one, on its seeds
# in fuzz/corpus/NAME/ for SECONDS each (default 60). New inputs found go to
# build/fuzz/scratch/NAME/ (the seeds are left as they are); an input that
# crashes a target is kept in build/fuzz/crashes/NAME/ and fails the run.
set -e
ROOT=$(cd "$(dirname "$0")/.." && pwd)
WHICH=${1:-all}
SECONDS_EACH=${2:-60}
BUILD="$ROOT/build/fuzz"
JOBS=$(nproc)
[ "$JOBS" -gt 8 ] && JOBS=8

CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOV_BUILD_FUZZ=ON -DOV_BUILD_TESTS=OFF -DOV_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS=-Werror -DCMAKE_CXX_FLAGS=-Werror >/dev/null
cmake --build "$BUILD" -j "$JOBS"

if [ "$WHICH" = all ]; then
  TARGETS=$(cd "$ROOT/fuzz" && ls *_fuzz.cpp | sed 's/\.cpp$//')
else
  [ -f "$ROOT/fuzz/$WHICH.cpp" ] || { echo "fuzz: no target $WHICH (fuzz/$WHICH.cpp)" >&2; exit 2; }
  TARGETS=$WHICH
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=""
for t in $TARGETS; do
  scratch="$BUILD/scratch/$t"
  crashes="$BUILD/crashes/$t"
  mkdir -p "$scratch" "$crashes"
  log="$BUILD/fuzz-$t.log"
  echo "fuzz: $t for ${SECONDS_EACH}s"
  # Targets that use named objects get their own /dev/shm, as the tests do.
  if sh "$ROOT/tests/isolate.sh" "$BUILD/fuzz/$t" -max_total_time="$SECONDS_EACH" -timeout=25 \
      -print_final_stats=1 -artifact_prefix="$crashes/" "$scratch" "$ROOT/fuzz/corpus/$t" \
      >"$log" 2>&1; then
    grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)' "$log" | sed "s/^/fuzz: $t: /"
  else
    tail -n 40 "$log"
    echo "fuzz: $t FAILED; input kept in $crashes/, log in $log" >&2
    failed="$failed $t"
  fi
done
[ -z "$failed" ] || { echo "fuzz: findings in:$failed" >&2; exit 1; }
echo "fuzz: no finding in $(echo $TARGETS | wc -w) targets"
