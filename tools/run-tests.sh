#!/usr/bin/env bash
# The whole test suite from a fresh Debian 12 machine: dependencies, a Release build
# with every test (unit, end-to-end through the built bundle), the unit tests again
# under AddressSanitizer + UndefinedBehaviorSanitizer, and the Windows module.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)

phase_start=$SECONDS
phase() {
    local now=$SECONDS
    [[ -n "${phase_name:-}" ]] && printf '== %-28s %4ds\n' "$phase_name" $((now - phase_start))
    phase_name="$1"; phase_start=$now
    [[ -n "$1" ]] && echo "== $1"
    return 0
}
total_start=$SECONDS

phase "dependencies"
tools/install-deps.sh --tests

export CCACHE_SLOPPINESS=time_macros
launcher=()
command -v ccache > /dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

phase "release build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DMURMELIO_WERROR=ON "${launcher[@]}" > /dev/null
ninja -C build -j "$jobs"

phase "release tests"
# GUI-touching tests need an X server; xvfb-run gives each run its own.
xvfb-run -a ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs"

phase "sanitizer build"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DMURMELIO_BUILD_TOOLS=OFF -DMURMELIO_BUILD_BENCH=OFF \
      "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined" \
      "-DCMAKE_C_FLAGS=-fsanitize=address,undefined -fno-omit-frame-pointer" \
      "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" \
      "-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address,undefined" \
      "${launcher[@]}" > /dev/null
ninja -C build-asan -j "$jobs" murmelio_dsp_tests murmelio_plugin_tests murmelio_editor_tests

phase "sanitizer tests"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    xvfb-run -a ctest --test-dir build-asan --output-on-failure --no-tests=error -j "$jobs"

if [[ -x tools/windows/build-and-test.sh ]]; then
    phase "windows module"
    tools/windows/build-and-test.sh "$root/build-win"
fi

phase ""
printf '== %-28s %4ds\n' "total" $((SECONDS - total_start))
