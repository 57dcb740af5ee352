#!/bin/sh
# Installs what the build, the tests and the main job need on Debian 12.
# Safe to run again: packages already present are left as they are.
set -e
PKGS="build-essential cmake pkg-config libssl-dev openssl liblz4-dev googletest libgtest-dev
      libgmock-dev libbenchmark-dev python3 python3-cryptography python3-pycryptodome
      python3-lz4 iproute2 util-linux procps clang libclang-rt-dev llvm tzdata
      dpkg-dev file"
missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  SUDO=""
  [ "$(id -u)" = 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends $missing
fi
