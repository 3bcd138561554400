#!/usr/bin/env bash
# The whole test suite from a fresh Debian 12 machine: dependencies, a Release build
# with every test (unit, end-to-end through the built bundle), a check that the main
# job's build leaves that suite whole, the unit tests again under AddressSanitizer +
# UndefinedBehaviorSanitizer, and the Windows module. Each test phase prints how many
# tests it ran; a phase that finds none fails.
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

# Runs ctest in a build folder (GUI-touching tests need an X server; xvfb-run gives each
# run its own) and reports how many tests ran.
run_ctest() {
    local log="$1/ctest-output.log"
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
        xvfb-run -a ctest --test-dir "$1" --output-on-failure -j "$jobs" --no-tests=error | tee "$log"
    local ran
    ran=$(sed -n 's/.* tests\{0,1\} failed out of \([0-9]*\)$/\1/p' "$log" | tail -n 1)
    echo "== $phase_name: ${ran:-0} tests ran"
}

phase "dependencies"
tools/install-deps.sh --tests
source tools/build-options.sh   # after the install: it looks for ccache

phase "release build"
configure_release build
ninja -C build -j "$jobs"

phase "release tests"
run_ctest build

phase "test command check"
tools/check-test-command.sh build

phase "sanitizer build"
configure_sanitizer build-asan
ninja -C build-asan -j "$jobs" murmelio_dsp_tests murmelio_plugin_tests murmelio_editor_tests

phase "sanitizer tests"
run_ctest build-asan

phase "windows module"
windows=tools/windows/build-and-test.sh
if [[ ! -x "$windows" ]]; then
    echo "run-tests: $windows is missing or not executable; the Windows module cannot be tested" >&2
    exit 1
fi
"$windows" "$root/build-win"

phase ""
printf '== %-28s %4ds\n' "total" $((SECONDS - total_start))
