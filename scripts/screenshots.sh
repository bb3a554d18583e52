#!/bin/sh
# Screenshots of the main window with each navigation page, the settings
# pages and of the tray menu, under a private Xvfb display with a tray host, into docs/
# (mainwindow-<page>-<language>.png, traymenu-<language>.png).
# Usage: scripts/screenshots.sh [OUTDIR] [LANGUAGE...]   (default: docs en_GB de_DE)
# Builds what it needs (default preset); runs on a minimal Wine prefix in a
# temporary folder, so nothing of yours is touched.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/docs}
[ $# -eq 0 ] || shift
case "$out" in /*) ;; *) out=$(pwd)/$out ;; esac
languages=${*:-en_GB de_DE}
mkdir -p "$out"

cd "$root"
cmake --preset default >/dev/null
cmake --build --preset default --target pp_screenshots pp_resources pp_traywait >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/pp-shots.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
mkdir -p "$prefix/drive_c/windows" "$prefix/dosdevices"
ln -s ../drive_c "$prefix/dosdevices/c:"
for hive in "system.reg Machine" "user.reg User\\\\S-1-5-21-0-0-0-1000" "userdef.reg User\\\\.Default"; do
    set -- $hive
    printf 'WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\%s\n\n#arch=win64\n' "$2" >"$prefix/$1"
done

cat >"$work/shoot.sh" <<SCRIPT
#!/bin/sh
set -eu
for language in $languages; do
    XDG_CONFIG_HOME="$work/config" "$root/build/default/bin/pp_screenshots" "$prefix" \
        "$root/build/default/bin/Resources" "$out" "\$language"
done
SCRIPT
chmod +x "$work/shoot.sh"
"$root/tests/support/run-gui-test.sh" --tray-wait "$root/build/default/tests/support/pp_traywait" -- "$work/shoot.sh"
