#!/bin/sh
# Builds and runs every test: under AddressSanitizer and UndefinedBehavior-
# Sanitizer, the thread tests under ThreadSanitizer, and the plain release
# build of the plug-in with the whole suite once more, the clang fuzz build
# (seed replays and a short run of every target); then the AArch64
# cross-build of the plug-in, run under emulation.
set -e
ROOT=$(cd "$(dirname "$0")/.." && pwd)
"$ROOT/scripts/install-deps.sh"
JOBS=$(nproc)
build() {
  dir="$ROOT/build/$1"; shift
  cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
}
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

build asan -DOV_SANITIZE=ON -DOV_BUILD_BENCH=OFF
ctest --test-dir "$ROOT/build/asan" -j "$JOBS" --output-on-failure

build tsan -DOV_TSAN=ON -DOV_BUILD_BENCH=OFF -DOV_BUILD_FUZZ=OFF
ctest --test-dir "$ROOT/build/tsan" -j "$JOBS" --output-on-failure --no-tests=ignore

build release -DCMAKE_BUILD_TYPE=Release
ctest --test-dir "$ROOT/build/release" -j "$JOBS" --output-on-failure

# The clang libFuzzer build: its seed replays, then every target for a few
# seconds, so a target that crashes at once fails here.
sh "$ROOT/scripts/fuzz.sh" all 5
ctest --test-dir "$ROOT/build/fuzz" -j "$JOBS" --output-on-failure

"$ROOT/scripts/build-aarch64.sh"
echo "all tests passed"
