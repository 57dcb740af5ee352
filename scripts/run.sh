#!/bin/sh
# The main job: builds the release plug-in and drives it with our NPAPI host,
# showing what a web page would get from it.
set -e
ROOT=$(cd "$(dirname "$0")/.." && pwd)
"$ROOT/scripts/install-deps.sh"
cmake -S "$ROOT" -B "$ROOT/build/release" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$ROOT/build/release" -j "$(nproc)" --target qen_npapi nphost
"$ROOT/build/release/tools/nphost" "$ROOT/build/release/libqen_npapi.so"
