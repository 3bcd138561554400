#!/usr/bin/env bash
# Cross-builds the 64-bit Windows VST3 module and the Windows test host on a
# Debian 12 machine, installing what is missing first. Safe to run again: the
# dependencies are cached and the builds are incremental.
#
# Usage: tools/windows/build.sh [BUILD_DIR]   (default: $MURMELIO_WIN_BUILD_DIR or /tmp/murmelio-win)
# Result: BUILD_DIR/MurmelioDemo_artefacts/Release/VST3/MurmelioDemo.vst3
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build_dir="${1:-${MURMELIO_WIN_BUILD_DIR:-/tmp/murmelio-win}}"
toolchain="$repo/cmake/mingw-w64-x86_64.cmake"
mkdir -p "$build_dir"
build_dir="$(cd "$build_dir" && pwd)"

"$repo/tools/windows/deps.sh" "$build_dir"

launcher=()
if command -v ccache >/dev/null 2>&1; then
    # JUCE stamps __DATE__/__TIME__ into some sources; let ccache reuse them anyway.
    export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-time_macros}"
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

cmake -S "$repo" -B "$build_dir" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release \
    -DMURMELIO_WERROR=ON \
    -DMURMELIO_WIN_DEPS="$build_dir/deps/prefix" \
    "${launcher[@]}"
cmake --build "$build_dir" --target MurmelioDemo_VST3

cmake -S "$repo/tools/windows/host" -B "$build_dir/host" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release \
    "${launcher[@]}"
cmake --build "$build_dir/host"

echo "build: module $build_dir/MurmelioDemo_artefacts/Release/VST3/MurmelioDemo.vst3"
echo "build: host   $build_dir/host/VST3TestHost.exe"
