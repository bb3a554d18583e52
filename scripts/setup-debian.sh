#!/bin/sh
# Installs the Debian 12 packages the build and the tests need, when any is
# missing. Needs root or sudo for the install itself.
# Usage: scripts/setup-debian.sh [package...]   (default: all of them)
set -eu

PACKAGES="
build-essential cmake ninja-build pkg-config git
qt6-base-dev qt6-5compat-dev qt6-svg-dev qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools libgl-dev
qt6-qpa-plugins libqt6svg6 fonts-dejavu-core
xvfb xauth trayer xdotool x11-utils imagemagick
wine wine64 fonts-wine
libsodium-dev
libarchive-dev python3 tinyproxy microsocks
liblnk-dev libbfio-dev
g++-mingw-w64-x86-64-posix
"

[ $# -gt 0 ] && PACKAGES="$*"
missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0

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
