#!/usr/bin/env bash
# Installs the Debian 12 packages the build needs; does nothing when they are all there.
#   tools/install-deps.sh            build, plug-in and main job
#   tools/install-deps.sh --tests    also what the test suite needs
set -euo pipefail

packages=(
    g++ cmake ninja-build pkg-config ccache
    juce-modules-source libxsimd-dev
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxtst-dev
    libfreetype-dev libpng-dev libjpeg-dev zlib1g-dev libasound2-dev
    fontconfig-config
    espeak-ng sox
)
if [[ "${1:-}" == "--tests" ]]; then
    # binutils (objdump, nm) also comes with g++; the module's checks read the built code with it.
    packages+=(libgtest-dev libbenchmark-dev xvfb xauth binutils)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if (( ${#missing[@]} == 0 )); then
    echo "install-deps: all ${#packages[@]} packages present"
    exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
[[ $(id -u) -ne 0 ]] && SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" > /dev/null
