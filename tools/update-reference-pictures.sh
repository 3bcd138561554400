#!/usr/bin/env bash
# Re-renders the window tests' reference pictures (tests/editor/references) on purpose, after
# a change to how the window looks: builds the editor tests in the release tree, runs them
# under Xvfb with MURMELIO_UPDATE_REFERENCE_PICTURES=1, which makes every picture comparison
# that fails, or finds no reference, write the render as the new reference instead, and lists
# what changed. Look at each changed picture before committing it. Without the variable the
# tests only read the references, and a missing one fails.
#
# Usage: tools/update-reference-pictures.sh [BUILD_DIR]   (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/build-options.sh
dir="${1:-build}"

log="$dir/update-reference-pictures.log"

configure_release "$dir"
ninja -C "$dir" -j "$(( $(nproc) > 6 ? 6 : $(nproc) ))" murmelio_editor_tests > "$log" 2>&1 || {
    cat "$log" >&2
    exit 1
}

MURMELIO_UPDATE_REFERENCE_PICTURES=1 xvfb-run -a "$dir/tests/editor/murmelio_editor_tests" > "$log" 2>&1 || true
grep '^reference picture written' "$log" || echo "update-reference-pictures: every reference still holds"

# A second run without the variable: the references written must now hold.
xvfb-run -a "$dir/tests/editor/murmelio_editor_tests" > "$log" 2>&1 || {
    echo "update-reference-pictures: the editor tests still fail with the new references; see $log" >&2
    exit 1
}
echo "update-reference-pictures: the editor tests pass; the references' changes:"
git status --short --untracked-files=all tests/editor/references
