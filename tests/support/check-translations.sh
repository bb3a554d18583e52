#!/bin/sh
# Fails when a translation lacks a text of the sources or leaves one
# unfinished: runs lupdate on copies of the .ts files.
# Usage: check-translations.sh LUPDATE SOURCE-LIST-FILE TS-FILE...
set -eu
lupdate=$1
sources=$2
shift 2
work=$(mktemp -d "${TMPDIR:-/tmp}/pp-ts.XXXXXX")
trap 'rm -rf "$work"' EXIT
status=0
for ts in "$@"; do
    copy=$work/$(basename "$ts")
    cp "$ts" "$copy"
    "$lupdate" -silent -no-obsolete -locations none "@$sources" -ts "$copy" >"$work/log" 2>&1 ||
        { cat "$work/log" >&2; exit 1; }
    if grep -n 'type="unfinished"' "$copy" >"$work/unfinished"; then
        echo "$(basename "$ts"): texts without a finished translation (build pp_translations_lupdate and translate them):" >&2
        grep -B2 'type="unfinished"' "$copy" | grep '<source>' >&2 || true
        status=1
    fi
done
exit $status
