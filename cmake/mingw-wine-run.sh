#!/bin/sh
# Runs a cross-compiled program under 64-bit Wine (the CTest emulator of the
# mingw build). A test that sets WINEPREFIX runs in that prefix; any other
# runs in a prefix shared by the build tree (DEFAULT_PREFIX), made by
# wineboot on first use, one maker at a time.
# Usage: mingw-wine-run.sh DEFAULT_PREFIX PROGRAM [ARGS...]
set -eu
default_prefix=$1
shift
export WINEDEBUG="${WINEDEBUG:--all}"
if [ -z "${WINEPREFIX:-}" ]; then
    mkdir -p "$(dirname "$default_prefix")"
    flock "$default_prefix.lock" \
        "$(dirname "$0")/../tests/support/make-wine-prefix.sh" "$default_prefix"
    export WINEPREFIX="$default_prefix"
fi
for wine in /usr/lib/wine/wine64 "$(command -v wine64 || true)" "$(command -v wine || true)"; do
    [ -n "$wine" ] && [ -x "$wine" ] && exec "$wine" "$@"
done
echo "mingw-wine-run.sh: no Wine found (install wine64)" >&2
exit 127
