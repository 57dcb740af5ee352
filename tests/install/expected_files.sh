#!/bin/sh
# Prints, sorted and relative to the install prefix, the files that the
# install rules of the build in BUILD_DIR name for COMPONENT (plugin, dev or
# all). The headers are whatever lies under include/ of the source tree.
# Usage: expected_files.sh BUILD_DIR COMPONENT
set -eu
BUILD=$1
COMPONENT=$2
cache() { sed -n "s/^$1:[A-Z]*=//p" "$BUILD/CMakeCache.txt"; }
ROOT=$(cache CMAKE_HOME_DIRECTORY)
LIBDIR=$(cache CMAKE_INSTALL_LIBDIR)
INCLUDEDIR=$(cache CMAKE_INSTALL_INCLUDEDIR)
BINDIR=$(cache CMAKE_INSTALL_BINDIR)
CONFIG=$(cache CMAKE_BUILD_TYPE | tr 'A-Z' 'a-z')
{
  if [ "$COMPONENT" != dev ]; then
    echo "$BINDIR/ovlogread"
    echo "$LIBDIR/mozilla/plugins/libqen_npapi.so"
  fi
  if [ "$COMPONENT" != plugin ]; then
    echo "$LIBDIR/libovcommon.a"
    echo "$LIBDIR/pkgconfig/ovcommon.pc"
    for f in FindLZ4.cmake ovcommonConfig.cmake ovcommonConfigVersion.cmake ovcommonTargets.cmake \
             "ovcommonTargets-$CONFIG.cmake"; do
      echo "$LIBDIR/cmake/ovcommon/$f"
    done
    (cd "$ROOT/include" && find . -name '*.h' | sed "s|^\./|$INCLUDEDIR/|")
  fi
} | sort
