#!/bin/sh
# Cross-compiles the platform layer and its conformance suites for 64-bit
# Windows (mingw-w64) and runs them under Wine in a fresh prefix made by
# wineboot. Installs the Debian packages that are missing first (root or
# sudo needed for that).
# Usage: scripts/test-native.sh
set -eu
cd "$(dirname "$0")/.."

PACKAGES="cmake ninja-build g++-mingw-w64-x86-64-posix wine wine64"
missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
if [ -n "$missing" ]; then
    echo "Installing:$missing" >&2
    if [ "$(id -u)" -eq 0 ]; then
        SUDO=""
    elif command -v sudo >/dev/null 2>&1; then
        SUDO="sudo"
    else
        echo "These Debian packages are missing:$missing" >&2
        echo "Install them as root (apt-get install$missing) and run this again." >&2
        exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq
    # shellcheck disable=SC2086
    $SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
fi

jobs=$(nproc 2>/dev/null || echo 2)
echo "== mingw: configure and build" >&2
cmake --preset mingw >/dev/null
cmake --build --preset mingw -j "$jobs"
echo "== mingw: tests under Wine" >&2
# No display: Wine must not try to open windows.
unset DISPLAY
exec ctest --preset mingw -j "$jobs"
