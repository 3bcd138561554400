#!/usr/bin/env bash
# Draws the plug-in's icon (a pair of lips on a dark rounded tile) and writes
# plugin/MurmelioDemo.ico with 16, 32, 48 and 256 pixel images.
# Needs ImageMagick (Debian package imagemagick). Run it again only to change
# the drawing; the .ico it writes is kept in the repository.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
out="${1:-$repo/plugin/MurmelioDemo.ico}"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# Drawn once at 1024 px on a 1024 grid, then scaled down per size so the
# small images stay smooth.
convert -size 1024x1024 xc:none \
    -fill '#221c30' -draw 'roundrectangle 32,32 991,991 180,180' \
    -fill '#3a2f52' -draw 'roundrectangle 72,72 951,951 150,150' \
    -fill '#221c30' -draw 'roundrectangle 96,96 927,927 130,130' \
    -fill '#e8344e' -stroke '#7a0f22' -strokewidth 18 \
    -draw "path 'M 150,520 C 260,420 340,300 430,330 C 470,342 495,370 512,392 C 529,370 554,342 594,330 C 684,300 764,420 874,520 C 760,548 640,560 512,560 C 384,560 264,548 150,520 Z'" \
    -draw "path 'M 150,520 C 264,572 384,588 512,588 C 640,588 760,572 874,520 C 810,700 660,800 512,800 C 364,800 214,700 150,520 Z'" \
    -stroke none -fill '#ff8a9a' \
    -draw 'ellipse 420,660 90,34 0,360' \
    -fill '#2a0610' -draw "path 'M 190,524 C 300,560 400,574 512,574 C 624,574 724,560 834,524 C 724,548 624,556 512,556 C 400,556 300,548 190,524 Z'" \
    "$tmp/master.png"

for s in 256 48 32 16; do
    convert "$tmp/master.png" -filter Lanczos -resize "${s}x${s}" -depth 8 -strip \
        -define png:exclude-chunks=date,time "$tmp/icon-$s.png"
done
convert "$tmp/icon-16.png" "$tmp/icon-32.png" "$tmp/icon-48.png" "$tmp/icon-256.png" -strip "$out"
identify "$out"
