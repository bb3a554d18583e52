#!/bin/sh
# Takes a screenshot of the PeakPacePC window under a private Xvfb display
# with a tray host, into docs/peakpace-window.png (or the file given).
# Usage: scripts/screenshot.sh [OUT.png] [LANGUAGE]   (LANGUAGE: en_GB, de_DE)
# Builds PeakPacePC (default preset) first; runs it on a minimal Wine prefix
# in a temporary folder, so nothing of yours is touched.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/docs/peakpace-window.png}
case "$out" in /*) ;; *) out=$(pwd)/$out ;; esac
language=${2:-en_GB}

"$root/scripts/setup-debian.sh"
cd "$root"
cmake --preset default >/dev/null
cmake --build --preset default --target PeakPacePC pp_traywait >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/pp-shot.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
mkdir -p "$prefix/drive_c/windows" "$prefix/dosdevices" "$work/data/clear-harbor"
ln -s ../drive_c "$prefix/dosdevices/c:"
for hive in "system.reg Machine" "user.reg User\\\\S-1-5-21-0-0-0-1000" "userdef.reg User\\\\.Default"; do
    set -- $hive
    printf 'WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\%s\n\n#arch=win64\n' "$2" >"$prefix/$1"
done
printf '[General]\nLanguage=%s\n' "$language" >"$work/data/clear-harbor/PeakPace PC.conf"

cat >"$work/shoot.sh" <<SCRIPT
#!/bin/sh
set -eu
PEAKPACE_DATA_DIR="$work/data" "$root/build/default/bin/PeakPacePC" --wineprefix "$prefix" &
pid=\$!
i=0
until window=\$(xdotool search --onlyvisible --name '^PeakPace PC\$' 2>/dev/null); do
    i=\$((i + 1)); [ \$i -lt 100 ] || { echo "no window" >&2; kill \$pid; exit 1; }
    sleep 0.1
done
sleep 1
eval "\$(xdotool getwindowgeometry --shell "\$window")"
import -window root -crop "\${WIDTH}x\${HEIGHT}+\${X}+\${Y}" +repage "$out"
PEAKPACE_DATA_DIR="$work/data" "$root/build/default/bin/PeakPacePC" --wineprefix "$prefix" /exit || true
wait \$pid
SCRIPT
chmod +x "$work/shoot.sh"
"$root/tests/support/run-gui-test.sh" --tray-wait "$root/build/default/tests/support/pp_traywait" -- "$work/shoot.sh"
echo "Screenshot: $out"
