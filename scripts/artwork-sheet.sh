#!/bin/sh
# Renders every SVG of resources/images/ with Qt's SVG renderer into contact
# sheets (light and dark background) to look at after changing the artwork.
# Usage: scripts/artwork-sheet.sh [OUT-DIR]   (default: build/artwork)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/artwork}
cmake --preset default >/dev/null
cmake --build --preset default --target pp_svgrender >/dev/null
render=$root/build/default/gui/pp_svgrender
mkdir -p "$out"
cd "$root/resources/images"
buttons=$(ls ./*_btn.svg)
others=$(ls ./*.svg | grep -v '_btn\.svg$')
# shellcheck disable=SC2086
"$render" --sheet "$out/buttons.png" $buttons
# shellcheck disable=SC2086
"$render" --sheet "$out/buttons-dark.png" --dark $buttons
# shellcheck disable=SC2086
"$render" --sheet "$out/images.png" $others
echo "Contact sheets in $out"
