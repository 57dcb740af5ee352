#!/bin/sh
# Checks the Debian packages that cpack built in PKGDIR for ARCH: each holds
# exactly the files its install rules name (the headers are those under
# include/ of the source tree), and the plug-in package has its Depends.
# Usage: check_packages.sh PKGDIR ARCH BUILD_DIR
set -eu
PKGDIR=$1
ARCH=$2
BUILD=$3
HERE=$(cd "$(dirname "$0")" && pwd)
fail() { echo "packages: $*" >&2; exit 1; }

for pkg in qen-npapi libovcommon-dev; do
  deb=$(ls "$PKGDIR/${pkg}_"*"_$ARCH.deb" 2>/dev/null) || fail "no $pkg package for $ARCH in $PKGDIR"
  [ "$(echo "$deb" | wc -l)" = 1 ] || fail "more than one $pkg package: $deb"
  info=$(dpkg-deb -I "$deb")
  for field in "Package: $pkg" "Architecture: $ARCH"; do
    echo "$info" | grep -Fqx " $field" || { echo "$info"; fail "$deb: no '$field'"; }
  done
  component=dev
  [ "$pkg" = qen-npapi ] && component=plugin
  dpkg-deb -c "$deb" | awk '{ print $6 }' | grep -v '/$' | sed 's|^\./usr/||' | sort >"$PKGDIR/$pkg.files"
  sh "$HERE/expected_files.sh" "$BUILD" "$component" >"$PKGDIR/$pkg.expected"
  diff -u "$PKGDIR/$pkg.expected" "$PKGDIR/$pkg.files" || fail "$deb does not hold exactly the expected files"
done
deps=$(dpkg-deb -f "$PKGDIR"/qen-npapi_*_"$ARCH".deb Depends)
for lib in libc6 libssl3 liblz4-1; do
  echo "$deps" | grep -Eq "(^|, )$lib( |,|$)" || fail "Depends of qen-npapi lacks $lib: $deps"
done
echo "packages: qen-npapi and libovcommon-dev for $ARCH hold what they should; Depends: $deps"
