#!/bin/sh
# Makes a fresh Wine prefix with wineboot at $1 unless one is there already.
# The prefix is complete only when wineserver has exited and written the
# registry files; a marker file records that.
set -eu
dir=$1
[ -f "$dir/.pp-complete" ] && exit 0
rm -rf "$dir"
mkdir -p "$(dirname "$dir")"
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
