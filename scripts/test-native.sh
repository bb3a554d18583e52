#!/bin/sh
# Cross-compiles the platform layer, its conformance suites and the Updater
# for 64-bit Windows (mingw-w64) and runs them under Wine in a fresh prefix
# made by wineboot. Installs the Debian packages that are missing first (root or
# sudo needed for that).
# Usage: scripts/test-native.sh
set -eu
cd "$(dirname "$0")/.."

scripts/setup-debian.sh cmake ninja-build g++-mingw-w64-x86-64-posix wine wine64

jobs=$(nproc 2>/dev/null || echo 2)
echo "== mingw: configure and build" >&2
cmake --preset mingw >/dev/null
cmake --build --preset mingw -j "$jobs"
echo "== mingw: tests under Wine" >&2
# No display: Wine must not try to open windows.
unset DISPLAY
exec ctest --preset mingw -j "$jobs"
