#!/usr/bin/env bash
# CI entry point for the Windows module: install what is missing, cross-build
# the VST3 module and the test host, check the module's exports, imports and
# version resource, then load and drive it in the test host under Wine.
#
# Usage: tools/windows/build-and-test.sh [BUILD_DIR]   (default: $MURMELIO_WIN_BUILD_DIR or /tmp/murmelio-win)
# MURMELIO_WIN_EXPECT_SIGNAL=0 lets the host accept a silent output.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build_dir="${1:-${MURMELIO_WIN_BUILD_DIR:-/tmp/murmelio-win}}"
host_args=()
[[ "${MURMELIO_WIN_EXPECT_SIGNAL:-1}" == 0 ]] || host_args+=(--expect-signal)

start=$SECONDS
step() { # name, command...
    local name="$1" t0=$SECONDS
    shift
    echo "== windows: $name"
    "$@"
    echo "== windows: $name took $((SECONDS - t0)) s"
}

step "build" "$here/build.sh" "$build_dir"
step "module checks" "$here/check-module.sh" \
    "$build_dir/MurmelioDemo_artefacts/Release/VST3/MurmelioDemo.vst3/Contents/x86_64-win/MurmelioDemo.vst3"
step "test host under Wine" "$here/run-host.sh" "$build_dir" "${host_args[@]}"
echo "== windows: all done in $((SECONDS - start)) s"
