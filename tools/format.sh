#!/bin/sh
# Formats the C++ sources the way .clang-format says: tools/format.sh [files...] (all by default).
set -e
cd "$(dirname "$0")/.."
if [ "$#" -eq 0 ]; then
    set -- $(git ls-files '*.cpp' '*.h')
fi
exec clang-format -i --style=file "$@"
