#!/usr/bin/env bash
# Configures (once) and builds the project into the given folder with Ninja.
# Usage: tools/build.sh BUILD_DIR [cmake configure options...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
shift
cmake -S . -B "$build" -G Ninja "$@" >/dev/null

# Qt's moc step of an existing build folder does not notice headers that appeared since the last
# build (after a pull or a merge), which ends in missing-vtable link errors. When the set of headers
# has changed, make every target run moc again.
headers=$(find platform core analyzer engine exercises shell -name '*.h' | LC_ALL=C sort | md5sum | cut -d' ' -f1)
if [ "$(cat "$build/.kv-headers" 2>/dev/null)" != "$headers" ]; then
  find "$build" -path '*_autogen/timestamp' -delete 2>/dev/null || true
fi
cmake --build "$build"
echo "$headers" > "$build/.kv-headers"
