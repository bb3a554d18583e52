#!/bin/sh
# Screenshots of the scan road (home page before and after a repair, scan
# progress, result tree, the popups) into docs/, taken under a private Xvfb
# display on a copy of the test template Wine prefix.
# Usage: scripts/page-screenshots.sh [BUILD-DIR]   (default build/default)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/default}
cmake --build "$build" --target pageshots pp_traywait
if [ ! -d "$build/wineprefix-template" ]; then
    "$root/tests/support/make-wine-prefix.sh" --replace "$build/wineprefix-template"
fi
PP_TEST_WINEPREFIX="$build/wineprefix-template" QT_QPA_PLATFORM=xcb \
    "$root/tests/support/run-gui-test.sh" --tray-wait "$build/tests/support/pp_traywait" -- \
    "$build/tests/gui/pageshots" "$root/docs"
ls "$root/docs"/*.png
