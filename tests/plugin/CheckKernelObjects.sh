#!/usr/bin/env bash
# Checks the compiled kernel sources themselves, whatever the link order: each of them
# (Kernels<Set>.cpp, compiled with its own instruction set) defines, of external linkage, only
# its table and what is named after its own xsimd (xsimd_<set>), so that the linker has nothing
# of it to share with another source (engine/dsp/kernels/SimdSupport.h). Left aside are the data
# every object may carry: the reference to the C++ personality routine and AddressSanitizer's
# marks of the table.
#   tests/plugin/CheckKernelObjects.sh NM OBJECT...   (the library's objects; the kernel ones are picked)
set -euo pipefail

nm="${1:?usage: CheckKernelObjects.sh NM OBJECT...}"
shift
checked=0
failed=0
for object in "$@"; do
    file="$(basename "$object")"
    [[ "$file" =~ ^Kernels(Scalar|Sse2|Avx2|Avx512)\.cpp\.o(bj)?$ ]] || continue
    set_name="$(tr '[:upper:]' '[:lower:]' <<< "${BASH_REMATCH[1]}")"
    checked=$((checked + 1))
    # Defined names of external linkage: upper-case types (and u, a unique global).
    foreign="$("$nm" -C --defined-only "$object" | awk '$2 ~ /^([A-Z]|u)$/ { $1 = ""; $2 = ""; sub(/^  /, ""); print }' \
        | grep -v -E "^(murmelio::simdkernels::${set_name}KernelTable|DW\.ref\.__gxx_personality_v0|__odr_asan\..*)$" \
        | grep -v -F "xsimd_${set_name}::" || true)"
    if [[ -n "$foreign" ]]; then
        echo "check-kernel-objects: $file defines names another source may share:"
        sed 's/^/    /' <<< "$foreign" | head -n 20
        failed=1
    else
        echo "check-kernel-objects: $file defines only its table and names of its own xsimd"
    fi
done
if (( checked != 4 )); then
    echo "check-kernel-objects: found $checked of the 4 kernel objects among the $# given"
    exit 1
fi
exit "$failed"
