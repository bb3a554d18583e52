#!/bin/sh
# Runs desktop_startup_bench under a private Xvfb display with a tray host.
# Usage: bench/desktop/run.sh [RUNS]
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build/default
cmake --build --preset default --target desktop_startup_bench >/dev/null
exec "$root/tests/support/run-gui-test.sh" --tray-wait "$build/tests/support/pp_traywait" -- \
    "$build/bench/desktop/desktop_startup_bench" "$@"
