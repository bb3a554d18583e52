#!/bin/sh
# Runs a command on the real xcb platform under a private Xvfb display,
# with a tray host (trayer) unless --no-tray is given.
# Usage: run-gui-test.sh [--no-tray] [--tray-wait TOOL] -- COMMAND [ARG...]
#   TOOL is a program that exits 0 once a system tray is available.
# The display is chosen by Xvfb itself (-displayfd), so parallel runs never
# collide; XDG_RUNTIME_DIR is a private 0700 folder removed afterwards.
set -eu

tray=1
tray_wait=""
while [ $# -gt 0 ]; do
    case "$1" in
        --no-tray) tray=0; shift ;;
        --tray-wait) tray_wait="$2"; shift 2 ;;
        --) shift; break ;;
        *) break ;;
    esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--no-tray] [--tray-wait TOOL] -- COMMAND..." >&2; exit 2; }

for tool in Xvfb xauth; do
    command -v "$tool" >/dev/null 2>&1 || { echo "$0: $tool is missing (scripts/setup-debian.sh installs it)" >&2; exit 1; }
done
[ $tray -eq 0 ] || command -v trayer >/dev/null 2>&1 || { echo "$0: trayer is missing" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/pp-gui.XXXXXX")
xvfb_pid=""
trayer_pid=""
cleanup() {
    [ -z "$trayer_pid" ] || kill "$trayer_pid" 2>/dev/null || true
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
    [ -z "$xvfb_pid" ] || wait "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -m 700 "$work/runtime"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset -wr -r 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
i=0
while ! grep -q '[0-9]' "$work/display" 2>/dev/null; do
    i=$((i + 1))
    if [ $i -gt 200 ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then
        echo "$0: Xvfb did not start:" >&2
        cat "$work/xvfb.log" >&2
        exit 1
    fi
    sleep 0.05
done
DISPLAY=":$(head -n 1 "$work/display")"
export DISPLAY
XDG_RUNTIME_DIR="$work/runtime"
export XDG_RUNTIME_DIR
QT_QPA_PLATFORM=xcb
export QT_QPA_PLATFORM

if [ $tray -eq 1 ]; then
    trayer --edge top --align right --widthtype pixel --width 200 --heighttype pixel \
           --height 32 >"$work/trayer.log" 2>&1 &
    trayer_pid=$!
    if [ -n "$tray_wait" ]; then
        "$tray_wait" || { echo "$0: no tray host came up:" >&2; cat "$work/trayer.log" >&2; exit 1; }
    fi
fi

status=0
"$@" || status=$?
exit $status
