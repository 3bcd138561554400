#!/usr/bin/env bash
# Writes the engine check's reference outputs with the engine of a fixed commit, so that
# `murmelio_engine_check compare DIR` shows what later changes did to the sound:
#   tools/enginecheck/write-references.sh [OUT_DIR] [WORK_DIR]
# OUT_DIR (default build/engine-references) receives the references; WORK_DIR (default
# build/engine-reference) holds a git worktree of the commit, removed again at the end, and
# its build. The commit is built with this tree's engine check (the render code), so both
# sides render exactly the same cases and only the engine differs.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)

# The engine whose output the others are compared with.
reference_commit=c367d8c

out=$(realpath -m "${1:-$root/build/engine-references}")
work=$(realpath -m "${2:-$root/build/engine-reference}")
source_dir="$work/src"
build_dir="$work/build"

cleanup() {
    git -C "$root" worktree remove --force "$source_dir" 2> /dev/null || true
}
trap cleanup EXIT

mkdir -p "$work" "$out"
cleanup
git -C "$root" worktree prune
git -C "$root" worktree add --detach "$source_dir" "$reference_commit" > /dev/null
cp "$root/tools/enginecheck/EngineOutputCheck.cpp" "$root/tools/enginecheck/CMakeLists.txt" \
   "$source_dir/tools/enginecheck/"

export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$root")}"
(
    cd "$source_dir"
    source tools/build-options.sh
    configure_main_job "$build_dir"
)
ninja -C "$build_dir" murmelio_engine_check
"$build_dir/tools/enginecheck/murmelio_engine_check" write "$out"
echo "references of $reference_commit written to $out"
