#!/bin/sh
# Draws the window icon (id 1) in every size the program offers the desktop, into
# pictures/icons/1-<size>.png. Needs ImageMagick; run from the resources folder.
set -eu
out=pictures/icons
mkdir -p "$out"
convert -size 256x256 xc:none -fill '#26282c' -draw 'roundrectangle 8,8 248,248 44,44' \
  -fill none -stroke '#e89228' -strokewidth 22 -draw 'circle 128,128 128,50' \
  -stroke '#e2e4e8' -strokewidth 20 -draw 'line 128,128 128,66' \
  -strip -depth 8 "$out/1-256.png"
for s in 16 24 32 48 64 128; do
  convert "$out/1-256.png" -resize "${s}x${s}" -strip -depth 8 "$out/1-$s.png"
done
