#!/bin/sh
# Cross-builds the release plug-in, nphost and ovlogread for Linux on AArch64,
# checks the plug-in's machine and exports, and runs the host and the log
# reader under user-mode emulation; then builds the arm64 Debian packages
# into build/aarch64/packages and checks them; then builds the tests and runs
# the whole suite under the emulator. For Debian 12; safe to run again.
set -e
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD="$ROOT/build/aarch64"
JOBS=$(nproc)
[ "$JOBS" -gt 6 ] && JOBS=6
fail() { echo "aarch64: $*" >&2; exit 1; }

SUDO=""
[ "$(id -u)" = 0 ] || SUDO="sudo"
dpkg --print-foreign-architectures | grep -qx arm64 || $SUDO dpkg --add-architecture arm64
# libstdc++6:arm64 is what the emulated programs load at run time; the cross
# compiler's copy under /usr/aarch64-linux-gnu is only for linking. The tests
# link the arm64 GoogleTest.
PKGS="cmake make binutils util-linux g++-aarch64-linux-gnu libssl-dev:arm64 liblz4-dev:arm64
      libstdc++6:arm64 libgtest-dev:arm64 libgmock-dev:arm64 qemu-user-static dpkg-dev file"
missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends $missing
fi

# binfmt_misc is usually not registered in a container: the emulator is
# called by name, here and by the tests (CMAKE_CROSSCOMPILING_EMULATOR).
QEMU=$(command -v qemu-aarch64-static) || fail "qemu-aarch64-static is missing"
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/aarch64-linux-gnu.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DOV_BUILD_TESTS=ON -DOV_BUILD_BENCH=OFF -DOV_BUILD_FUZZ=ON \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$QEMU" \
  -DCMAKE_C_FLAGS=-Werror -DCMAKE_CXX_FLAGS=-Werror >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target qen_npapi nphost ovlogread

PLUGIN="$BUILD/libqen_npapi.so"
NPHOST="$BUILD/tools/nphost"
LOGREAD="$BUILD/tools/ovlogread"
for f in "$PLUGIN" "$NPHOST" "$LOGREAD"; do
  readelf -h "$f" | grep -Eq '^ *Machine: +AArch64$' || fail "$f is not an AArch64 ELF file"
done

# The same rule as the x86-64 export test: weak and versioned-weak entries
# come from the toolchain, every other defined symbol must be an entry point.
exports=$(aarch64-linux-gnu-nm -D --defined-only "$PLUGIN" |
  awk '$2 !~ /^[wWvV]$/ { print $3 }' | sort | tr '\n' ' ')
[ "$exports" = "NP_GetMIMEDescription NP_GetValue NP_Initialize NP_Shutdown " ] ||
  fail "the plug-in exports [$exports], not exactly the four NP_ entry points"
echo "aarch64: plug-in is AArch64 and exports exactly the four entry points"

# The arm64 multiarch root (/) is the loader prefix, as for the tests. Host
# and reader share one isolated /dev/shm, so the reader sees the host's ring.
OUT="$BUILD/emulated-run.txt"
status=0
sh "$ROOT/tests/isolate.sh" sh -c '
  QEMU_LD_PREFIX=/ QEMU_CPU=max; export QEMU_LD_PREFIX QEMU_CPU
  echo "== nphost"
  "$0" "$1" "$2" 2>&1; echo "== nphost exit $?"
  echo "== ovlogread"
  "$0" "$3" -e 2>&1; echo "== ovlogread exit $?"' \
  "$QEMU" "$NPHOST" "$PLUGIN" "$LOGREAD" >"$OUT" 2>&1 || status=$?
[ "$status" = 0 ] || { cat "$OUT"; fail "the isolated emulated run failed ($status)"; }

check() {
  grep -Fqx -- "$1" "$OUT" || { cat "$OUT"; fail "emulated run: no line '$1'"; }
}
check "== nphost exit 0"
check "NP_Initialize: 0 (plug-in table size 120, version 22)"
check "Unloaded. Browser memory still held: 0 blocks, 0 objects"
check "== ovlogread exit 0"
# Only the reader's part of the output: the records it took out of the ring.
sed -n '/^== ovlogread$/,$p' "$OUT" >"$OUT.ring"
grep -Fq "+++++SO_Load" "$OUT.ring" || { cat "$OUT"; fail "ovlogread did not show +++++SO_Load"; }
grep -Fq "+++++SO_Unload" "$OUT.ring" || { cat "$OUT"; fail "ovlogread did not show +++++SO_Unload"; }
rm -f "$OUT.ring"
echo "aarch64: nphost and ovlogread ran under emulation: $(grep -c '' "$OUT") lines in $OUT"

# Everything else, the tests too, before cpack (whose own build of it all
# would run one job at a time).
cmake --build "$BUILD" -j "$JOBS"

# The arm64 packages. Their Depends is written out in the build; it must be
# what dpkg-shlibdeps computes from the arm64 libraries installed above.
PKGDIR="$BUILD/packages"
rm -rf "$PKGDIR"
cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$PKGDIR" >"$BUILD/cpack.log" 2>&1 ||
  { cat "$BUILD/cpack.log"; fail "cpack failed"; }
sh "$ROOT/tests/install/check_packages.sh" "$PKGDIR" arm64 "$BUILD"
SHLIB="$BUILD/shlibdeps"
rm -rf "$SHLIB" && mkdir -p "$SHLIB/debian" && : >"$SHLIB/debian/control"
computed=$(cd "$SHLIB" && DEB_HOST_ARCH=arm64 dpkg-shlibdeps -O "$PLUGIN" "$LOGREAD" 2>/dev/null |
  sed -n 's/^shlibs:Depends=//p')
written=$(dpkg-deb -f "$PKGDIR"/qen-npapi_*_arm64.deb Depends)
[ "$computed" = "$written" ] ||
  fail "the arm64 Depends [$written] is not what dpkg-shlibdeps computes [$computed]: update OV_PACKAGE_CROSS_DEPENDS"
echo "aarch64: packages in $PKGDIR: $(cd "$PKGDIR" && ls *.deb | tr '\n' ' ')"

# The test suite, every program under the emulator (so are the programs the
# tests start). Timed, to keep an eye on what it costs CI.
start=$(date +%s)
ctest --test-dir "$BUILD" -j "$JOBS" --output-on-failure ||
  fail "tests failed under emulation"
echo "aarch64: the test suite passed under emulation in $(( $(date +%s) - start ))s"
