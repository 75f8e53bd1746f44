#!/bin/sh
# Renders the icon sources (icons/src) into the committed PNGs of icons/.
# Needs rsvg-convert (librsvg2-bin) and python3. Run it after changing an SVG and commit the
# PNGs; the build only reads the PNGs.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
src="$root/icons/src"
out="$root/icons"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# render SVG SIZE OUTPUT [normaliser options]
render() {
  svg=$1 size=$2 target=$3
  shift 3
  rsvg-convert --width "$size" --height "$size" --format png --output "$work/raw.png" "$svg"
  python3 "$root/tools/normalize_png.py" "$@" "$work/raw.png" "$target"
}

# Tray pictures: one drawing, the stroke colour set through the root's color attribute.
for entry in gray:9EA6B2 red:F24545 yellow:F8C818 green:22C85F; do
  name=${entry%%:*}
  colour=${entry#*:}
  sed "s/<svg \(.*\) color=\"#[0-9A-Fa-f]*\"/<svg \1 color=\"#$colour\"/" "$src/tray.svg" > "$work/tray-$name.svg"
  grep -q "color=\"#$colour\"" "$work/tray-$name.svg"
  render "$work/tray-$name.svg" 32 "$out/tray-$name.png" --clear-border 1
done

# Window and bundle icons.
render "$src/app.svg" 32 "$out/32x32.png"
render "$src/app.svg" 128 "$out/128x128.png"
render "$src/app.svg" 256 "$out/128x128@2x.png"
render "$src/app.svg" 512 "$out/icon.png"
