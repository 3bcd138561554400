#!/usr/bin/env bash
# Builds the plug-in, installs the VST3 bundle to ~/.vst3 and runs the main job:
# the test host loads the installed bundle as a DAW would and describes it.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh

launcher=()
command -v ccache > /dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
export CCACHE_SLOPPINESS=time_macros

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DMURMELIO_BUILD_TESTS=OFF -DMURMELIO_BUILD_BENCH=OFF "${launcher[@]}" > /dev/null
ninja -C build -j "$(nproc)" MurmelioDemo_VST3 murmelio_host
cmake --install build > /dev/null

bundle="$HOME/.vst3/MurmelioDemo.vst3"
echo "Installed $bundle"
build/tools/testhost/murmelio_host_artefacts/Release/murmelio_host info "$bundle"
