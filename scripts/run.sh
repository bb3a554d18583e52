#!/bin/sh
# Installs what is missing, configures and builds, then runs the main job,
# "peakpace scan", on a Wine prefix: WINEPREFIX, else ~/.wine; the prefix is
# created with wineboot when it does not exist yet.
# Usage: scripts/run.sh [prefix-dir]
set -eu
cd "$(dirname "$0")/.."
scripts/setup-debian.sh

cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc 2>/dev/null || echo 2)"

prefix=${1:-${WINEPREFIX:-$HOME/.wine}}
if [ ! -f "$prefix/system.reg" ]; then
    echo "Creating a Wine prefix in $prefix with wineboot (takes a few seconds)..." >&2
    tests/support/make-wine-prefix.sh "$prefix"
fi

# Scan the prefix. Status 1 means problems were found: the job ran and
# reported them. Usage errors (2), an unusable prefix (3) and Ctrl-C (130)
# pass through.
status=0
build/default/cli/peakpace --wineprefix "$prefix" scan || status=$?
[ "$status" -eq 1 ] && exit 0
exit "$status"
