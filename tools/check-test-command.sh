#!/usr/bin/env bash
# Checks that the README's two commands, run one after the other in one checkout, test
# everything: configures the built release tree as tools/build-and-run.sh does, then as
# tools/run-tests.sh does, and requires ctest to list the same suite as before, end-to-end
# tests included. The tree is left configured for the release tests.
#
# Usage: tools/check-test-command.sh [BUILD_DIR]   (default build; built by run-tests.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/build-options.sh
dir="${1:-build}"

listed() { # ctest arguments...
    ctest --test-dir "$dir" -N "$@" | sed -n 's/^Total Tests: //p'
}

before=$(listed)
e2e=$(listed -L e2e)
if (( ${before:-0} == 0 || ${e2e:-0} == 0 )); then
    echo "check-test-command: $dir lists ${before:-0} tests, ${e2e:-0} of them end to end; build it with tools/run-tests.sh first" >&2
    exit 1
fi

# What ctest lists comes from the CTestTestfile.cmake files, which a configure that leaves
# testing off does not rewrite: drop them, so that only the last configure's survive.
find "$dir" -name CTestTestfile.cmake -delete
configure_main_job "$dir"
configure_release "$dir"
ninja -C "$dir" > /dev/null
after=$(listed)

if [[ "$after" != "$before" ]]; then
    echo "check-test-command: after tools/build-and-run.sh the release tests would list ${after:-0} tests, not $before" >&2
    exit 1
fi
echo "check-test-command: after tools/build-and-run.sh the release tests still list all $after tests ($e2e end to end)"
