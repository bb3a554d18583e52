#!/bin/sh
# Installs what is missing, configures and builds, then runs the main job on
# a Wine prefix: WINEPREFIX, else ~/.wine; the prefix is created with
# wineboot when it does not exist yet.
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

exec build/default/bench/prefix_walk/prefix_walk "$prefix"
