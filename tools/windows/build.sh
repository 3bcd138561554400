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

source "$repo/tools/build-options.sh"   # after deps.sh: it looks for ccache
version="$(murmelio_version)"
[[ -n "$version" ]] || { echo "build: no project version in $repo/CMakeLists.txt" >&2; exit 2; }

cmake -S "$repo" -B "$build_dir" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release \
    -DMURMELIO_WERROR=ON \
    -DMURMELIO_WIN_DEPS="$build_dir/deps/prefix" \
    "${murmelio_launcher[@]}"
cmake --build "$build_dir" --target MurmelioDemo_VST3

cmake -S "$repo/tools/windows/host" -B "$build_dir/host" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release \
    -DMURMELIO_VERSION="$version" \
    "${murmelio_launcher[@]}"
cmake --build "$build_dir/host"

echo "build: module $build_dir/MurmelioDemo_artefacts/Release/VST3/MurmelioDemo.vst3"
echo "build: host   $build_dir/host/VST3TestHost.exe"
