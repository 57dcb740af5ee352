#!/bin/sh
# Runs one test program in its own mount and IPC namespace with a private
# tmpfs on /dev/shm, so tests of system-wide named objects neither touch the
# machine's objects nor race each other. Without the privilege to do so the
# program runs as it is and OV_ISOLATED stays unset; tests that need the
# isolation skip themselves then.
if [ "$(id -u)" = 0 ] && unshare -m -i true 2>/dev/null; then
  exec unshare -m -i sh -c 'mount --make-rprivate / 2>/dev/null
    mount -t tmpfs -o size=1g,mode=1777 ovtest /dev/shm || exit 97
    OV_ISOLATED=1 exec "$0" "$@"' "$@"
fi
exec "$@"
