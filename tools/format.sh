#!/bin/sh
# Formats the C++ sources the way .clang-format says, with clang-format 14 (Debian's package
# clang-format-14): the house style is held with that version, and another one lays some tables out
# differently.
#   tools/format.sh [files...]          formats the files (all of the project's by default)
#   tools/format.sh --check [files...]  changes nothing; lists each file that differs and fails
set -e
cd "$(dirname "$0")/.."
CLANG_FORMAT=clang-format-14
command -v "$CLANG_FORMAT" >/dev/null || { echo "error: $CLANG_FORMAT is missing (Debian package clang-format-14)" >&2; exit 1; }
check=
if [ "${1:-}" = --check ]; then
    check=1
    shift
fi
if [ "$#" -eq 0 ]; then
    set -- $(git ls-files '*.cpp' '*.h')
fi
if [ -z "$check" ]; then
    exec "$CLANG_FORMAT" -i --style=file "$@"
fi
status=0
for f in "$@"; do
    if ! "$CLANG_FORMAT" --style=file "$f" | cmp -s - "$f"; then
        echo "$f: not in the project's format (tools/format.sh $f formats it)" >&2
        status=1
    fi
done
exit $status
