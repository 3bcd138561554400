#!/usr/bin/env bash
# Regenerates assets/: the embedded typeface with its licence and every picture of
# the window. Run by hand after changing the generator; the plug-in's build uses the
# committed files and needs none of this. It needs Debian's fonts-league-spartan
# (the typeface), fontforge (to turn its OpenType outlines into TrueType) and
# pngquant (palette images):
#   apt-get install -y fonts-league-spartan fontforge pngquant
#   tools/assets/make-assets.sh [BUILD_DIR]     (default /tmp/murmelio-assets)
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-/tmp/murmelio-assets}"
assets="$repo/assets"
fonts=/usr/share/fonts/opentype/league-spartan
mkdir -p "$build" "$assets"

# The typeface: League Spartan Medium, converted from CFF to TrueType outlines.
fontforge -lang=ff -c 'Open($1); Generate($2)' "$fonts/LeagueSpartan-Medium.otf" "$assets/LeagueSpartan-Medium.ttf" 2> "$build/fontforge.log"
{
    echo "League Spartan (LeagueSpartan-Medium.ttf, converted to TrueType outlines from"
    echo "Debian's fonts-league-spartan)"
    echo
    sed -n '/^Files: \*/,/^Files:/p' /usr/share/doc/fonts-league-spartan/copyright |
        sed -e '/^Files:/d' -e '/^License:/d' -e 's/^Copyright: /Copyright /' -e 's/^ *//' -e 's/^\.$//'
} > "$assets/LeagueSpartan-OFL.txt"

# The pictures.
cmake -S "$repo/tools/assets" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$build" > /dev/null
"$build/murmelio_assets_artefacts/Release/murmelio_assets" "$build/pictures" "$fonts/LeagueSpartan-Bold.otf"

# The logo and the look's knob, thumb and plates are palette images; the switch,
# the halo and the bezel keep full colour.
for name in panel-texture.jpg switch-off.png switch-on.png display-bezel.png knob-halo.png; do
    cp "$build/pictures/$name" "$assets/$name"
done
for name in logo knob slider-thumb plate-wide-off plate-wide-on plate-square-off plate-square-on plate-sliced-off plate-sliced-on; do
    pngquant --force --quality 80-100 --speed 1 --strip --output "$assets/$name.png" 256 "$build/pictures/$name.png"
done
ls -l "$assets"
