#!/bin/sh
# Installs the build into a temporary prefix and checks what a user gets:
# exactly the files the install rules name; a program outside the tree
# built once through the CMake package and once through pkg-config, each run
# with its log line read back by the installed ovlogread; the installed
# plug-in driven by nphost; then the Debian packages built by cpack, their
# contents and fields, and the plug-in unpacked from one driven by nphost.
# Nothing is installed into the machine. Usage: install_test.sh BUILD_DIR NPHOST ARCH
set -eu
BUILD=$1
NPHOST=$2
ARCH=$3
HERE=$(cd "$(dirname "$0")" && pwd)
TMP=$(mktemp -d /tmp/ovinstall-XXXXXX)
trap 'rm -rf "$TMP"' EXIT
fail() { echo "install: $*" >&2; exit 1; }
cache() { sed -n "s/^$1:[A-Z]*=//p" "$BUILD/CMakeCache.txt"; }
LIBDIR=$(cache CMAKE_INSTALL_LIBDIR)
BINDIR=$(cache CMAKE_INSTALL_BINDIR)

PREFIX="$TMP/prefix"
cmake --install "$BUILD" --prefix "$PREFIX" >"$TMP/install.log" || { cat "$TMP/install.log"; fail "cmake --install failed"; }
(cd "$PREFIX" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$TMP/installed"
sh "$HERE/expected_files.sh" "$BUILD" all >"$TMP/expected"
diff -u "$TMP/expected" "$TMP/installed" || fail "the prefix does not hold exactly the expected files"

# Runs a consumer and checks its output and its log line in the ring.
run_consumer() {
  out="$TMP/$(basename "$1").out"
  "$1" >"$out" 2>&1 &
  pid=$!
  wait "$pid" || { cat "$out"; fail "$1 failed"; }
  grep -Fqx "sha256(abc) = ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" "$out" ||
    { cat "$out"; fail "$1: wrong digest"; }
  grep -Fqx "version 6.4.0.11" "$out" || { cat "$out"; fail "$1: wrong version"; }
  "$PREFIX/$BINDIR/ovlogread" -e -p "$pid" >"$out.ring" 2>&1 || { cat "$out.ring"; fail "ovlogread failed"; }
  grep -Fq "consumer says hello" "$out.ring" || { cat "$out.ring"; fail "$1: no log line in the ring"; }
  echo "install: $(basename "$1") ran and logged"
}

cp -r "$HERE/consumer" "$TMP/consumer"
cmake -S "$TMP/consumer" -B "$TMP/with-cmake" -DCMAKE_PREFIX_PATH="$PREFIX" -DCMAKE_BUILD_TYPE=Release \
  >"$TMP/consumer.log" 2>&1 &&
  cmake --build "$TMP/with-cmake" >>"$TMP/consumer.log" 2>&1 ||
  { cat "$TMP/consumer.log"; fail "the consumer does not build with find_package(ovcommon)"; }
run_consumer "$TMP/with-cmake/consumer"

flags=$(PKG_CONFIG_PATH="$PREFIX/$LIBDIR/pkgconfig" pkg-config --cflags --libs ovcommon) ||
  fail "pkg-config does not know ovcommon"
# shellcheck disable=SC2086
c++ -std=c++17 -Wall -Wextra -Werror "$TMP/consumer/main.cpp" -o "$TMP/consumer-pc" $flags ||
  fail "the consumer does not build with pkg-config ($flags)"
run_consumer "$TMP/consumer-pc"

# Drives a plug-in as a page would and checks that it answers.
run_plugin() {
  out="$TMP/nphost.out"
  "$NPHOST" "$1" >"$out" 2>&1 || { cat "$out"; fail "nphost failed on $1"; }
  for line in "NP_Initialize: 0 (plug-in table size 120, version 22)" \
              "Unloaded. Browser memory still held: 0 blocks, 0 objects"; do
    grep -Fqx "$line" "$out" || { cat "$out"; fail "nphost on $1: no line '$line'"; }
  done
  grep -Eq '^  GetAllMacinfo\(\)  -> ' "$out" && grep -Eq '^  GetEVersion\(\)    -> ' "$out" ||
    { cat "$out"; fail "nphost on $1: the page methods did not answer"; }
  echo "install: $1 loads in nphost and answers"
}
run_plugin "$PREFIX/$LIBDIR/mozilla/plugins/libqen_npapi.so"

PKGDIR="$TMP/packages"
cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$PKGDIR" >"$TMP/cpack.log" 2>&1 ||
  { cat "$TMP/cpack.log"; fail "cpack failed"; }
sh "$HERE/check_packages.sh" "$PKGDIR" "$ARCH" "$BUILD"
dpkg-deb -x "$PKGDIR"/qen-npapi_*_"$ARCH".deb "$TMP/unpacked"
run_plugin "$TMP/unpacked/usr/$LIBDIR/mozilla/plugins/libqen_npapi.so"
echo "install: all checks passed"
