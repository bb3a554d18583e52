#!/bin/sh
# The Wine prefix the cross-compiled tests run in: a fresh copy of the
# template prefix per test run, removed afterwards.
# Usage: run-prefix.sh setup TEMPLATE DIR | run-prefix.sh cleanup DIR
set -eu
server=$(command -v wineserver64 || command -v wineserver || echo /usr/lib/wine/wineserver64)
stop_server() {
    # Ends the prefix's server (if one runs) and waits until it has gone.
    [ -d "$1" ] || return 0
    WINEPREFIX="$1" "$server" -k >/dev/null 2>&1 || true
    WINEPREFIX="$1" "$server" -w >/dev/null 2>&1 || true
}
case "$1" in
setup)
    template=$2 dir=$3
    [ -f "$template/.pp-complete" ] || { echo "no template prefix at $template" >&2; exit 1; }
    stop_server "$dir"
    rm -rf "$dir"
    cp -a "$template" "$dir"
    ;;
cleanup)
    dir=$2
    stop_server "$dir"
    rm -rf "$dir"
    ;;
*)
    echo "usage: $0 setup TEMPLATE DIR | cleanup DIR" >&2
    exit 2
    ;;
esac
