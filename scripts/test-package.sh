#!/bin/bash
# Builds the Debian package and tries it the way a user gets it:
#  1. lintian reports no errors on the package;
#  2. a user-local installation (cmake --install --prefix ~/.local style)
#     has its programs, resources, desktop entry, metainfo, icon, man pages
#     and completion, and they validate;
#  3. apt-get installs the package, the installed peakpace answers --help
#     and scans a fresh wineboot prefix, the installed PeakPacePC comes up
#     under Xvfb with a tray host and ends on "/exit";
#  4. apt-get purges it and nothing of it is left.
# Needs root (it installs and removes the package).
# Usage: scripts/test-package.sh
set -eu
cd "$(dirname "$0")/.."
scripts/setup-debian.sh

work=$(mktemp -d)
xvfb_pid=""
tray_pid=""
cleanup()
{
    [ -n "$tray_pid" ] && kill "$tray_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    WINEPREFIX=$work/prefix /usr/lib/wine/wineserver64 -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail()
{
    echo "test-package: $*" >&2
    exit 1
}

echo "== package: build" >&2
cmake --preset package >/dev/null
cmake --build --preset package -j "$(nproc 2>/dev/null || echo 2)"
rm -f build/package/peakpace-pc_*.deb
(cd build/package && cpack >/dev/null)
deb=$(ls "$PWD"/build/package/peakpace-pc_*.deb)
echo "== package: $deb" >&2

echo "== package: lintian" >&2
lintian --fail-on error --allow-root "$deb" || fail "lintian reports errors"

tests/support/make-wine-prefix.sh "$work/prefix"

echo "== package: user-local installation" >&2
local_prefix=$work/home/.local
cmake --install build/package --prefix "$local_prefix" >/dev/null
appdir=$local_prefix/lib/peakpace-pc
for f in "$appdir/peakpace" "$appdir/PeakPacePC" "$appdir/Updater" "$appdir/Resources/default.theme" \
         "$appdir/Resources/languages.lst" "$appdir/Resources/main.png" \
         "$local_prefix/share/man/man1/peakpace.1.gz" "$local_prefix/share/man/man1/PeakPacePC.1.gz" \
         "$local_prefix/share/bash-completion/completions/peakpace" \
         "$local_prefix/share/icons/hicolor/scalable/apps/example.peakpace_pc.PeakPacePC.svg"; do
    [ -e "$f" ] || fail "the installation lacks $f"
done
ls "$appdir"/Resources/ui_*.qm >/dev/null 2>&1 || fail "the installation has no translations"
[ "$(readlink "$local_prefix/bin/peakpace")" = "../lib/peakpace-pc/peakpace" ] \
    || fail "bin/peakpace is not a relative link into the program folder"
[ "$(readlink "$local_prefix/bin/PeakPacePC")" = "../lib/peakpace-pc/PeakPacePC" ] \
    || fail "bin/PeakPacePC is not a relative link into the program folder"
"$local_prefix/bin/peakpace" --version | grep -q "PeakPace PC" || fail "installed peakpace --version"
desktop-file-validate "$local_prefix"/share/applications/*.desktop || fail "desktop entry"
appstreamcli validate --no-net "$local_prefix"/share/metainfo/*.metainfo.xml || fail "metainfo"
for page in peakpace PeakPacePC; do
    zcat "$local_prefix/share/man/man1/$page.1.gz" | grep -qi "^\.TH $page 1" || fail "man page $page"
done

# A user-local installation updates itself: the run starts (and fails
# here for want of a server), it is not refused as system-wide.
"$local_prefix/bin/peakpace" --wineprefix "$work/prefix" update 2> "$work/update-local.txt" || true
grep -q "system-wide" "$work/update-local.txt" && fail "a user-local installation refused to update itself"

echo "== package: apt-get install" >&2
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq "$deb" >/dev/null || fail "apt-get install $deb"
installed=$(dpkg -L peakpace-pc)
peakpace --help | grep -q "^Usage: peakpace" || fail "installed peakpace --help"

echo "== package: scan of a wineboot prefix with the installed peakpace" >&2
status=0
peakpace --wineprefix "$work/prefix" scan > "$work/scan.txt" || status=$?
[ "$status" -le 1 ] || fail "installed peakpace scan exited $status"
grep -q "^Scan of Wine prefix $work/prefix" "$work/scan.txt" || fail "installed peakpace scan printed no scan"
status=0
peakpace --wineprefix "$work/prefix" update 2> "$work/update.txt" || status=$?
[ "$status" -eq 1 ] && grep -q "system-wide installation" "$work/update.txt" \
    || fail "the installed package did not refuse to update itself (exit $status)"

echo "== package: the installed PeakPacePC under Xvfb with a tray host" >&2
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
exec 3<> "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/displayfd" ] && break
    sleep 0.1
done
export DISPLAY=:$(head -n1 "$work/displayfd")
exec 3>&-
trayer --edge top --align right --widthtype pixel --width 200 --heighttype pixel --height 32 >/dev/null 2>&1 &
tray_pid=$!
sleep 1
export QT_QPA_PLATFORM=xcb
PeakPacePC --wineprefix "$work/prefix" > "$work/gui.log" 2>&1 &
gui_pid=$!
shown=0
for _ in $(seq 300); do
    if xdotool search --name '^PeakPace PC$' >/dev/null 2>&1; then shown=1; break; fi
    kill -0 "$gui_pid" 2>/dev/null || break
    sleep 0.1
done
[ "$shown" -eq 1 ] || { cat "$work/gui.log" >&2; fail "the installed PeakPacePC showed no window"; }
PeakPacePC --wineprefix "$work/prefix" /exit >/dev/null 2>&1 || true
for _ in $(seq 100); do
    kill -0 "$gui_pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$gui_pid" 2>/dev/null; then
    kill "$gui_pid"
    fail "the installed PeakPacePC did not end on /exit"
fi

echo "== package: apt-get purge" >&2
apt-get purge -y -qq peakpace-pc >/dev/null || fail "apt-get purge"
left=""
while IFS= read -r path; do
    case $path in
        /usr/lib/peakpace-pc* | /usr/share/doc/peakpace-pc* | /usr/bin/* | /usr/share/*/*) ;;
        *) continue ;;
    esac
    if [ -e "$path" ] && [ ! -d "$path" ]; then left="$left $path"; fi
done <<< "$installed"
[ -e /usr/lib/peakpace-pc ] && left="$left /usr/lib/peakpace-pc"
[ -e /usr/share/doc/peakpace-pc ] && left="$left /usr/share/doc/peakpace-pc"
[ -z "$left" ] || fail "left behind after purge:$left"
echo "package checks passed"
