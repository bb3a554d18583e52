#!/bin/sh
# Installs what is missing, then configures, builds and runs the whole test
# suite with the default preset and with the sanitizer preset (ASan+UBSan).
# Usage: scripts/test.sh [preset...]   (default: default asan)
set -eu
cd "$(dirname "$0")/.."
scripts/setup-debian.sh

presets=${*:-default asan}
jobs=$(nproc 2>/dev/null || echo 2)
status=0
for preset in $presets; do
    echo "== $preset: configure and build" >&2
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    echo "== $preset: tests" >&2
    ctest --preset "$preset" -j "$jobs" || status=1
done
exit $status
