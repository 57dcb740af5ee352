#!/bin/sh
# The main job: builds the release plug-in and drives it with our NPAPI host,
# showing what a web page would get from it, then the log records the
# plug-in wrote into the shared-memory ring while it was loaded.
set -e
ROOT=$(cd "$(dirname "$0")/.." && pwd)
"$ROOT/scripts/install-deps.sh"
BUILD="$ROOT/build/release"
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target qen_npapi nphost ovlogread
"$BUILD/tools/nphost" "$BUILD/libqen_npapi.so" &
HOST=$!
wait $HOST
echo
echo "Log records of the host process ($HOST) in the ring /OvShmLog-4b1a:"
"$BUILD/tools/ovlogread" -e -p "$HOST"
