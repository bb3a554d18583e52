#!/bin/sh
# Makes a Wine prefix with wineboot at DIR unless a complete one is there.
# Usage: make-wine-prefix.sh [--replace] DIR
#   --replace  remove a partial prefix left at DIR first (test templates).
# The prefix is complete only when wineserver has exited and written the
# registry files; a marker file records that.
set -eu
replace=0
if [ "${1:-}" = "--replace" ]; then replace=1; shift; fi
dir=$1
[ -f "$dir/.pp-complete" ] && exit 0
if [ -f "$dir/system.reg" ] && [ $replace -eq 0 ]; then exit 0; fi
[ $replace -eq 1 ] && rm -rf "$dir"
mkdir -p "$dir"
export WINEPREFIX="$dir" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
wineboot=$(command -v wineboot || echo /usr/lib/wine/wineboot)
server=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
"$wineboot" -i >/dev/null 2>&1 || true
"$server" -w
for f in system.reg user.reg userdef.reg; do
    [ -s "$dir/$f" ] || { echo "wineboot did not create $dir/$f" >&2; exit 1; }
done
touch "$dir/.pp-complete"
