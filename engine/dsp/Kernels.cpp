#include "engine/dsp/Kernels.h"

#include "engine/dsp/kernels/KernelTables.h"

#if defined(__x86_64__) || defined(_M_X64)
 #define MURMELIO_X86_KERNELS 1
#else
 #define MURMELIO_X86_KERNELS 0
#endif

namespace murmelio
{

namespace
{
// These also check that the operating system keeps the wide registers.
bool processorRunsAvx2() noexcept
{
#if MURMELIO_X86_KERNELS && defined(__GNUC__)
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
#else
    return false;
#endif
}

bool processorRunsAvx512() noexcept
{
#if MURMELIO_X86_KERNELS && defined(__GNUC__)
    __builtin_cpu_init();
    return processorRunsAvx2() && __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512cd")
           && __builtin_cpu_supports ("avx512dq") && __builtin_cpu_supports ("avx512bw");
#else
    return false;
#endif
}

const KernelTable* chooseKernels() noexcept
{
#if MURMELIO_X86_KERNELS
    if (processorRunsAvx512())
        return &simdkernels::avx512KernelTable;
    return processorRunsAvx2() ? &simdkernels::avx2KernelTable : &simdkernels::sse2KernelTable;
#else
    return &simdkernels::scalarKernelTable;
#endif
}

// Chosen while the library loads, so the audio thread never runs a guarded initialisation.
const KernelTable* const activeKernels = chooseKernels();
} // namespace

const KernelTable& kernels() noexcept
{
    // Only code run by another library's start-up could come here before the choice is made.
    return activeKernels != nullptr ? *activeKernels : simdkernels::scalarKernelTable;
}

const KernelTable* kernelTable (InstructionSet set) noexcept
{
    switch (set)
    {
        case InstructionSet::scalar: return &simdkernels::scalarKernelTable;
#if MURMELIO_X86_KERNELS
        case InstructionSet::sse2: return &simdkernels::sse2KernelTable;
        case InstructionSet::avx2: return processorRunsAvx2() ? &simdkernels::avx2KernelTable : nullptr;
        case InstructionSet::avx512: return processorRunsAvx512() ? &simdkernels::avx512KernelTable : nullptr;
#endif
        default: return nullptr;
    }
}

} // namespace murmelio
